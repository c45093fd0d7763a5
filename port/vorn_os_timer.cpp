#include "port/vorn_os_timer.h"

#include <windows.h>
#include <wince_clock.h>

#include <atomic>

#include "kernel/threads.h"

namespace {

std::atomic<uint32_t> g_periodMs{0};
std::atomic<bool> g_armed{false};
// Counts the armings and disarmings: a one-shot of an earlier VM (one still on its way when that VM
// stopped) must not cut a later VM's slice short.
std::atomic<uint32_t> g_generation{0};
// The one-shot timer last started (0 none), so that disarming also cancels it.
std::atomic<uint32_t> g_timerId{0};

// On the timer's own thread: only the kernel's yield request is written.
void CALLBACK onTimer(UINT, UINT, DWORD_PTR generation, DWORD_PTR, DWORD_PTR) {
  if (g_armed.load() && generation == g_generation.load()) vorn::VornVM_requestYield();
}

HANDLE wakeupEvent() {
  // Named, so that every user of the event (the run loop, producers on other threads) shares it.
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"vornwakeup");
  return event;
}

}  // namespace

extern "C" {

int64_t OPL_os_currentTimeMicros() { return OPL_os_monotonicMillis() * 1000; }

int64_t OPL_os_monotonicMillis() { return static_cast<int64_t>(wince::currentClock().monotonicMs()); }

int64_t Timer_monotonicMillis(vorn::ClassObject*) { return OPL_os_monotonicMillis(); }

void OPL_os_setTimerPeriod(uint32_t micros) {
  g_periodMs.store(micros / 1000);
  g_generation.fetch_add(1);
  g_armed.store(true);
}

uint32_t OPL_os_startTimer() {
  if (!g_armed.load()) return 0;
  const uint32_t id = timeSetEvent(g_periodMs.load(), 0, onTimer, g_generation.load(), TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
  g_timerId.store(id);
  return id;
}

uint32_t OPL_os_restartTimer() { return OPL_os_startTimer(); }

void Vorn_disarmSliceTimer() {
  g_armed.store(false);
  g_generation.fetch_add(1);
  // A timer still pending would only request a yield of no VM; it goes at once, so the timer's
  // thread waits on no clock for it.
  if (const uint32_t id = g_timerId.exchange(0)) timeKillEvent(id);
}

uint32_t Vorn_sliceTimerPeriod() { return g_armed.load() ? g_periodMs.load() : 0; }

void OPL_os_wakeup() { SetEvent(wakeupEvent()); }

uint32_t OPL_os_waitWakeup(uint32_t ms) { return WaitForSingleObject(wakeupEvent(), ms); }

}  // extern "C"
