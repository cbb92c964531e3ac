/*
 * Pins down what ZB_ON leaves behind: the type and value of the plain globals, the start of every
 * ZB_SYSMEM slot, and the independence of its lists. The checks look at types as well as values,
 * because false, "" and 0 are different starting values here. Tests that compare or modify lists
 * guard against two slots sharing one array. Each test rebuilds the core state first, so none
 * depends on another.
 */
#include "framework/core/state.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/core/core_test_support.h"
#include "framework/core/globals.h"

namespace zb {
namespace {

TEST(ZbOn, CreatesEveryGlobalWithItsInitialValue) {
  testing::fresh_core_state();
  const char* empty_arrays[] = {"ZB_SERVERS",   "ZB_RESISTANCES", "ZB_ATOMS",    "ZB_SHELLS",
                                "ZB_SUBSHELLS", "ZB_VARS",        "ZB_VESSELS",  "ZB_VSATOMS",
                                "ZB_REACTIONS", "ZB_RITEMS",      "ZB_CIRCUITS", "ZB_BRANCHES",
                                "ZB_RES",       "ZB_VETOS",       "ZB_CHANNELS", "ZB_CONNECTIONS",
                                "ZB_NETS",      "ZB_VDFSA",       "ZB_AREAS",    "ZB_IDLE",
                                "ZB_CLASSES",   "ZB_OBJECTS",     "ZB_SAP",      "ZB_ESRES",
                                "ZB_ESGOAL",    "ZB_ESSTEP"};
  for (const char* name : empty_arrays) {
    Value* v = find_global(name);
    // Stops the test on a missing global, since the next line dereferences the pointer. The name
    // is printed to show which one failed.
    ASSERT_NE(v, nullptr) << name;
    EXPECT_TRUE(v->is_array() && v->items().empty()) << name;
  }
  EXPECT_TRUE(global("ZB_VISIBLE").is_logical() && !global("ZB_VISIBLE").logical());
  for (const char* name : {"ZB_AS", "ZB_FLAG", "ZB_FLAG2", "ZB_FLAG3"}) {
    // The type is checked first so that a false or a nil cannot pass for the whole number 0.
    EXPECT_TRUE(global(name).is_int()) << name;
    EXPECT_EQ(global(name).integer(), 0) << name;
  }
}

// Each slot of ZB_SYSMEM starts by what it holds: a list starts as an array of its own, a name
// or text as "", a flag as false (the consent flag as true), the work-area number for virtual
// data files and the VSL level as 1, and every id, cursor, count and "none yet" marker as the
// whole number 0.
TEST(ZbOn, SysmemSlotsStartByWhatTheyHold) {
  testing::fresh_core_state();
  const SysMem lists[] = {SM_ELEMENTS,      SM_VDF_FIELDS,  SM_TARGETS,      SM_VESSEL_LIST,
                          SM_RITEM_VESSELS, SM_RITEM_ATOMS, SM_RITEM_SHELLS, SM_RITEM_SUBSHELLS};
  const SysMem texts[] = {SM_VDF_NAME, SM_SENDER_NAME, SM_SENDER_TYPE,   SM_SENDER_EV,
                          SM_VSL_PATH, SM_NET_NAME,    SM_NEXT_DS,       SM_NEXT_CS,
                          SM_NEXT_VS,  SM_NEXT_SS,     SM_RESTORE_ALIAS, SM_SHARED_ALIAS};
  const SysMem false_flags[] = {SM_SYS_SWITCH, SM_SHARED_OPEN, SM_RESTORE_FLAG, SM_L3_MODE,
                                SM_L3_LINK};
  const SysMem ones[] = {SM_VDF_AREA, SM_VSL_LEVEL};

  ASSERT_EQ(global("ZB_SYSMEM").items().size(), size_t{SM_SIZE});
  // Collects the slots already claimed by a group. It exposes a slot listed twice and tells the
  // last loop which slots remain.
  std::set<int> checked;
  auto check = [&](SysMem n, const char* as, bool ok) {
    EXPECT_TRUE(ok) << "slot " << n << " should start as " << as << ", is " << sysmem(n).display();
    // insert reports false in second when the slot was there before, which means that two groups
    // claim it.
    EXPECT_TRUE(checked.insert(n).second) << "slot " << n << " is in two groups";
  };
  for (SysMem n : lists)
    check(n, "an empty array", sysmem(n).is_array() && sysmem(n).items().empty());
  for (SysMem n : texts) check(n, "\"\"", sysmem(n).is_string() && sysmem(n).str().empty());
  for (SysMem n : false_flags) check(n, "false", sysmem(n).is_logical() && !sysmem(n).logical());
  check(SM_SYS_CONSENT, "true",
        sysmem(SM_SYS_CONSENT).is_logical() && sysmem(SM_SYS_CONSENT).logical());
  for (SysMem n : ones) check(n, "1", sysmem(n).is_int() && sysmem(n).integer() == 1);
  // Whatever no group claimed must be 0, so a slot added to the enumeration without a group is
  // tested too. The groups cover 28 of the 54 slots (8 lists, 12 texts, 5 false flags, 1 true flag
  // and 2 ones), which leaves 26 for this loop.
  for (int n = 1; n <= SM_SIZE; ++n)
    if (!checked.count(n))
      check(static_cast<SysMem>(n), "0", sysmem(n).is_int() && sysmem(n).integer() == 0);

  // Every list slot is its own array.
  for (SysMem a : lists)
    for (SysMem b : lists)
      if (a != b) {
        // Two empty arrays look alike when displayed, so the test asks whether they are the same
        // array. If they were, adding an element to one list would change the other.
        EXPECT_FALSE(sysmem(a).same(sysmem(b))) << a << " vs " << b;
      }
}

TEST(ZbOn, SystemTaskListsAreDistinct) {
  testing::fresh_core_state();
  Value& sssys = global("ZB_SSSYS");
  // An assertion rather than an expectation, because the lines below index into the list.
  ASSERT_EQ(sssys.items().size(), 23u);
  // Changes the first list only; if the lists shared one array, the second would no longer be
  // empty.
  sssys.items()[0].arr().push_back(1);
  EXPECT_TRUE(sssys.items()[1].items().empty());
  // A second start must discard the element pushed above. The global is fetched again by name to
  // look at its current value.
  testing::fresh_core_state();
  EXPECT_TRUE(global("ZB_SSSYS").items()[0].items().empty());
}

}  // namespace
}  // namespace zb
