// The time services the kernel's scheduler and run glue call: the microsecond clock of the
// scheduler, the one-shot time-slice timer whose callback requests a yield of the running Java
// thread, and the wait of the VM thread on "vornwakeup".
//
// Intervals (wake-ups of sleeping threads, native timers) are measured on the monotonic tick, so a
// change of the wall clock moves none of them. Every clock reading goes through the stand-in's
// clock, so tests can inject theirs.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

extern "C" {

// Monotonic microseconds (millisecond resolution: the tick in ms x 1000).
int64_t OPL_os_currentTimeMicros();
// Monotonic milliseconds: what every interval is measured on (sleeps, native timers, the canvas
// flush throttle), so setting the device clock moves none of them.
int64_t OPL_os_monotonicMillis();
// The native of java/util/Timer.monotonicMillis.
int64_t Timer_monotonicMillis(vorn::ClassObject* cls);

// The slice length in microseconds (10000); the timer's period becomes microseconds / 1000 ms.
void OPL_os_setTimerPeriod(uint32_t micros);
// Arms the one-shot slice timer (both the same); its callback calls VornVM_requestYield. The result
// is the timer id (not used). Nothing happens before the period is set.
uint32_t OPL_os_startTimer();
uint32_t OPL_os_restartTimer();
// The run loop disarms the timer when it starts, and every VM stop does (a pending timer is
// cancelled); the next VM start arms it again. A one-shot armed before is ignored if it still fires.
void Vorn_disarmSliceTimer();
// The armed timer's period in ms; 0 while disarmed.
uint32_t Vorn_sliceTimerPeriod();

// Sets the auto-reset event "vornwakeup"; any thread.
void OPL_os_wakeup();
// Waits on "vornwakeup" for at most ms milliseconds: 0 when it was set, else the time-out code.
uint32_t OPL_os_waitWakeup(uint32_t ms);

}  // extern "C"
