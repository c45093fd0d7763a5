// Threads, the scheduler, monitors and the run glue over the test image. Java-side checks
// (vorn/threads/*) run in the engine and report the number of their first failed check (0 = all
// passed); each runs with the normal heap and with the heap's debug mode, which collects and
// compacts at every allocation, so stacks and objects move under every thread.
#include <gtest/gtest.h>

#include <wince_testing.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/identity_hash.h"
#include "kernel/image_dictionary.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/monitors.h"
#include "kernel/native_wait.h"
#include "kernel/run_glue.h"
#include "kernel/threads.h"
#include "kernel/vorn_upcall.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/kernel/test_natives.h"
#include "tests/kernel/threads_test_natives.h"

namespace vorn {
namespace {

uint64_t call(const char* className, const char* name, std::vector<uint32_t> args = {}) {
  return engine::callJava(methodOf(className, name), args.data());
}
int32_t callInt(const char* className, const char* name, std::vector<uint32_t> args = {}) {
  return static_cast<int32_t>(call(className, name, std::move(args)));
}

class ThreadsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    startVm(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    // Every test leaves the primordial thread current, with nothing pending.
    EXPECT_EQ(scheduler().current, scheduler().primordial);
    EXPECT_EQ(scheduler().running, scheduler().primordial);
    EXPECT_EQ(engine::state().nesting, 0u);
    stopVm();
  }
};

INSTANTIATE_TEST_SUITE_P(Heap, ThreadsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Normal"; });

// The Java-side checks: each returns 0 when all its checks pass, else the number of the first that
// failed.
struct JavaCheck {
  const char* name;
  const char* cls;
  const char* method;
};

constexpr JavaCheck kJavaChecks[] = {
    {"EqualPrioritiesRotateAfterTenSchedulingPoints", "vorn/threads/Sched", "rotation"},
    {"AHigherPriorityRunsUntilItBlocks", "vorn/threads/Sched", "higherRunsUntilItBlocks"},
    {"ThreadArgumentsStatesSleepsAndInterrupts", "vorn/threads/Sched", "argumentsAndStates"},
    {"AThreadStackGrowsInStepsOf2048UpTo32768", "vorn/threads/Sched", "stackGrowth"},
    {"APendingYieldIsServedBeforeAHandlerRuns", "vorn/threads/Sched", "yieldBeforeHandler"},
    {"NamesAndPriorities", "vorn/threads/Sched", "namesAndPriorities"},
    {"ThinLocksInflateOnReentryAndImageObjectsUseTheLockTable", "vorn/threads/Sync", "lockWords"},
    {"TwoConstantArraysShareLockTableEntryZero", "vorn/threads/Sync", "constantArraysShareEntryZero"},
    {"APriorityThreeOwnerRunsAtEightUntilItReleases", "vorn/threads/Sync", "priorityInheritance"},
    {"AnInterruptWhileReenteringAfterWaitLeavesTheMonitorOwned", "vorn/threads/Sync", "interruptWhileReentering"},
    {"AnInterruptedWaitThrowsOwningTheMonitor", "vorn/threads/Sync", "interruptedWait"},
    {"MonitorsReleasedOnTheWayToAHandlerGoToTheirWaitersFirst", "vorn/threads/Sync", "releasesOnTheWayToAHandler"},
    {"TwoThreadsOnOneRegistryNameQueueBehindTheFirst", "vorn/threads/Waits", "registryQueues"},
    {"ANativeMakesItsThreadsNativeStateOnFirstUse", "vorn/threads/Waits", "nativeStateMadeForANewThread"},
    {"ATimersThreadEndsWhenItsTimerIsGone", "vorn/threads/Watch", "timerThreadsEndWithTheirTimer"},
};

void PrintTo(const JavaCheck& check, std::ostream* os) { *os << check.name; }

class JavaChecks : public ::testing::TestWithParam<std::tuple<JavaCheck, bool>> {
 protected:
  void SetUp() override {
    startVm(std::get<1>(GetParam()));
    runBootInitialisers();
  }
  void TearDown() override {
    EXPECT_EQ(scheduler().current, scheduler().primordial);
    EXPECT_EQ(engine::state().nesting, 0u);
    stopVm();
  }
};

TEST_P(JavaChecks, PassInTheEngine) {
  const JavaCheck& check = std::get<0>(GetParam());
  EXPECT_EQ(callInt(check.cls, check.method), 0);
  // The reserve is free and the primordial thread's limits are back.
  const engine::EngineState& g = engine::state();
  EXPECT_EQ(g.reserveUseCount, 0u);
  EXPECT_EQ(g.limitInEffect, g.stack.base + engine::kNativeStackReserve);
}

INSTANTIATE_TEST_SUITE_P(Threads, JavaChecks, ::testing::Combine(::testing::ValuesIn(kJavaChecks), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<JavaCheck, bool>>& i) {
                           return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_Debug" : "_Normal");
                         });

TEST_P(ThreadsTest, TheSixtyFifthThreadFailsWithError) {
  EXPECT_EQ(callInt("vorn/threads/Sched", "tableOf64"), 0);
  EXPECT_EQ(scheduler().registered, 64);
}

// The three workloads give the same results in both heap modes: the sums they compute.
TEST_P(ThreadsTest, ProducerAndConsumer) {
  EXPECT_EQ(static_cast<int64_t>(call("vorn/threads/Workloads", "producerConsumer", {200})), 200 * 201 / 2);
}

TEST_P(ThreadsTest, MonitorPingPongOfTenThousandRounds) {
  EXPECT_EQ(callInt("vorn/threads/Workloads", "pingPong", {10000}), 20000);
}

TEST_P(ThreadsTest, WaitNotifyAllBarrierOfTwentyThreads) {
  constexpr int64_t kThreads = 20, kRounds = 5;
  int64_t expected = 0;
  for (int64_t r = 0; r < kRounds; ++r) expected += kThreads * (kThreads - 1) / 2 + kThreads * r;
  EXPECT_EQ(static_cast<int64_t>(call("vorn/threads/Workloads", "barrier", {kThreads, kRounds})), expected);
}

// Thrown by the Java code, by the allocator (the preallocated OutOfMemoryError) or by a stack
// overflow (on the reserve stack): the throw hook runs for each.
TEST_P(ThreadsTest, AnExceptionCancelsTheBlockingNativeItAbandons) {
  const char* const kinds[] = {"a Java throw", "the allocator's OutOfMemoryError", "a stack overflow"};
  for (int32_t how = 0; how < 3; ++how) {
    const int32_t before = threadtest::cancels();
    EXPECT_EQ(callInt("vorn/threads/Waits", "abandonedBy", {static_cast<uint32_t>(how)}), 0) << kinds[how];
    EXPECT_EQ(threadtest::cancels(), before + 1) << kinds[how];
    // The thread's record is idle again, and the reserve stack free.
    EXPECT_EQ(scheduler().primordial->nativeEvent->record.state, kWaitIdle) << kinds[how];
    EXPECT_EQ(engine::state().reserveUseCount, 0u) << kinds[how];
  }
}

// The scratch area lives in a byte[] that another thread may write while the compactor runs: it
// is locked, so it stays where the record says.
TEST_P(ThreadsTest, TheScratchAreaStaysPinnedThroughCompactions) {
  ASSERT_EQ(callInt("vorn/threads/Waits", "scratchPinned"), 1);
  NativeEvent* e = scheduler().primordial->nativeEvent;
  void* before = Vorn_waitScratch(&e->record);
  for (int i = 0; i < 3; ++i) VornKNI_CollectGarbage(2);
  EXPECT_EQ(Vorn_waitScratch(&e->record), before);
  EXPECT_EQ(callInt("vorn/threads/Waits", "scratchPinned"), 1);
}

// A native that waits with a time-out is called again with state 4 once the time-out passed, and
// with state 3 when another host thread signals it first.
TEST_P(ThreadsTest, ABlockingNativeIsCalledAgainTimedOutOrSignalled) {
  wince::FakeClock clock(1000);
  wince::ScopedClock scoped(clock);
  const auto stateField = [] {
    const uint32_t field = ClassDictionary::findFieldRecord(imageClass("vorn/threads/Waits"),
                                                            imageNames().fields.lookupCString("state"), kTypeInt, 8);
    return pointerFromWord<int32_t>(field);
  }();
  call("vorn/threads/Waits", "startBlockingCaller", {200});
  ASSERT_NE(threadtest::waitingRecord(), nullptr);
  EXPECT_EQ(*stateField, 0);
  // The slice finds nothing runnable and tells when the time-out ends.
  EXPECT_EQ(runSlice(50), 200);
  clock.advance(199);
  EXPECT_EQ(runSlice(50), 1);
  EXPECT_EQ(*stateField, 0);
  clock.advance(1);
  EXPECT_EQ(runSlice(50), kNoTimedWakeUp);
  EXPECT_EQ(*stateField, kWaitTimedOut);

  call("vorn/threads/Waits", "startBlockingCaller", {0});
  NativeWaitRecord* record = threadtest::waitingRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(runSlice(50), kNoTimedWakeUp);
  std::thread([record] { Vorn_signalWait(record); }).join();
  EXPECT_NE(scheduler().eventPending.load(), 0);
  runSlice(50);
  EXPECT_EQ(*stateField, kWaitSignalled);
  EXPECT_TRUE(takeVmFinished());
}

// A slice with every Java thread asleep returns the ms to the earliest wake-up; without timed
// threads 2147483647; and the VM is finished once no thread is registered.
TEST_P(ThreadsTest, ASliceWithEveryThreadAsleepReturnsTheTimeToTheEarliestWakeUp) {
  wince::FakeClock clock(5000);
  wince::ScopedClock scoped(clock);
  // No thread at all: no wake-up to wait for, and the VM is finished.
  EXPECT_EQ(runSlice(50), kNoTimedWakeUp);
  EXPECT_TRUE(takeVmFinished());
  call("vorn/threads/Sched", "startSleepers", {300, 500});
  EXPECT_EQ(scheduler().registered, 2);
  EXPECT_EQ(runSlice(50), 300);
  clock.advance(300);
  EXPECT_EQ(runSlice(50), 200);
  EXPECT_EQ(scheduler().registered, 1);
  clock.advance(200);
  EXPECT_EQ(runSlice(50), kNoTimedWakeUp);
  EXPECT_EQ(scheduler().registered, 0);
  EXPECT_TRUE(takeVmFinished());
  // Slices are the primordial thread's, and their length is bounded.
  EXPECT_THROW(runSlice(kMaxSliceMs + 1), JavaThrow);
}

// A step whose time ran out before its slice's own end (a slow drain, or the slice timer firing a
// little before the clock reaches the slice's end) brings the primordial thread back while Java
// threads can still run: the slice says so, never that every thread waits with no wake-up, which
// would leave the run loop waiting for ever.
TEST_P(ThreadsTest, AStepWhoseTimeRanOutLeavesRunnableThreadsToTheNextStep) {
  wince::FakeClock clock(5000);
  wince::ScopedClock scoped(clock);
  call("vorn/threads/Sched", "startSleepers", {300, 500});
  beginStep(10);
  // The first sleeper's time comes with the step's end: it can run, but the step is over.
  clock.advance(300);
  const int32_t r = runSlice(50);
  endStep();
  EXPECT_LE(r, 0) << "the first sleeper can run";
  EXPECT_EQ(scheduler().registered, 2);
  // The next slice runs it to its end.
  EXPECT_EQ(runSlice(50), 200);
  EXPECT_EQ(scheduler().registered, 1);
  clock.advance(200);
  EXPECT_EQ(runSlice(50), kNoTimedWakeUp);
  EXPECT_EQ(scheduler().registered, 0);
  EXPECT_TRUE(takeVmFinished());
}

TEST_P(ThreadsTest, AThreadNeverStartedKeepsTheVmFromFinishing) {
  call("vorn/threads/Sched", "tableOf64");
  EXPECT_EQ(runSlice(10), kNoTimedWakeUp);
  EXPECT_FALSE(takeVmFinished());
}

TEST_P(ThreadsTest, TheFirstIdentityHashesAfterStart) {
  resetIdentityHashSeed();
  const int32_t expected[] = {2386093, 4772187, -7232841};
  for (int32_t h : expected) {
    ObjectHeader* o = heap::VornRT_newObject(kernelClasses().object);
    EXPECT_EQ(identityHash(o), h);
    EXPECT_EQ(identityHash(o), h);  // given once
  }
}

// VM start resets the identity-hash generator: two VMs started one after the other, the first
// having given out hashes, give the same first hashes, without the test resetting anything.
TEST(IdentityHashTest, EveryVmStartGivesTheSameFirstHashes) {
  const int32_t expected[] = {2386093, 4772187, -7232841};
  for (int run = 1; run <= 2; ++run) {
    startVm(false);
    for (int32_t h : expected) {
      ObjectHeader* o = heap::VornRT_newObject(kernelClasses().object);
      EXPECT_EQ(identityHash(o), h) << "VM " << run;
    }
    stopVm();
  }
}

// The throw hook runs for every throw: natives' throws by code, the pending exception of a stub
// native, Java's athrow; the preallocated OutOfMemoryError is not traced.
TEST_P(ThreadsTest, TheTraceShowsEveryThrowButThePreallocatedOutOfMemoryError) {
  scheduler().traceExceptions = 1;
  ::testing::internal::CaptureStderr();
  const int32_t result = callInt("vorn/engine/Natives2", "run");
  const std::string out = ::testing::internal::GetCapturedStderr();
  scheduler().traceExceptions = 0;
  EXPECT_EQ(result, 0);
  for (const char* thrown : {"Throwing java.lang.ArrayIndexOutOfBoundsException", "Throwing java.lang.IllegalArgumentException",
                             "Throwing java.lang.IllegalStateException"}) {
    EXPECT_NE(out.find(thrown), std::string::npos) << thrown << "\n" << out;
  }
  EXPECT_EQ(out.find("OutOfMemoryError"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------------------------
// Input queues and native timers.

ObjectHeader* newInputQueue() {
  return pointerFromWord<ObjectHeader>(static_cast<uint32_t>(call("com/vorn/kernel/InputEventQueue", "create")));
}

int32_t available(ObjectHeader* q) {
  const uint32_t args[1] = {wordFromPointer(q)};
  return static_cast<int32_t>(engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "available"), args));
}
int32_t take(ObjectHeader* q) {
  const uint32_t args[1] = {wordFromPointer(q)};
  return static_cast<int32_t>(engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "take"), args));
}

TEST_P(ThreadsTest, The256thInputCodeIsLostAndTheFirst255StayInOrder) {
  ObjectHeader* q = newInputQueue();
  NativeRootScope roots;
  roots.push(&q);
  // Codes posted before a queue is registered are dropped.
  VornVM_postInputEvent(nullptr, 0x13);
  const uint32_t setArgs[1] = {wordFromPointer(q)};
  engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "setDefault"), setArgs);
  EXPECT_EQ(available(q), 0);
  scheduler().eventPending.store(0);
  for (int32_t i = 0; i < 256; ++i) VornVM_postInputEvent(nullptr, (i << 4) | 3);
  // The first post into the empty ring signalled the queue.
  EXPECT_NE(scheduler().eventPending.load(), 0);
  EXPECT_EQ(reinterpret_cast<NativeEvent*>(q)->signalled, 1);
  EXPECT_EQ(available(q), 255);
  for (int32_t i = 0; i < 255; ++i) ASSERT_EQ(take(q), (i << 4) | 3) << i;
  EXPECT_EQ(available(q), 0);
  // Room again after reading.
  VornVM_postInputEvent(nullptr, 0x23);
  EXPECT_EQ(take(q), 0x23);
}

