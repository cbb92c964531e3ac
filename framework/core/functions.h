// The function registry: maps function names, compared without regard to letter case, to
// callables of the application and the framework. Call strings reach every registered function
// by name (see eval.h). Main thread only, except `find`, which the TCP accept thread may use
// to resolve its start function before the thread runs.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/value.h"

namespace zb {

// A native function. Missing arguments simply are not in `args` (use arg(args, i), which gives
// nil); `args.size()` tells how many were written in the call.
using NativeFn = std::function<Value(Args args)>;

// A registered function. The entry stays at the same address for the life of the process;
// registering the same name again replaces `fn` in place.
struct FunctionEntry {
  std::string name;  // upper-case
  NativeFn fn;
  std::string signature;  // e.g. "(string, start[, count]) -> string"; empty when unknown
  unsigned version = 0;   // changes each time `fn` is replaced, for callers that keep what it is
};

// Registers (or replaces) the function `name`.
void register_function(std::string_view name, NativeFn fn);

// Registers every pair of a table.
void register_functions(std::initializer_list<std::pair<const char*, NativeFn>> table);

// Records the arguments and result of the registered function `name` for people (help texts,
// argument errors), e.g. "(string, start[, count]) -> string". No such function: no effect.
void set_signature(std::string_view name, std::string signature);

// Every registered function's name, in no particular order.
std::vector<std::string> function_names();

// Marks `name` as a function that scripts may not redefine with DEFINE: the framework runs it
// where script code must not run (on another thread). C++ code may still register it.
void reserve_function(std::string_view name);

// True when `name` was reserved.
bool is_reserved_function(std::string_view name);

// The entry for `name`, or nullptr when no such function is registered.
FunctionEntry* find_function(std::string_view name);

// Calls the function `name` with `args`; an unknown name is the run-time error
// "Undefined function" (generic code 12).
Value call_function(std::string_view name, Args args = {});

}  // namespace zb

namespace zb {

// Calls the transport function `name` (a function that a transport layer registers); when no
// such function is registered the run-time error "transport not available" names it.
Value call_transport(std::string_view name, Args args = {});

}  // namespace zb
