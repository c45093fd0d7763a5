// The stand-in's one source of time, shared by every family of the stand-in platform.
//
// GetTickCount, GetLocalTime/SetLocalTime, Sleep, the time-outs of waits and the deadlines of
// timers all read this clock. By default it is the host's: its monotonic clock for ticks, waits
// and deadlines, its local wall-clock time (plus any SetLocalTime offset) for the local time.
// Tests install a FakeClock (wince_testing.h) that moves only when they advance it, so time-outs
// of seconds run at once and deterministically.
//
// How a family waits with a time-out so that a fake clock can end the wait:
//   1. once, before its first wait, it registers a listener with addClockListener; the listener
//      locks the family's mutex, unlocks it and notifies the family's condition variable(s);
//   2. each wait computes its deadline as currentClock().monotonicMs() + time-out, and loops
//      { check its condition; stop when currentClock().monotonicMs() >= deadline;
//        currentClock().waitUntil(lock, cv, deadline); }
//      holding the family's mutex throughout.
// A fake clock calls the listeners after every jump of its time and installClock calls them
// after every change of clock, so waiting threads re-check against the new time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace wince {

// A deadline that is never reached (waits of INFINITE).
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

class WinceClock {
 public:
  virtual ~WinceClock() = default;
  // Milliseconds since an arbitrary origin; never decreases. GetTickCount is its low 32 bits.
  virtual uint64_t monotonicMs() = 0;
  // The device's local time: milliseconds since 1970-01-01 00:00 of the local calendar.
  virtual int64_t localMs() = 0;
  virtual void setLocalMs(int64_t ms) = 0;
  // Blocks the calling thread, which holds `lock`, on `cv` until `cv` is notified or
  // monotonicMs() reaches `deadlineMs`. May return early: callers re-check their condition.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint64_t deadlineMs) = 0;
  // Sleep's body: returns once monotonicMs() has advanced by `ms`.
  virtual void sleep(uint32_t ms) = 0;
};

// The clock in use: the installed one, else the host's.
WinceClock& currentClock();

// Registers a function that wakes one family's waiting threads (see above). Listeners are never
// removed; at most 16 may be registered.
void addClockListener(void (*wake)());
// Called by a clock whose time jumped, and by installClock.
void notifyClockListeners();

}  // namespace wince
