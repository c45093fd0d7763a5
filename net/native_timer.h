// Native timers and the network start gate as the push registry's server-socket workers use them.
//
// A worker is a native timer: the run step calls its callback on the VM thread at every step while
// its record's state is 2, when its time-out passes, or at once after Vorn_signalWait on its record
// (state 3); while the callback runs, the timer's record is the current wait record, so the socket
// port parks the worker on it exactly as it parks a Java thread. The kernel's run glue installs its
// routines in Vorn_timerProtocol when it starts; until then no worker starts (the entry stays
// closed and is tried again at the next reopen).
#pragma once

#include <cstdint>

struct NativeTimer;       // the kernel's
struct NativeWaitRecord;  // the kernel's

using NativeTimerCallback = int32_t (*)(NativeTimer* timer, int32_t argument);

struct VornTimerProtocol {
  // A timer node owned by the caller until deleteTimer; null when memory is missing.
  NativeTimer* (*newTimer)();
  void (*deleteTimer)(NativeTimer* timer);
  // Adds the timer (or re-initialises it in place when it is in the list already) with its callback
  // and argument, record state 2; returns the timer's record (Vorn_addTimer).
  NativeWaitRecord* (*addTimer)(NativeTimer* timer, NativeTimerCallback callback, int32_t argument);
  // Runs its cancel callback and unlinks it (Vorn_removeTimer).
  void (*removeTimer)(NativeTimer* timer);
  // Makes the record the current wait record (null: none) and returns the one before; the run step
  // does this around every timer callback.
  NativeWaitRecord* (*setCurrentRecord)(NativeWaitRecord* record);
  // The one-time start of the network (Vorn_ensurePortStarted): 0 started, -100 wait (the current
  // record asks to be called again), else the failure code.
  int32_t (*ensurePortStarted)();
};

// Null until the kernel installs its routines.
extern const VornTimerProtocol* Vorn_timerProtocol;
