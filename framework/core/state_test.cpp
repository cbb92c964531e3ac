#include "framework/core/state.h"

#include <gtest/gtest.h>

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
    ASSERT_NE(v, nullptr) << name;
    EXPECT_TRUE(v->is_array() && v->items().empty()) << name;
  }
  EXPECT_TRUE(global("ZB_VISIBLE").is_logical() && !global("ZB_VISIBLE").logical());
  for (const char* name : {"ZB_AS", "ZB_FLAG", "ZB_FLAG2", "ZB_FLAG3"}) {
    EXPECT_TRUE(global(name).is_int()) << name;
    EXPECT_EQ(global(name).integer(), 0) << name;
  }
}

TEST(ZbOn, SysmemHasItsFiftyFourSlots) {
  testing::fresh_core_state();
  const Value& mem = global("ZB_SYSMEM");
  ASSERT_EQ(mem.items().size(), 54u);
  // Expected display form of each slot, in order.
  const char* expected[54] = {
      "0", "0",   "0",   "{}",  "0",  "0", "",   "1",  "{}", "0",    // 1-10
      "0", "0",   "0",   "0",   "0",  "0", "0",  "0",  "0",  "0",    // 11-20
      "0", "0",   "0",   "{}",  "",   "",  "",   "1",  "",   ".F.",  // 21-30
      "0", "",    ".T.", "",    "",   "",  "",   "",   "0",  ".F.",  // 31-40
      "",  ".F.", ".F.", ".F.", "{}", "0", "{}", "{}", "{}", "{}",   // 41-50
      "0", "0",   "0",   "0"};
  for (int i = 1; i <= 54; ++i) EXPECT_EQ(sysmem(i).display(), expected[i - 1]) << "slot " << i;
  for (int i : {1, 2, 3, 18, 19}) EXPECT_TRUE(sysmem(i).is_int()) << "slot " << i;
  for (int i : {7, 25, 29}) EXPECT_TRUE(sysmem(i).is_string()) << "slot " << i;
  // Every array slot is its own array.
  int arrays[] = {4, 9, 24, 45, 47, 48, 49, 50};
  for (int a : arrays)
    for (int b : arrays)
      if (a != b) {
        EXPECT_FALSE(sysmem(a).same(sysmem(b))) << a << " vs " << b;
      }
}

TEST(ZbOn, SystemTaskListsAreDistinct) {
  testing::fresh_core_state();
  Value& sssys = global("ZB_SSSYS");
  ASSERT_EQ(sssys.items().size(), 23u);
  sssys.items()[0].arr().push_back(1);
  EXPECT_TRUE(sssys.items()[1].items().empty());
  testing::fresh_core_state();
  EXPECT_TRUE(global("ZB_SSSYS").items()[0].items().empty());
}

}  // namespace
}  // namespace zb
