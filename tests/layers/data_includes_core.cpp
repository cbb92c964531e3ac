// Builds: the data model sees the core and its own headers.
#include "framework/core/value.h"
#include "framework/data/model.h"

int data_includes_core() { return zb::VAR_VALUE; }