TEST_P(ThreadsTest, CodesOfKindEightGoToTheQueueOfTheirTopBits) {
  ObjectHeader* general = newInputQueue();
  NativeRootScope roots;
  roots.push(&general);
  ObjectHeader* special = newInputQueue();
  roots.push(&special);
  const uint32_t setDefault[1] = {wordFromPointer(general)};
  engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "setDefault"), setDefault);
  const uint32_t setKind[2] = {5, wordFromPointer(special)};
  engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "setForKind"), setKind);
  VornVM_postInputEvent(nullptr, static_cast<int32_t>(0x50000008u));  // kind 8, top bits 5
  VornVM_postInputEvent(nullptr, static_cast<int32_t>(0x60000008u));  // kind 8, no queue: dropped
  VornVM_postInputEvent(nullptr, 0x59);                               // another kind: the default
  EXPECT_EQ(available(special), 1);
  EXPECT_EQ(take(special), static_cast<int32_t>(0x50000008u));
  EXPECT_EQ(available(general), 1);
  EXPECT_EQ(take(general), 0x59);
}

struct TimerLog {
  static inline std::vector<std::pair<int32_t, int32_t>> calls;  // (argument, state)
  static int32_t record(NativeTimer* timer, int32_t argument) {
    calls.emplace_back(argument, timer->record.state);
    return 0;
  }
  static int32_t sleepThenRemove(NativeTimer* timer, int32_t argument) {
    calls.emplace_back(argument, timer->record.state);
    NativeWaitRecord* r = Vorn_currentWaitRecord();
    EXPECT_EQ(r, &timer->record);
    if (r->state == kWaitRunning) {
      Vorn_requestWait(r, 100);
      return 0;
    }
    return 1;
  }
};

