// What the thread tests' natives leave for the C++ side.
#pragma once

#include <cstdint>

#include "kernel/native_wait.h"

namespace vorn::threadtest {

// The record of the last blocking native that asked to wait (another thread may signal it).
NativeWaitRecord* waitingRecord();
// The cancel callbacks run of the abandoned native.
int32_t cancels();

}  // namespace vorn::threadtest
