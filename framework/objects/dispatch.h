// Method dispatch: reading and assigning attributes and calling methods of objects through
// member paths such as "VSL3.SOCKET_PORT" or "VSL3.CONNECT()".
//
// A member path is split at every "."; segment 1 names the object (or THIS / THISOBJ, the
// current object, and in ZB_OOP2 MYSUPER, the current object with the first definition of the
// method passed over), the middle segments name attributes holding object references, and the
// last names the member. A path beginning with "." is prefixed with the "with" object's name.
// Objects are found by same name among the active server's objects, classes by id and then
// mother by mother (same name); attributes come from the classes' attributes addresses and
// methods from their methods addresses (members.h), level 1 first. Everything is looked up
// again on every call.
//
// A lookup that cannot go on prints its console line and ends the program with status 1:
//   " ERROR : OBJECT NOT FOUND "                       no object of that name, or a middle
//                                                      segment's attribute holding something
//                                                      other than an object reference
//   " Error Mother Class not found ! " and
//   " Mother Class Name :- " + name                    a mother name matching no class
//   " Error Class not found ! " and
//   " Class Name :- " + name                           the object's class was deleted
//   " Error Class Chain Loops ! " and
//   " Class Name :- " + name                           a mother chain that comes back on itself
//   " Error Malformed Address ! " and
//   " Address :- " + address                           an address with too few parts
//   "Error : Member missing in path"                   a path without "."
//   "Error : Method " + member + " Not Found"          no such method (initialisation methods
//                                                      excepted), or MYSUPER without a second
//                                                      definition
//   "Error : Attribute " + name + " Not Found"         ZB_OOP1 on an undeclared attribute
//
// While a method's reaction runs, server slot 37 (method-call flag) is true and slot 38
// (current object) holds the target's name; after it returns slot 37 is false and slot 38 holds
// the target of the call that has just returned, also inside an outer method. Main thread only.
#pragma once
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// ZB_OOP2(path) -> the attribute's stored value, or the method reaction's result, or nil (a
// missing INIT... / CLASSINIT... method, or a method without a registered reaction). A
// non-string path is an argument error.
Value ZB_OOP2(Args args);

// ZB_OOP1(path, value) -> nil: stores the value in the object's first attribute entry whose
// trimmed, upper-cased name begins with the attribute's, or in a new entry {attribute, type,
// 50, value}; type is "OBJECT" for an object reference, else the value's type letter. A
// non-string path is an argument error.
Value ZB_OOP1(Args args);

// C++ forms of ZB_OOP2 and ZB_OOP1.
Value member_call(std::string_view path);
void member_assign(std::string_view path, const Value& value);

void register_dispatch_functions();

}  // namespace zb
