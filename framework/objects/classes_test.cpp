#include "framework/objects/classes.h"

#include "framework/core/servers.h"
#include "framework/objects/objects_test_support.h"

namespace zb::testing {
namespace {

class ClassesTest : public ObjectsTest {
 protected:
  // Class VSL3 with attributes DATA:L:S and methods SYS_C1\B1 holding `methods`.
  void declare_vsl3(std::vector<std::string> methods) {
    declare_attributes("L", {"Socket_Port"});
    declare_methods("SYS_C1", "B1", methods);
  }
  static const Array& objects() { return global("ZB_OBJECTS").items(); }
  static const Array& classes() { return global("ZB_CLASSES").items(); }
};

TEST_F(ClassesTest, NewClassRecordsClassAndClassObjectAndRunsClassInit) {
  declare_vsl3({"CLASSINIT", "INIT"});
  call("ZB_NCLASS", {"VSL3", Value(), "DATA:L:S", "SYS_C1\\B1"});
  ASSERT_EQ(classes().size(), 1u);
  EXPECT_EQ(classes()[0].display(), "{1, 1, \"VSL3\", \"\", \"DATA:L:S\", \"SYS_C1\\B1\"}");
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(objects()[0].display(), "{1, 1, \"VSL3\", \"VSL3\", 1, {}}");
  // Only CLASSINIT ran, as a method of the class object; the flag is down afterwards.
  EXPECT_EQ(trail(), "{\"B1.CLASSINIT:VSL3:T\"}");
  EXPECT_FALSE(call("ZB_CASMETHOD").logical());
  EXPECT_EQ(server_slot(SRV_CURRENT_OBJECT).display(), "VSL3");
}

TEST_F(ClassesTest, UnnamedObjectIsNumberedAndRunsInit) {
  declare_vsl3({"CLASSINIT", "INIT"});
  call("ZB_NCLASS", {"VSL3", Value(), "DATA:L:S", "SYS_C1\\B1"});
  Value ref = call("ZB_NOBJECT", {Value(), "VSL3"});
  EXPECT_EQ(ref.display(), "{\"OBJECT\", 2}");
  EXPECT_EQ(slot(objects()[1], OBJ_NAME).display(), "OBJ_2");
  EXPECT_EQ(trail(), "{\"B1.CLASSINIT:VSL3:T\", \"B1.INIT:OBJ_2:T\"}");
}

TEST_F(ClassesTest, MissingInitialisationMethodsAreNoError) {
  declare_vsl3({"OTHER"});
  call("ZB_NCLASS", {"VSL3", Value(), "DATA:L:S", "SYS_C1\\B1"});
  EXPECT_EQ(call("ZB_NOBJECT", {"A", "VSL3"}).display(), "{\"OBJECT\", 2}");
  EXPECT_EQ(trail(), "NIL");
}

TEST_F(ClassesTest, ClassIsFoundByTrimmedPrefixWithLetterCaseSignificant) {
  call("ZB_NCLASS", {"VSL3", Value(), "", ""});
  call("ZB_NCLASS", {"VSL4", Value(), "", ""});
  call("ZB_NOBJECT", {"A", "  VSL "});
  EXPECT_EQ(slot(objects()[2], OBJ_CLASS_ID).display(), "1");
  EXPECT_EQ(slot(objects()[2], OBJ_CLASS).display(), "  VSL ");
  std::string out = ending_of([] { call("ZB_NOBJECT", {"B", "vsl3"}); });
  EXPECT_EQ(out, "\nError : class not found\n");
  // The object was counted although it was not made.
  EXPECT_EQ(server_slot(SRV_OBJECTS).display(), "4");
  EXPECT_EQ(objects().size(), 3u);
}

TEST_F(ClassesTest, ClassesOfAnotherServerAreNotSeen) {
  call("ZB_NCLASS", {"K", Value(), "", ""});
  call("ZB_NEWSERVER", {"S2", "Slave", "000"});
  std::string out = ending_of([] { call("ZB_NOBJECT", {"A", "K"}); });
  EXPECT_EQ(out, "\nError : class not found\n");
}

TEST_F(ClassesTest, DeletionRemovesOnlyTheFirstMatchingRecord) {
  call("ZB_NCLASS", {"K", Value(), "", ""});
  call("ZB_NOBJECT", {"A1", "K"});
  call("ZB_NOBJECT", {"A", "K"});
  call("ZB_DELOBJECT", {"A"});
  ASSERT_EQ(objects().size(), 2u);
  EXPECT_EQ(slot(objects()[1], OBJ_NAME).display(), "A");
  call("ZB_DELOBJECT", {"nothing"});
  EXPECT_EQ(objects().size(), 2u);
  call("ZB_DELCLASS", {"K"});
  EXPECT_TRUE(classes().empty());
  EXPECT_EQ(objects().size(), 2u);  // the class object and the object stay
  // Ids are not reused after a deletion.
  call("ZB_NCLASS", {"K2", Value(), "", ""});
  EXPECT_EQ(slot(classes()[0], CLS_ID).display(), "2");
  EXPECT_EQ(slot(objects()[2], OBJ_ID).display(), "4");
}

// A deletion moves later records up; an append can bring the count back to what it was, so
// lookups by name must not go on trusting positions found before the deletion.
TEST_F(ClassesTest, LookupsFollowDeletionsAndLaterRecords) {
  declare_attributes("L", {"Socket_Port"});
  call("ZB_NCLASS", {"K", Value(), "DATA:L:S", ""});
  call("ZB_NOBJECT", {"A", "K"});
  call("ZB_NOBJECT", {"B", "K"});
  call("ZB_OOP1", {"B.Socket_Port", 7});
  call("ZB_WITHOBJ", {"B"});
  EXPECT_EQ(server_slot(SRV_WITH_ID).display(), "3");
  call("ZB_DELOBJECT", {"A"});
  call("ZB_NOBJECT", {"C", "K"});
  call("ZB_OOP1", {"C.Socket_Port", 8});
  EXPECT_EQ(call("ZB_OOP2", {"B.Socket_Port"}).display(), "7");
  EXPECT_EQ(call("ZB_OOP2", {"C.Socket_Port"}).display(), "8");
  for (auto [name, id] : {std::pair{"C", "4"}, {"B", "3"}, {"A", "0"}}) {
    call("ZB_WITHOBJ", {name});
    EXPECT_EQ(server_slot(SRV_WITH_ID).display(), id) << name;
  }
  // The class goes and another takes its place in the registry.
  call("ZB_DELCLASS", {"K"});
  call("ZB_NCLASS", {"K2", Value(), "DATA:L:S", ""});
  call("ZB_NOBJECT", {"D", "K2"});
  EXPECT_EQ(slot(objects().back(), OBJ_CLASS_ID).display(), "2");
  call("ZB_OOP1", {"D.Socket_Port", 9});
  EXPECT_EQ(call("ZB_OOP2", {"D.Socket_Port"}).display(), "9");
  // An object of the deleted class can no longer find its class.
  std::string out = ending_of([] { call("ZB_OOP2", {"B.Socket_Port"}); });
  EXPECT_EQ(out.substr(0, 26), "\n Error Class not found ! ");
}

TEST_F(ClassesTest, WithObjectStoresNameAndIdOfFirstMatch) {
  call("ZB_NCLASS", {"K", Value(), "", ""});
  call("ZB_NOBJECT", {"BOX", "K"});
  call("ZB_WITHOBJ", {"BO"});
  EXPECT_EQ(server_slot(SRV_WITH_NAME).display(), "BO");
  EXPECT_EQ(server_slot(SRV_WITH_ID).display(), "2");
  call("ZB_WITHOBJ", {"NONE"});
  EXPECT_EQ(server_slot(SRV_WITH_NAME).display(), "NONE");
  EXPECT_EQ(server_slot(SRV_WITH_ID).display(), "0");
  call("ZB_EWITHOBJECT");
  EXPECT_EQ(server_slot(SRV_WITH_NAME).display(), "");
  EXPECT_EQ(server_slot(SRV_WITH_ID).display(), "0");
}

}  // namespace
}  // namespace zb::testing
