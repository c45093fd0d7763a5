// The kernel's compactor: sliding by threaded references, locked objects kept in place.
#pragma once

#include "kernel/heap.h"

namespace vorn::heap {

GcPlugin* slidingCompactor();

}  // namespace vorn::heap
