// The process's work areas (numbered areas with aliases and record pointers over DBF tables).
#pragma once
#include "platform/dbf/dbf.h"

namespace zb {

// The one set of work areas of this process. Main thread only.
platform::dbf::WorkAreas& work_areas();

}  // namespace zb