TEST_P(ThreadsTest, NativeTimersRunInOrderSleepAndWakeEarly) {
  wince::FakeClock clock(100000);
  wince::ScopedClock scoped(clock);
  TimerLog::calls.clear();
  NativeTimer first{};
  NativeTimer second{};
  EXPECT_EQ(Vorn_nextTimerDelay(), INT32_MAX);
  Vorn_addTimer(&first, &TimerLog::sleepThenRemove, 1);
  Vorn_runTimers();  // state 2: runs at once and asks to sleep 100 ms
  EXPECT_EQ(Vorn_nextTimerDelay(), 100);
  clock.advance(100);
  // A timer added while another is due runs after it in the same step.
  Vorn_addTimer(&second, &TimerLog::record, 2);
  Vorn_runTimers();
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, kWaitRunning}, {1, kWaitTimedOut}, {2, kWaitRunning}};
  EXPECT_EQ(TimerLog::calls, expected);
  // The first removed itself; the second runs at every step until it asks to wait, and a signal of
  // its record from another thread wakes it early.
  Vorn_requestWait(&second.record, 0);
  TimerLog::calls.clear();
  Vorn_runTimers();
  EXPECT_TRUE(TimerLog::calls.empty());
  std::thread([&] { Vorn_signalWait(&second.record); }).join();
  EXPECT_EQ(Vorn_nextTimerDelay(), 0);
  Vorn_runTimers();
  ASSERT_EQ(TimerLog::calls.size(), 1u);
  EXPECT_EQ(TimerLog::calls[0].second, kWaitSignalled);
  EXPECT_EQ(Vorn_waitScratch(&second.record), static_cast<void*>(second.scratch));
  Vorn_removeTimer(&second);
  EXPECT_EQ(Vorn_nextTimerDelay(), INT32_MAX);
}

