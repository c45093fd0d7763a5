// Natives of the thread tests' classes (vorn/threads/*).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/monitors.h"
#include "kernel/native_wait.h"
#include "kernel/threads.h"
#include "port/vorn_os_timer.h"
#include "tests/kernel/threads_test_natives.h"
#include <wince_testing.h>

using namespace vorn;

namespace {

int32_t g_runs = 0;
int32_t g_cancels = 0;
NativeWaitRecord* g_waiting = nullptr;
WaiterRegistry* g_registry = nullptr;
wince::FakeClock* g_tickClock = nullptr;
int32_t g_ticks = 0;
int32_t g_released = 0;

constexpr char kMarker[] = "notes of the native";

WaiterRegistry* registry() {
  if (g_registry == nullptr) g_registry = Vorn_newWaiterRegistry();
  return g_registry;
}

}  // namespace

namespace vorn::threadtest {
NativeWaitRecord* waitingRecord() { return g_waiting; }
int32_t cancels() { return g_cancels; }
int32_t releasedSum() { return g_released; }
void setTickClock(wince::FakeClock* clock) {
  g_tickClock = clock;
  g_ticks = 0;
}
}  // namespace vorn::threadtest

extern "C" {

void Probe_requestYield(ClassObject*) { VornVM_requestYield(); }

int32_t Probe_effectivePriority(ClassObject*) { return scheduler().running->priority; }

int32_t Probe_lockState(ClassObject*, ObjectHeader* o) {
  uint32_t word = o->lockWord;
  int32_t table = 0;
  if ((word & 1) != 0) {
    table = 4;
    word = lockTable()->elements<ObjectRef>()[word >> 1].word();
  }
  if (word == 0) return table;
  const TypeDescriptor* monitor = findClassBySlashName("com/vorn/kernel/Monitor")->descriptor;
  return table + (pointerFromWord<ObjectHeader>(word)->descriptor == monitor ? 2 : 1);
}

int32_t Probe_lockWord(ClassObject*, ObjectHeader* o) { return static_cast<int32_t>(o->lockWord); }

int32_t Probe_depth(ClassObject*, ObjectHeader* o) { return static_cast<int32_t>(monitorDepth(o)); }

int32_t Probe_monitorFree(ClassObject*, ObjectHeader* o) {
  const Monitor* m = monitorOf(o, false);
  return m != nullptr && (m->flags & kMonitorOwned) == 0 && m->waitSet == nullptr && m->entryQueue == nullptr ? 1 : 0;
}

int32_t Probe_stackLength(ClassObject*) { return engine::state().stack.array->length; }

int64_t Probe_wakeUpOf(ClassObject*, ObjectHeader* thread) { return threadOf(thread)->wakeUp; }

int32_t Probe_awaitWakeUpPassed(ClassObject*, ObjectHeader* thread) {
  // The VM thread itself waits here, so nothing in the engine changes meanwhile: only the clock
  // moves on. The wait is bounded and says what it gave up on.
  const VmThread* t = threadOf(thread);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const bool asleep = t->inTimerQueue != 0 && t->wakeUp != kNoWakeUp;
    if (asleep && OPL_os_currentTimeMicros() >= t->wakeUp) return 1;
    if (std::chrono::steady_clock::now() >= limit) {
      std::fprintf(stderr, "Probe.awaitWakeUpPassed: gave up after 20 s waiting for the thread %s\n",
                   asleep ? "to reach its wake-up time" : "to sleep");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ArrayObject* Probe_interfacesOf(ClassObject*, ClassObject* cls) { return cls->interfaces; }

int32_t Probe_runCount(ClassObject*) { return ++g_runs; }

int32_t Probe_scratchPinned(ClassObject*) {
  NativeEvent* e = scheduler().running->nativeEvent;
  if (e == nullptr) return 0;
  ArrayObject* scratch = e->scratchArray;
  return scratch != nullptr && heap::lockCount(&scratch->header) > 0 && e->record.scratch == wordFromPointer(scratch) &&
                 Vorn_waitScratch(&e->record) == scratch->elements<uint8_t>()
             ? 1
             : 0;
}

int32_t Probe_registeredThreads(ClassObject*) { return scheduler().registered; }

int64_t Probe_clockMs(ClassObject*) { return OPL_os_monotonicMillis(); }

void Probe_released(ClassObject*, int32_t value) { g_released += value; }

void Probe_tick(ClassObject*) {
  if (g_tickClock == nullptr) return;
  g_tickClock->advance(1);
  if (++g_ticks % 10 == 0) VornVM_requestYield();
}

int32_t Waits_blockingNative(ClassObject*, int32_t timeoutMs) {
  NativeWaitRecord* r = Vorn_currentWaitRecord();
  if (r->state == kWaitRunning) {
    std::memcpy(Vorn_waitScratch(r), kMarker, sizeof kMarker);
    g_waiting = r;
    Vorn_requestWait(r, timeoutMs);
    return kNativePending;
  }
  g_waiting = nullptr;
  // The notes kept their place while the thread waited.
  if (std::memcmp(Vorn_waitScratch(r), kMarker, sizeof kMarker) != 0) return -1;
  return r->state;
}

int32_t Waits_nativeStateOnFirstUse(ClassObject*) {
  VmThread* t = scheduler().running;
  if (t == scheduler().primordial) return 1;
  if (t->nativeEvent != nullptr) return 2;
  void* state = VornKNI_CurrentNativeState();
  if (state == nullptr) return 3;
  if (state != t->nativeEvent.get()) return 4;
  if (VornKNI_CurrentNativeState() != state) return 5;
  return 0;
}

int32_t Waits_registryEnter(ClassObject*) {
  NativeWaitRecord* r = Vorn_currentWaitRecord();
  if (r->state != kWaitRunning) return 2;
  const int32_t result = Vorn_addWaiter(registry(), u"shared", 6, 7);
  if (result == 0) {
    Vorn_requestWait(r, 0);
    return kNativePending;
  }
  return result;
}

void Waits_registryLeave(ClassObject*) { Vorn_removeWaiter(registry(), 0, 7); }

int32_t Waits_abandonedNative(ClassObject*) {
  NativeWaitRecord* r = Vorn_currentWaitRecord();
  r->setCancel([](NativeWaitRecord*) { ++g_cancels; });
  Vorn_requestWait(r, 0);
  return kNativePending;
}

}  // extern "C"
