// Every function the framework registers has its help: arguments and result, a line of
// meaning and an area; and registration takes the signature from the same table.
#include "framework/core/function_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/functions.h"
#include "framework/framework.h"

namespace zb {
namespace {

TEST(FunctionHelp, EveryRegisteredFunctionHasItsHelp) {
  register_all_functions();
  std::vector<std::string> missing;
  for (const std::string& name : function_names()) {
    const FunctionHelp* help = find_function_help(name);
    if (!help || help->signature.empty() || help->meaning.empty() || help->area.empty())
      missing.push_back(name);
    else
      EXPECT_EQ(find_function(name)->signature, help->signature) << name;
  }
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string all;
    for (const auto& n : missing) all += n + " ";
    return "no help for: " + all;
  }();
}

TEST(FunctionHelp, TheTableNamesOnlyRegisteredFunctionsOnce) {
  register_all_functions();
  std::vector<std::string> unknown;
  for (const FunctionHelp& h : function_help_table()) {
    EXPECT_EQ(find_function_help(h.name), &h) << "twice: " << h.name;
    if (!find_function(h.name) && !h.name.starts_with("GW_")) unknown.emplace_back(h.name);
  }
  EXPECT_TRUE(unknown.empty()) << "not a function: " << (unknown.empty() ? "" : unknown[0]);
  EXPECT_NE(find_function_help("zb_callr"), nullptr);
}

}  // namespace
}  // namespace zb