// The network layer's start, which that layer registers with the kernel: nothing to start without
// one; tried again after a failure; run once after it succeeded, also when the same routine is
// registered again; another registration starts afresh.
struct PortStartLog {
  static inline int calls = 0;
  static inline int32_t answer = 0;
  static int32_t start() {
    ++calls;
    return answer;
  }
};

TEST_P(ThreadsTest, TheRegisteredPortStartRunsUntilItSucceedsAndThenNoMore) {
  PortStartLog::calls = 0;
  Vorn_registerPortStart(nullptr);
  EXPECT_EQ(Vorn_ensurePortStarted(), 0);
  Vorn_registerPortStart(&PortStartLog::start);
  PortStartLog::answer = -7;
  EXPECT_EQ(Vorn_ensurePortStarted(), -7);
  PortStartLog::answer = 0;
  EXPECT_EQ(Vorn_ensurePortStarted(), 0);
  EXPECT_EQ(Vorn_ensurePortStarted(), 0);
  EXPECT_EQ(PortStartLog::calls, 2);
  Vorn_registerPortStart(&PortStartLog::start);
  EXPECT_EQ(Vorn_ensurePortStarted(), 0);
  EXPECT_EQ(PortStartLog::calls, 2);
  Vorn_registerPortStart(nullptr);
  Vorn_registerPortStart(&PortStartLog::start);
  EXPECT_EQ(Vorn_ensurePortStarted(), 0);
  EXPECT_EQ(PortStartLog::calls, 3);
  Vorn_registerPortStart(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Layouts: the C++ views of the kernel's Java classes agree with the image.

uint32_t fieldOffset(const char* className, const char* field) {
  const ClassObject* cls = imageClass(className);
  const uint16_t name = imageNames().fields.lookupCString(field);
  for (const ClassObject* c = cls; c != nullptr; c = c->superclass) {
    for (uint32_t i = 0; i < c->fieldCount; ++i) {
      const FieldRecord& f = c->fields()[i];
      if (f.nameId == name && (f.flags & kFieldStatic) == 0) return f.value;
    }
  }
  ADD_FAILURE() << className << "." << field;
  return 0;
}

TEST(ThreadLayoutTest, KernelClassesHaveTheLayoutsTheKernelReads) {
  struct Row {
    const char* cls;
    const char* field;
    uint32_t offset;
  };
  const Row rows[] = {
      {"com/vorn/kernel/VmThread", "stackTop", offsetof(VmThread, stackTop)},
      {"com/vorn/kernel/VmThread", "stack", offsetof(VmThread, stack)},
      {"com/vorn/kernel/VmThread", "nativeContext", offsetof(VmThread, nativeContext)},
      {"com/vorn/kernel/VmThread", "thread", offsetof(VmThread, thread)},
      {"com/vorn/kernel/VmThread", "priority", offsetof(VmThread, priority)},
      {"com/vorn/kernel/VmThread", "wakeUp", offsetof(VmThread, wakeUp)},
      {"com/vorn/kernel/VmThread", "cpuTime", offsetof(VmThread, cpuTime)},
      {"com/vorn/kernel/VmThread", "schedulingCount", offsetof(VmThread, schedulingCount)},
      {"com/vorn/kernel/VmThread", "tableIndex", offsetof(VmThread, tableIndex)},
      {"com/vorn/kernel/VmThread", "firstOwned", offsetof(VmThread, firstOwned)},
      {"com/vorn/kernel/VmThread", "stamp", offsetof(VmThread, stamp)},
      {"com/vorn/kernel/VmThread", "stubStackPosition", offsetof(VmThread, stubStackPosition)},
      {"com/vorn/kernel/VmThread", "nativeEvent", offsetof(VmThread, nativeEvent)},
      {"com/vorn/kernel/VmThread", "pending", offsetof(VmThread, pending)},
      {"com/vorn/kernel/Monitor", "count", offsetof(Monitor, count)},
      {"com/vorn/kernel/Monitor", "owner", offsetof(Monitor, owner)},
      {"com/vorn/kernel/Monitor", "nextOwned", offsetof(Monitor, nextOwned)},
      {"com/vorn/kernel/NativeEvent", "signalled", offsetof(NativeEvent, signalled)},
      {"com/vorn/kernel/NativeEvent", "monitor", offsetof(NativeEvent, monitor)},
      {"com/vorn/kernel/NativeEvent", "value", offsetof(NativeEvent, value)},
      {"com/vorn/kernel/NativeEvent", "recordState", offsetof(NativeEvent, record)},
      {"com/vorn/kernel/NativeEvent", "scratch", offsetof(NativeEvent, record) + offsetof(NativeWaitRecord, scratch)},
      {"com/vorn/kernel/NativeEvent", "scratchArray", offsetof(NativeEvent, scratchArray)},
      {"com/vorn/kernel/InputEventQueue", "ringAddress", 64},
      {"com/vorn/kernel/InputEventQueue", "readIndex", 72},
      {"com/vorn/kernel/MainTask", "arguments", 20},
      {"com/vorn/kernel/MainTask", "runStateEvent", 36},
      {"com/vorn/kernel/WatchRecord", "record", 12},
      {"java/lang/Thread", "vmThread", offsetof(JavaThread, vmThread)},
      {"java/lang/Thread", "target", offsetof(JavaThread, target)},
  };
  for (const Row& r : rows) EXPECT_EQ(fieldOffset(r.cls, r.field), r.offset) << r.cls << "." << r.field;
  EXPECT_EQ(imageClass("com/vorn/kernel/VmThread")->instanceSize, static_cast<int32_t>(sizeof(VmThread)));
  EXPECT_EQ(imageClass("com/vorn/kernel/Monitor")->instanceSize, 32);
  EXPECT_EQ(imageClass("com/vorn/kernel/NativeEvent")->instanceSize, 60);
  EXPECT_EQ(imageClass("com/vorn/kernel/InputEventQueue")->instanceSize, 76);
}

// ---------------------------------------------------------------------------------------------
// The run glue: VM start and stop through the run step, run states, the exception trace.

struct Notification {
  int32_t phase, done, previous, next, exitStatus;
};

class RunGlueTest : public ::testing::Test {
 protected:
  static inline std::vector<Notification> notes;
  static int32_t callback(int32_t phase, int32_t done, int32_t previous, int32_t next, int32_t exitStatus, int32_t) {
    notes.push_back({phase, done, previous, next, exitStatus});
    return 0;
  }
  void SetUp() override {
    notes.clear();
    setMainEntryClass("vorn/threads/TestMain");
  }
  void TearDown() override {
    VornVM_stop();
    setMainEntryClass("com/vorn/ams/Main");
  }
  // Steps until the VM has stopped after running, at most limit steps.
  static int stepUntilStopped(int limit) {
    for (int i = 0; i < limit; ++i) {
      const int32_t r = Vorn_runStep(50);
      if (!notes.empty() && notes.back().done != 0 && notes.back().next == 0) return i;
      if (r > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(r, 20)));
    }
    return -1;
  }
  // The injected clock of the run-glue tests. It outlives every test: a VM start arms the slice
  // timer, whose thread may still wait on the clock when a test ends.
  static wince::FakeClock& testClock() {
    static auto* clock = new wince::FakeClock(1000);
    return *clock;
  }
  // The same on the injected clock: a step that asks to wait moves the clock on instead.
  static int stepUntilStoppedOn(wince::FakeClock& clock, int limit) {
    for (int i = 0; i < limit; ++i) {
      const int32_t r = Vorn_runStep(50);
      if (!notes.empty() && notes.back().done != 0 && notes.back().next == 0) return i;
      if (r > 0) clock.advance(static_cast<uint64_t>(std::min(r, 50)));
    }
    return -1;
  }
};

TEST_F(RunGlueTest, AStepStartsTheRequestedVmAndItsExitStatusEndsTheRun) {
  const char* args[] = {"exit", "2"};
  Vorn_initRunState(2, args, &RunGlueTest::callback);
  // The current state never takes the value 3.
  EXPECT_EQ(Vorn_setRunState(kRunActive, 0, nullptr), 0);
  ASSERT_GE(stepUntilStopped(200), 0);
  ASSERT_GE(notes.size(), 4u);
  EXPECT_EQ(notes[0].done, 0);
  EXPECT_EQ(notes[0].next, 1);
  EXPECT_EQ(notes[1].done, 1);
  EXPECT_EQ(notes[1].next, 1);
  const Notification& last = notes.back();
  EXPECT_EQ(last.next, 0);
  EXPECT_EQ(last.exitStatus, 2);
  EXPECT_EQ(runState().currentState, 0);
  // State 3 is still requested: the next step starts the VM again, which ends with 2 again (in as
  // many steps as its run takes: a step's slice may end before the program does).
  notes.clear();
  ASSERT_GE(stepUntilStopped(200), 0);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[1].done, 1);
  EXPECT_EQ(notes[1].next, 1);
  EXPECT_EQ(notes[3].exitStatus, 2);
}

