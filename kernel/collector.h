// The kernel's collector: mark and sweep with weak references, watch records and finalisation.
#pragma once

#include "kernel/heap.h"

namespace vorn::heap {

GcPlugin* markSweepCollector();

}  // namespace vorn::heap
