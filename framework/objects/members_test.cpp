/*
 * Builds small registries through the ZB_NEW calls and compares the displayed arrays, so both the
 * names and their order are checked. Each new item lands under the parent made or chosen last,
 * which makes the order of the calls part of the setup.
 */
#include "framework/objects/members.h"

#include "framework/objects/objects_test_support.h"

namespace zb::testing {
namespace {

using MembersTest = ObjectsTest;

TEST_F(MembersTest, SplitsAtEverySeparator) {
  struct Case {
    Value text, separator;
    const char* want;
  } cases[] = {
      {"VSL3.CONNECT()", Value(), "{\"VSL3\", \"CONNECT()\"}"},
      {"", Value(), "{\"\"}"},
      {"a..b.", Value(), "{\"a\", \"\", \"b\", \"\"}"},
      {"DATA:L:S", ":", "{\"DATA\", \"L\", \"S\"}"},
      {"SYS_C1\\B1", "\\", "{\"SYS_C1\", \"B1\"}"},
      {"a.b", "", "{\"a.b\"}"},
      {Value(5), Value(), "{\"\"}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call("ZB_HOOP1", {c.text, c.separator}).display(), c.want) << c.text.display();
}

TEST_F(MembersTest, AttributeNamesAreTheTypeOneVariablesOfTheNamedSubshell) {
  declare_attributes("K", {"MYCON"});
  // The atom DATA from declare_attributes is still current, so this shell becomes DATA:L.
  call("ZB_NEWSHELL", {"L"});
  call("ZB_NEWSUBSHELL", {"S"});
  for (const char* n : {"Socket_Address", "Socket_Port"}) call("ZB_NEWVAR", {n, 1, Value()});
  // Type 2, so BLOCK must be missing from the result although it lies between two attributes.
  call("ZB_NEWVAR", {"BLOCK", 2, Value()});
  call("ZB_NEWVAR", {"DATASTR", 1, Value()});
  // S2 also begins with "S". The older S must win, which the absence of ELSEWHERE shows.
  call("ZB_NEWSUBSHELL", {"S2"});
  call("ZB_NEWVAR", {"ELSEWHERE", 1, Value()});
  const char* want = "{\"Socket_Address\", \"Socket_Port\", \"DATASTR\"}";
  EXPECT_EQ(call("ZB_HOOP2", {"DATA:L:S"}).display(), want);
  // Parts are trimmed and compared upper-cased as beginnings.
  EXPECT_EQ(call("ZB_HOOP2", {" da : l: s"}).display(), want);
  EXPECT_EQ(call("ZB_HOOP2", {"DATA:K:S"}).display(), "{\"MYCON\"}");
  EXPECT_EQ(call("ZB_HOOP2", {"DATA:X:S"}).display(), "{}");
  EXPECT_EQ(call("ZB_HOOP2", {"DATA:L"}).display(), "{}");
  // Only the C++ function tells a short address from one without a match; ZB_HOOP2 gives {} for
  // both.
  EXPECT_FALSE(attribute_names("DATA:L").has_value());
  // Another server sees none of them.
  call("ZB_NEWSERVER", {"S2", "Slave", "000"});
  EXPECT_EQ(call("ZB_HOOP2", {"DATA:L:S"}).display(), "{}");
}

TEST_F(MembersTest, MethodNamesAreTheResistancesOfTheNamedBranch) {
  declare_methods("SYS_C1", "B1", {"CONNECT", "SENDDATA"});
  // B2 goes into SYS_C1, the circuit declared last, which is why "sys\b2" finds MAIN below.
  call("ZB_NEWBRANCH", {"B2"});
  call("ZB_NRESIS", {"MAIN"});
  // A second B1 under another circuit shows that the branch lookup and the scan both respect the
  // circuit.
  declare_methods("OTHER", "B1", {"ELSEWHERE"});
  EXPECT_EQ(call("ZB_HOOP3", {"SYS_C1\\B1"}).display(), "{\"CONNECT\", \"SENDDATA\"}");
  EXPECT_EQ(call("ZB_HOOP3", {"sys\\b2"}).display(), "{\"MAIN\"}");
  EXPECT_EQ(call("ZB_HOOP3", {"OTHER\\B"}).display(), "{\"ELSEWHERE\"}");
  // No trimming here: a blank makes the circuit name not match.
  EXPECT_EQ(call("ZB_HOOP3", {" SYS_C1\\B1"}).display(), "{}");
  EXPECT_EQ(call("ZB_HOOP3", {"SYS_C1"}).display(), "{}");
  EXPECT_FALSE(method_names("SYS_C1").has_value());
}

}  // namespace
}  // namespace zb::testing