TEST_F(RunGlueTest, PausedWhileRunningAndTheRunStateEvent) {
  const char* args[] = {"sleep"};
  Vorn_initRunState(1, args, &RunGlueTest::callback);
  Vorn_setRunState(kRunActive, 0, nullptr);
  Vorn_runStep(50);
  ASSERT_EQ(runState().currentState, 1);
  // While running with no notification pending, a pause request is at once in effect.
  int32_t old = -1;
  EXPECT_EQ(Vorn_setRunState(kRunPaused, 7, &old), 1);
  EXPECT_EQ(old, 0);
  // The main task's run-state event received it.
  NativeEvent* e = runState().runStateEvent;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, kRunPaused);
  EXPECT_EQ(e->signalled, 1);
  EXPECT_EQ(*Vorn_setRunStateEvent(e), kRunPaused);
}

// A caught exception and a stack overflow, each traced once: the overflow's trace waits until its
// handler has it and the reserve stack is free (the preallocated error has no backtrace).
TEST_F(RunGlueTest, ExceptTracePrintsEveryThrownException) {
  struct Case {
    const char* what;
    const char* thrown;
    const char* detail;
  };
  const Case cases[] = {
      {"throw", "Throwing java.lang.IllegalStateException", "java.lang.IllegalStateException: thrown by the test"},
      {"overflow", "Throwing java.lang.StackOverflow", "java.lang.StackOverflow"},
  };
  for (const Case& c : cases) {
    notes.clear();
    const char* args[] = {"-Xexcept", c.what};
    Vorn_initRunState(2, args, &RunGlueTest::callback);
    Vorn_setRunState(kRunActive, 0, nullptr);
    ::testing::internal::CaptureStderr();
    const int steps = stepUntilStopped(200);
    const std::string out = ::testing::internal::GetCapturedStderr();
    ASSERT_GE(steps, 0) << "waited for the run " << c.what << " to end";
    const size_t at = out.find(c.thrown);
    EXPECT_NE(at, std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find(c.thrown, at + 1), std::string::npos) << "traced once: " << c.what << "\n" << out;
    EXPECT_NE(out.find(c.detail), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(notes.back().exitStatus, 0) << c.what;
  }
}

// Records of an ended run (timers, registry entries, the input queue) do not outlive it: they are
// cancelled and dropped when the VM stops, before a new run's heap exists.
TEST_F(RunGlueTest, ARestartDropsTheRecordsOfTheEndedRun) {
  const char* args[] = {"exitLater", "2"};
  Vorn_initRunState(2, args, &RunGlueTest::callback);
  Vorn_setRunState(kRunActive, 0, nullptr);
  Vorn_runStep(50);
  ASSERT_EQ(runState().currentState, 1);
  static int cancelled = 0;
  NativeTimer timer{};
  NativeWaitRecord* r = Vorn_addTimer(&timer, [](NativeTimer*, int32_t) { return 0; }, 0);
  r->setCancel([](NativeWaitRecord*) { ++cancelled; });
  ObjectHeader* q = newInputQueue();
  const uint32_t setArgs[1] = {wordFromPointer(q)};
  engine::callJava(methodOf("com/vorn/kernel/InputEventQueue", "setDefault"), setArgs);
  ASSERT_GE(stepUntilStopped(200), 0);
  EXPECT_EQ(notes.back().exitStatus, 2);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(Vorn_nextTimerDelay(), INT32_MAX);
  // Posting between runs reaches no queue of the old heap.
  VornVM_postInputEvent(nullptr, 0x13);
  // The second run starts clean and ends with 0.
  notes.clear();
  ASSERT_GE(stepUntilStopped(200), 0);
  EXPECT_EQ(notes.back().exitStatus, 0);
}

// What the class library registered for the task is given back when the VM stops, once, also when
// another thread ended the VM while the main entry waited (no Java code of the task runs again).
TEST_F(RunGlueTest, TheTasksRegistrationsAreReleasedWhenTheVmStops) {
  wince::FakeClock& clock = testClock();
  wince::ScopedClock scoped(clock);
  const int32_t before = threadtest::releasedSum();
  const char* args[] = {"register", "3"};
  Vorn_initRunState(2, args, &RunGlueTest::callback);
  Vorn_setRunState(kRunActive, 0, nullptr);
  ASSERT_GE(stepUntilStoppedOn(clock, 50), 0) << "waited for the run to end";
  EXPECT_EQ(notes.back().exitStatus, 3);
  EXPECT_EQ(threadtest::releasedSum() - before, 1 + 100) << "the first and the third, not the unregistered second";
  VornVM_stop();
  EXPECT_EQ(threadtest::releasedSum() - before, 1 + 100) << "released once";
}

// The image's main entry runs at priority 10, and so do the threads it makes.
TEST_F(RunGlueTest, TheMainEntryRunsAtPriorityTen) {
  wince::FakeClock& clock = testClock();
  wince::ScopedClock scoped(clock);
  const char* args[] = {"priority"};
  Vorn_initRunState(1, args, &RunGlueTest::callback);
  Vorn_setRunState(kRunActive, 0, nullptr);
  ASSERT_GE(stepUntilStoppedOn(clock, 50), 0) << "waited for the run to end";
  EXPECT_EQ(notes.back().exitStatus, 10 * 100 + 10);
}

// Native peers that the Java side keeps to the end are finalized when the VM stops, once, also
// when the run ends with a status that asks for a new run.
TEST_F(RunGlueTest, FinalizersOfReachablePeersRunOnceWhenTheVmStops) {
  wince::FakeClock& clock = testClock();
  wince::ScopedClock scoped(clock);
  int32_t* const finalized = vorn_test_peer_finalized + 40;
  std::fill(finalized, finalized + 4, 0);
  // Each run keeps four peers to its end; the run loop begins a run anew after a status of 1.
  struct Run {
    const char* status;
    int32_t exitStatus;
  };
  const Run runs[] = {{"1", 1}, {"0", 0}};
  int32_t expected = 0;
  for (const Run& run : runs) {
    notes.clear();
    const char* args[] = {"peers", run.status};
    Vorn_initRunState(2, args, &RunGlueTest::callback);
    Vorn_setRunState(kRunActive, 0, nullptr);
    ASSERT_GE(stepUntilStoppedOn(clock, 50), 0) << "waited for the run ending with " << run.status;
    EXPECT_EQ(notes.back().exitStatus, run.exitStatus);
    ++expected;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(finalized[i], expected) << "peer " << 40 + i << " after the run ending with " << run.status;
  }
}

// A run step runs Java code for its slice at most, plus one scheduling point, whatever the Java
// code of its drain gave way to: a thread that woke while the VM thread's context waited behind it
// (sleeping 100 ms, then running for seconds busy or calling Thread.yield) does not hold the VM
// thread; the native timers run at every step and a stop request ends the run while the thread
// still runs. Time passes on the injected clock as the Java code runs (1 ms a round, with the
// slice timer's yield every 10 ms).
class RunStepBound : public RunGlueTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunStepBound, AStepRunsJavaForItsSliceAndOneSchedulingPointAtMost) {
  wince::FakeClock& clock = testClock();
  wince::ScopedClock scoped(clock);
  threadtest::setTickClock(&clock);
  UpcallQueue* queue = Vorn_createEventQueue(64, 0);
  ASSERT_NE(queue, nullptr);
  const char* args[] = {"spin", "3000", GetParam()};
  Vorn_initRunState(3, args, &RunGlueTest::callback);
  Vorn_setRunState(kRunActive, 0, nullptr);
  int32_t r = 0;
  for (int i = 0; i < 20 && r <= 0; ++i) r = Vorn_runStep(50);
  ASSERT_GT(r, 0) << "waited for every Java thread to block";
  clock.advance(100);
  const uint64_t spinStart = clock.monotonicMs();
  // The running thread is due; the drain's dispatcher gives way at its first poll.
  ASSERT_EQ(Vorn_postSimpleEvent(queue, -1, 999, 0), 1);
  VornVM_requestYield();
  static int timerRuns;
  timerRuns = 0;
  NativeTimer timer{};
  Vorn_addTimer(&timer, [](NativeTimer*, int32_t) { return ++timerRuns, 0; }, 0);
  constexpr uint64_t kStepBoundMs = 50 + 10;
  for (int step = 1; step <= 3; ++step) {
    const uint64_t before = clock.monotonicMs();
    Vorn_runStep(50);
    EXPECT_LE(clock.monotonicMs() - before, kStepBoundMs) << "step " << step;
    EXPECT_EQ(timerRuns, step);
  }
  Vorn_setRunState(kRunStop, 0, nullptr);
  for (int step = 0; step < 20 && runState().currentState != 0; ++step) {
    const uint64_t before = clock.monotonicMs();
    Vorn_runStep(50);
    EXPECT_LE(clock.monotonicMs() - before, kStepBoundMs) << "step " << step << " after the stop request";
  }
  EXPECT_EQ(runState().currentState, 0) << "waited for the VM to stop";
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().exitStatus, 7);
  EXPECT_LT(clock.monotonicMs() - spinStart, 3000u) << "the thread was still running";
  Vorn_removeTimer(&timer);
  Vorn_destroyEventQueue(queue);
  threadtest::setTickClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(RunGlue, RunStepBound, ::testing::Values("busy", "yield"));

}  // namespace
}  // namespace vorn
