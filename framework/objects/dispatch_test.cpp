/*
 * Exercises attribute reads, assignments and method calls through the registered function names.
 * The fixture builds class VSL3 and its class object before each test; the tests then add objects,
 * methods or links and check returned values, the entries stored in ZB_OBJECTS and the trail left
 * by the test methods. Paths that end the program run inside ending_of, which gives back the
 * console text. Ids and registry positions follow creation order, so the expected numbers depend
 * on the order of the calls.
 */
#include "framework/objects/dispatch.h"

#include <functional>

#include "framework/core/servers.h"
#include "framework/objects/classes.h"
#include "framework/objects/objects_test_support.h"

namespace zb::testing {
namespace {

class DispatchTest : public ObjectsTest {
 protected:
  // Class VSL3 (attributes DATA:L:S, methods SYS_C1\B1) and its class object.
  void SetUp() override {
    ObjectsTest::SetUp();
    // Attributes and methods are declared before the class, since creating it looks for CLASSINIT
    // and reads both addresses at that moment. The class has no such method, so the trail stays
    // empty until a test calls one.
    declare_attributes("L", {"Socket_Address", "Socket_Port", "DATASTR", "LINK"});
    declare_methods("SYS_C1", "B1", {"STARTUP", "SHOW"});
    call("ZB_NCLASS", {"VSL3", Value(), "DATA:L:S", "SYS_C1\\B1"});
  }
  static Value oop2(const std::string& path) { return call("ZB_OOP2", {path}); }
  static void oop1(const std::string& path, Value v) { call("ZB_OOP1", {path, v}); }
  // `object` is a 0-based registry position; 0 is the class object VSL3, whose id is 1.
  static const Value& entries(size_t object) {
    return slot(global("ZB_OBJECTS").items()[object], OBJ_ENTRIES);
  }
};

TEST_F(DispatchTest, AttributeRoundTripAndEntryLayout) {
  oop1("VSL3.SOCKET_PORT", "5001");
  EXPECT_EQ(oop2("VSL3.SOCKET_PORT").display(), "5001");
  EXPECT_EQ(oop2(" vsl3 .socket_port ").display(), "5001");
  // A second assignment through a longer spelling reaches the same entry (begins-with rule).
  oop1("vsl3.Socket_Port", 7);
  // The entry keeps the name as first written. The second assignment replaces only type, width and
  // value, so the text "5001" becomes the number 7 with type "N".
  EXPECT_EQ(entries(0).display(), "{{\"SOCKET_PORT\", \"N\", 50, 7}}");
}

TEST_F(DispatchTest, EntryTypeFollowsTheValue) {
  struct Case {
    Value value;
    const char* type;
  } cases[] = {{"x", "C"},
               {Value(2.5), "N"},
               {Value(true), "L"},
               {Value(), "U"},
               {Value::array({1}), "A"},
               {Value::array({"OBJECT", 7}), "OBJECT"},
               {Value::array({"OBJECT", 7, 8}), "A"}};
  for (const Case& c : cases) {
    // Each case overwrites the same entry, so position 0 holds the current one. The reference to
    // object 7 needs no such object: DATASTR is the last segment, and only middle segments are
    // followed.
    oop1("VSL3.DATASTR", c.value);
    EXPECT_EQ(slot(entries(0).items()[0], ATTR_TYPE).display(), c.type) << c.value.display();
    EXPECT_TRUE(oop2("VSL3.DATASTR").same(c.value) || c.value.is_array());
  }
}

TEST_F(DispatchTest, MethodCallRunsTheReactionAsAMethodWithItsArguments) {
  EXPECT_EQ(oop2("VSL3.STARTUP()").display(), "NIL");
  EXPECT_EQ(oop2("vsl3.show('hello')").display(), "hello");
  // A trail entry shows branch and method, the current object and the method flag. The object
  // appears as the path spelled it, hence "vsl3" in the second entry.
  EXPECT_EQ(trail(), "{\"B1.STARTUP:VSL3:T\", \"B1.SHOW:vsl3:T\"}");
  EXPECT_FALSE(call("ZB_CASMETHOD").logical());
  EXPECT_EQ(server_slot(SRV_CURRENT_OBJECT).display(), "vsl3");
}

TEST_F(DispatchTest, MethodNameEndsAtTheLastParenthesis) {
  // SHOW(f(1)) names the method SHOW(f, which the class does not have.
  std::string out = ending_of([] { oop2("VSL3.SHOW(f(1))"); });
  EXPECT_EQ(out, "\nError : Method SHOW(f(1)) Not Found\n");
  EXPECT_EQ(trail(), "NIL");
}

// The link is followed by name. OBJ_7 is the third object made and has id 3, yet {"OBJECT", 7}
// reaches it because the walk looks for the name "OBJ_7".
TEST_F(DispatchTest, ObjectLinksAreFollowedThroughAttributes) {
  call("ZB_NOBJECT", {"OTHER", "VSL3"});  // object id 2
  call("ZB_NOBJECT", {"OBJ_7", "VSL3"});  // a name that a link can designate
  oop1("OTHER.DATASTR", "at other");
  oop1("OBJ_7.DATASTR", "at seven");
  oop1("VSL3.LINK", call("ZB_NOBJECT", {Value(), "VSL3"}));  // {"OBJECT", 4}: OBJ_4
  oop1("OBJ_4.DATASTR", "at four");
  EXPECT_EQ(oop2("VSL3.LINK.DATASTR").display(), "at four");
  oop1("VSL3.LINK", Value::array({"OBJECT", 7}));
  EXPECT_EQ(slot(entries(0).items()[0], ATTR_TYPE).display(), "OBJECT");
  EXPECT_EQ(oop2("VSL3.LINK.DATASTR").display(), "at seven");
  // Assigning follows the middle segment too, so the value lands in OBJ_7 and not in VSL3.
  oop1("VSL3.LINK.DATASTR", "changed");
  EXPECT_EQ(oop2("OBJ_7.DATASTR").display(), "changed");
  // An attribute that was never set leaves the walk on the same object.
  oop1("VSL3.DATASTR", "at vsl3");
  EXPECT_EQ(oop2("VSL3.SOCKET_PORT.DATASTR").display(), "at vsl3");
}

TEST_F(DispatchTest, WithPrefixAppliesToPathsBeginningWithAPoint) {
  call("ZB_WITHOBJ", {" VSL3 "});
  oop1(".DATASTR", "w");
  EXPECT_EQ(oop2("VSL3.DATASTR").display(), "w");
  EXPECT_EQ(oop2(".DATASTR").display(), "w");
  call("ZB_EWITHOBJECT");
  std::string out = ending_of([] { oop2(".DATASTR"); });
  EXPECT_EQ(out, "\n ERROR : OBJECT NOT FOUND \n");
}

// Assigning accepts a first segment that merely begins with THIS, while reading needs exactly THIS
// or THISOBJ. THISWINDOW is therefore an ordinary, unknown object name when read.
TEST_F(DispatchTest, ThisNamesTheCurrentObjectAndThisWindowOnlyWhenAssigning) {
  call("ZB_NOBJECT", {"A", "VSL3"});
  oop2("A.STARTUP()");  // leaves A as the current object
  oop1("THIS.DATASTR", "1");
  EXPECT_EQ(oop2("A.DATASTR").display(), "1");
  oop1("THISWINDOW.DATASTR", "2");
  EXPECT_EQ(oop2("THISOBJ.DATASTR").display(), "2");
  EXPECT_EQ(oop2(" this .DATASTR").display(), "2");
  std::string out = ending_of([] { oop2("THISWINDOW.DATASTR"); });
  EXPECT_EQ(out, "\n ERROR : OBJECT NOT FOUND \n");
}

TEST_F(DispatchTest, CurrentObjectAfterNestedCallsIsTheInnerCallsObject) {
  call("ZB_NOBJECT", {"INNER", "VSL3"});
  register_function("T_OUTER_BODY", [](Args) {
    // Taken before the inner call, because that call lowers the flag when it returns and does not
    // restore the outer state.
    Value before = call_function("ZB_CASMETHOD");
    Value path("INNER.STARTUP()");
    call_function("ZB_OOP2", Args(&path, 1));
    return Value::array({before, call_function("ZB_CASMETHOD"), server_slot(SRV_CURRENT_OBJECT)});
  });
  set_global("ZB_FLAG3", Value(2));
  // OUTER is added after the class was created and is still found, because the method list is
  // rebuilt on each call.
  call("ZB_NRESIS", {"OUTER"});
  call("ZB_NEWR", {"T_OUTER_BODY()", "Circuits\\SYS_C1\\B1\\OUTER"});
  // Inside OUTER, after the inner call, the flag is down and INNER is the current object.
  EXPECT_EQ(oop2("VSL3.OUTER()").display(), "{.T., .F., \"INNER\"}");
  // When OUTER returns, dispatch writes its own target again, which replaces INNER.
  EXPECT_EQ(server_slot(SRV_CURRENT_OBJECT).display(), "VSL3");
  EXPECT_FALSE(call("ZB_CASMETHOD").logical());
}

TEST_F(DispatchTest, MySuperCallsTheMothersDefinition) {
  declare_methods("MOMC", "B", {"SHOW"});
  call("ZB_NEWCIRCUIT", {"KIDC"});
  call("ZB_NEWBRANCH", {"B"});
  call("ZB_NRESIS", {"SHOW"});
  // This reaction runs while K is the current object, so MYSUPER means K. K's method list holds
  // SHOW from KIDC\B, then SHOW from MOMC\B; the first is passed over and the mother's runs.
  register_function("T_KID_SHOW", [](Args) {
    Value path("MYSUPER.SHOW('from kid')");
    return call_function("ZB_OOP2", Args(&path, 1));
  });
  call("ZB_NEWR", {"T_KID_SHOW()", "Circuits\\KIDC\\B\\SHOW"});
  // MOM has to exist before KID, since creating KID walks its mother chain at once. The mother
  // name "mom " still matches, as case and outer blanks are ignored.
  call("ZB_NCLASS", {"MOM", Value(), "", "MOMC\\B"});
  call("ZB_NCLASS", {"KID", "mom ", "", "KIDC\\B"});
  call("ZB_NOBJECT", {"K", "KID"});
  EXPECT_EQ(oop2("K.SHOW()").display(), "from kid");
  EXPECT_EQ(trail(), "{\"B.SHOW:K:T\"}");
}

TEST_F(DispatchTest, InitialisationMethodsMayBeMissing) {
  // The exception covers names that begin with INIT or CLASSINIT in either letter case, so
  // "initialise" also yields nil, with or without parentheses.
  for (const char* path : {"VSL3.INIT()", "VSL3.initialise", "VSL3.CLASSINIT(1)"})
    EXPECT_TRUE(oop2(path).is_nil()) << path;
}

// Two rows follow from how paths are split and answered. A declared attribute without an entry
// gives no answer, so DATASTR is then tried as a method. "VSL3.SHOW(1.5)" splits into "VSL3",
// "SHOW(1" and "5)", which makes "5)" the member.
TEST_F(DispatchTest, LookupFailuresEndTheProgramWithTheirMessage) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* console;
  } cases[] = {
      {"one segment", [] { oop2("VSL3"); }, "\nError : Member missing in path\n"},
      {"one segment, assigning", [] { oop1("VSL3", 1); }, "\nError : Member missing in path\n"},
      {"no object", [] { oop2("NOBODY.X"); }, "\n ERROR : OBJECT NOT FOUND \n"},
      {"no mother",
       [] {
         call("ZB_NCLASS", {"KID", "NOMOTHER", "", ""});
       },
       "\n Error Mother Class not found ! \n Mother Class Name :- NOMOTHER\n"},
      {"own mother",
       [] {
         // The chain starts at LOOP, and its mother leads back to the same position, which is
         // already in the list of classes seen.
         call("ZB_NCLASS", {"LOOP", "LOOP", "", ""});
       },
       "\n Error Class Chain Loops ! \n Class Name :- LOOP\n"},
      {"deleted class",
       [] {
         call("ZB_NOBJECT", {"O", "VSL3"});
         // O still holds the id of the deleted class; the name in the message comes from O's own
         // record.
         call("ZB_DELCLASS", {"VSL3"});
         oop2("O.DATASTR");
       },
       "\n Error Class not found ! \n Class Name :- VSL3\n"},
      {"short attributes address",
       [] {
         call("ZB_NCLASS", {"BAD", Value(), "DATA:L", ""});
       },
       "\n Error Malformed Address ! \n Address :- DATA:L\n"},
      {"short methods address",
       [] {
         call("ZB_NCLASS", {"BAD", Value(), "", "SYS_C1"});
       },
       "\n Error Malformed Address ! \n Address :- SYS_C1\n"},
      {"no method", [] { oop2("VSL3.NOPE()"); }, "\nError : Method NOPE() Not Found\n"},
      {"declared, never set", [] { oop2("VSL3.DATASTR"); }, "\nError : Method DATASTR Not Found\n"},
      {"point in arguments", [] { oop2("VSL3.SHOW(1.5)"); }, "\nError : Method 5) Not Found\n"},
      {"no attribute", [] { oop1("VSL3.NOPE", 1); }, "\nError : Attribute NOPE Not Found\n"},
      {"no second definition",
       [] {
         // Makes VSL3 the current object for MYSUPER. SHOW is defined once in its chain, so
         // passing over that definition leaves none.
         oop2("VSL3.STARTUP()");
         oop2("MYSUPER.SHOW()");
       },
       "\nError : Method SHOW() Not Found\n"},
      {"link to no object",
       [] {
         oop1("VSL3.LINK", "not a reference");
         oop2("VSL3.LINK.DATASTR");
       },
       "\n ERROR : OBJECT NOT FOUND \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once and runs TearDown once more at the end, so
    // this order keeps the two paired.
    TearDown();  // each case starts from the fixture's own state
    SetUp();
    EXPECT_EQ(ending_of(c.run), c.console);
  }
}

}  // namespace
}  // namespace zb::testing
