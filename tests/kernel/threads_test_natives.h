// What the thread tests' natives leave for the C++ side.
#pragma once

#include <cstdint>

#include "kernel/native_wait.h"

namespace wince {
class FakeClock;
}

namespace vorn::threadtest {

// The record of the last blocking native that asked to wait (another thread may signal it).
NativeWaitRecord* waitingRecord();
// The cancel callbacks run of the abandoned native.
int32_t cancels();
// The sum of the values of the registrations released so far (Probe.released).
int32_t releasedSum();
// The clock that Probe.tick moves on (null: tick does nothing).
void setTickClock(wince::FakeClock* clock);

}  // namespace vorn::threadtest
