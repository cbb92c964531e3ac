// Classes and objects: the two registries of the object layer and the calls that create,
// select and delete their records. Reading, writing and calling members is dispatch.h.
//
// A class names a mother class, an attributes address (a subshell whose type-1 variables are
// the class's attributes) and a methods address (a branch whose resistances are its methods).
// An object is a named instance of a class holding its own attribute entries. Every class has a
// class object of its own name. Records belong to the server active when they were made, and
// every lookup here scans only the active server's records, in registry order, taking the
// first whose trimmed name begins with the trimmed given name (letter case significant). A
// non-string name matches nothing. Main thread only.
#pragma once
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// Slots of a class record in ZB_CLASSES.
enum ClassSlot : int {
  CLS_SERVER = 1,      // owning server's position (ZB_AS at creation)
  CLS_ID = 2,          // class id: the server's classes counter after it was incremented
  CLS_NAME = 3,        // class name
  CLS_MOTHER = 4,      // mother class name, "" = none
  CLS_ATTRIBUTES = 5,  // attributes address "atom:shell:subshell", may be empty
  CLS_METHODS = 6,     // methods address "circuit\branch", may be empty
  CLS_SIZE = 6
};

// Slots of an object record in ZB_OBJECTS.
enum ObjectSlot : int {
  OBJ_SERVER = 1,    // owning server's position
  OBJ_ID = 2,        // object id: the server's objects counter after it was incremented
  OBJ_NAME = 3,      // object name; "OBJ_" + id when created without one
  OBJ_CLASS = 4,     // class name as passed at creation
  OBJ_CLASS_ID = 5,  // id of the class found at creation
  OBJ_ENTRIES = 6,   // attribute entries (AttributeSlot records), empty at creation
  OBJ_SIZE = 6
};

// Slots of an attribute entry (element of an object's OBJ_ENTRIES).
enum AttributeSlot : int {
  ATTR_NAME = 1,   // attribute name as written by the caller that first set it
  ATTR_TYPE = 2,   // "OBJECT" for an object reference, else the value's type letter
  ATTR_WIDTH = 3,  // the number 50
  ATTR_VALUE = 4,  // the value
  ATTR_SIZE = 4
};

// The fixed number stored in slot ATTR_WIDTH of every attribute entry.
inline constexpr int kAttributeWidth = 50;

// ZB_NCLASS(name, mother, attributes address, methods address) -> nil: appends a class record
// (a nil mother is stored as "") and creates its class object with ZB_NOBJECT(name, name).
Value ZB_NCLASS(Args args);

// ZB_NOBJECT(object name or nil, class name) -> {"OBJECT", id}: counts the object (also when
// the class is missing), finds the class, appends the object record (named "OBJ_" + id when
// the name is nil) and calls its "CLASSINIT()" member when object and class have the same name,
// else its "INIT()" member; missing initialisation methods are no error. A class that is not
// found prints "Error : class not found" and ends the program with status 1.
Value ZB_NOBJECT(Args args);

// ZB_WITHOBJ(name) -> nil: member paths beginning with "." are taken relative to `name` (server
// slot 35); slot 36 gets the id of the first matching object, 0 when none matches.
Value ZB_WITHOBJ(Args args);
// ZB_EWITHOBJECT() -> nil: ends the "with" selection (slot 35 "", slot 36 0).
Value ZB_EWITHOBJECT(Args args);

// ZB_DELCLASS(name), ZB_DELOBJECT(name) -> nil: remove the first matching record of the active
// server, closing the gap; no match, no effect. Nothing else is removed with it.
Value ZB_DELCLASS(Args args);
Value ZB_DELOBJECT(Args args);

// ZB_CASMETHOD() -> logical: true while a reaction runs as a method (server slot 37); false
// without an active server.
Value ZB_CASMETHOD(Args args);

// The two registries (references to the globals, valid for the process).
Value& classes_registry();  // ZB_CLASSES
Value& objects_registry();  // ZB_OBJECTS

// The object reference {"OBJECT", id}.
Value object_reference(const Value& id);
// True when `v` is a two-element array whose first element is the string "OBJECT".
bool is_object_reference(const Value& v);

// The name of the object an object reference designates: "OBJ_" + its id as plain digits.
std::string linked_object_name(const Value& reference);

void register_class_functions();

}  // namespace zb
