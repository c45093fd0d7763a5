// Threads and the scheduler.
//
// Java threads are not host threads: every Java thread runs on the VM thread, on a stack of its own
// (a locked byte[] on the Java heap), and the kernel switches between them at scheduling points.
// The scheduler is strictly priority-driven (1 to 10, first come first served among equals) with
// rotation among equals after 10 scheduling points of the running thread, a timer queue of timed
// waits, and native events delivered at scheduling points. The VM thread's own context is a further
// thread, the primordial thread, with priority 0: the run loop's slices start and end in it.
//
// A scheduling point only decides: the routines below update the queues and the current thread and
// return; the execution engine, when control comes back to it, sees that the current thread is no
// longer the one whose registers it holds and switches (kernel/engine.h). So a routine that blocks
// the current thread must return to the engine at once, and what the thread does when it runs again
// is written in Java after the native call that blocked (com.vorn.kernel.Scheduler, Monitor).
//
// Everything here runs on the VM thread, except the words other threads set through
// VornVM_requestYield and VornVM_signalNativeEvent (single atomic stores).
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/native_call_state.h"
#include "kernel/native_wait.h"
#include "kernel/object_model.h"

namespace vorn {

struct Monitor;

enum ThreadState : int32_t {
  kThreadNew = 0,
  kThreadStarted = 1,   // runnable, never ran
  kThreadBlocked = 2,   // monitor entry, wait, sleep, join
  kThreadRunning = 3,   // the current thread
  kThreadEnded = 4,
  kThreadRunnable = 5,  // gave way
};

inline constexpr int32_t kMinPriority = 1;
inline constexpr int32_t kNormPriority = 5;
inline constexpr int32_t kMaxPriority = 10;
inline constexpr int32_t kPrimordialPriority = 0;
inline constexpr int32_t kFrontPriority = 11;  // moves the primordial thread to the front
inline constexpr uint8_t kRotationPoints = 10;
inline constexpr int64_t kNoWakeUp = INT64_MAX;
// The longest slice VornVM_runSlice accepts, in ms (its microseconds fit in 31 bits).
inline constexpr int32_t kMaxSliceMs = 2147483;
inline constexpr int32_t kNoTimedWakeUp = INT32_MAX;

// com/vorn/kernel/VmThread (fields in the order of the Java class).
struct VmThread {
  ObjectHeader header;          // 0x00
  uint32_t stackTop;            // 0x0c: just above the stack's last byte
  uint32_t stackMark;           // 0x10
  uint32_t savedStackPointer;   // 0x14: the ten-word switch context (kernel/engine.h)
  uint32_t stackMark2;          // 0x18
  uint32_t stackBase;           // 0x1c: elements + 552
  Ref<ArrayObject> stack;       // 0x20
  uint32_t nativeContext;       // 0x24: the thread's NativeContext record (0: the primordial's)
  ObjectRef thread;             // 0x28: java/lang/Thread
  ObjectRef target;             // 0x2c
  Ref<Monitor> ownMonitor;      // 0x30
  Ref<StringObject> name;       // 0x34
  int32_t basePriority;         // 0x38
  int32_t priority;             // 0x3c: effective
  int32_t priorityCopy;         // 0x40
  int32_t serial;               // 0x44
  int32_t state;                // 0x48
  int32_t reserved;             // 0x4c
  int64_t wakeUp;               // 0x50: microseconds
  int64_t cpuTime;              // 0x58: microseconds
  uint8_t inRunQueue;           // 0x60
  uint8_t inTimerQueue;         // 0x61
  uint8_t interrupted;          // 0x62
  uint8_t interruptible;        // 0x63
  uint8_t inherited;            // 0x64
  uint8_t schedulingCount;      // 0x65
  int32_t tableIndex;           // 0x68
  Ref<VmThread> parent;         // 0x6c
  Ref<VmThread> timerNext;      // 0x70
  Ref<VmThread> timerPrevious;  // 0x74
  Ref<VmThread> runNext;        // 0x78
  Ref<VmThread> runPrevious;    // 0x7c
  Ref<VmThread> nextWaiting;    // 0x80: next in a monitor's wait set
  Ref<VmThread> nextEntering;   // 0x84: next in a monitor's entry queue
  Ref<Monitor> enteringMonitor; // 0x88
  Ref<Monitor> waitingMonitor;  // 0x8c
  Ref<Monitor> firstOwned;      // 0x90
  int32_t contextWord;          // 0x94
  int8_t stamp;                 // 0x98
  int32_t stubStackPosition;    // 0x9c
  Ref<NativeEvent> nativeEvent; // 0xa0
  ObjectRef pending;            // 0xa4: a reference the switched-out thread gets back when it runs

  bool alive() const {
    return state == kThreadStarted || state == kThreadBlocked || state == kThreadRunning ||
           state == kThreadRunnable;
  }
};
static_assert(offsetof(VmThread, stack) == 0x20);
static_assert(offsetof(VmThread, thread) == 0x28);
static_assert(offsetof(VmThread, basePriority) == 0x38);
static_assert(offsetof(VmThread, state) == 0x48);
static_assert(offsetof(VmThread, wakeUp) == 0x50);
static_assert(offsetof(VmThread, inRunQueue) == 0x60);
static_assert(offsetof(VmThread, tableIndex) == 0x68);
static_assert(offsetof(VmThread, firstOwned) == 0x90);
static_assert(offsetof(VmThread, stamp) == 0x98);
static_assert(offsetof(VmThread, nativeEvent) == 0xa0);
static_assert(sizeof(VmThread) == 0xa8);

// java/lang/Thread: its VmThread, then its target.
struct JavaThread {
  ObjectHeader header;
  Ref<VmThread> vmThread;
  ObjectRef target;
};

// The scheduler's statics.
struct SchedulerState {
  VmThread* queueHead = nullptr;   // runNext: first runnable thread; timerNext: first timed thread
  VmThread* current = nullptr;     // chosen by the last scheduling point
  VmThread* running = nullptr;     // whose registers the engine holds (current once it switched)
  VmThread* primordial = nullptr;
  ArrayObject* threadTable = nullptr;  // VmThread[64]
  int32_t lowestFree = 0;
  int32_t serialCounter = 0;
  int32_t registered = 0;
  int64_t lastSwitch = 0;
  int64_t now = 0;
  // The end of the running run step's slice (microseconds; 0 outside a step): once it has passed,
  // the primordial thread goes first at every scheduling point, whatever Java code the step runs.
  int64_t stepDeadline = 0;
  uint32_t yieldCount = 0;
  uint32_t switchCount = 0;
  std::atomic<uint8_t> eventPending{0};
  NativeEvent* waitedEvents = nullptr;  // events with a waiting thread
  uint8_t handBack = 0;
  uint8_t vmFinished = 0;
  int8_t startEndCounter = 0;
  uint8_t traceExceptions = 0;
  // The VM is stopping: only the primordial thread runs (the finalizers of the collector's stop).
  bool stopping = false;
  // The threads of a destroyed MIDlet: those whose serial lies in (retiredAfter, retiredUpTo] run
  // no more (0 and 0: none).
  int32_t retiredAfter = 0;
  int32_t retiredUpTo = 0;
  NativeContext* primordialContext = nullptr;
  NativeContext* zombieContext = nullptr;  // of an ended thread, released after the switch
  ClassObject* vmThreadClass = nullptr;
  ClassObject* threadClass = nullptr;
  const MethodCode* threadEntry = nullptr;
  bool started = false;
};

// The scheduler's statics (one per process; the engine reads the running thread at every monitor
// operation, so the accessor is inline).
extern SchedulerState g_scheduler;
inline SchedulerState& scheduler() { return g_scheduler; }

// VM start and stop of the scheduler: the primordial thread from the running context (with the
// engine's stack), the queue head, the thread table; stop releases every thread's records.
void threadsStart();
void threadsStop();
bool threadsStarted();

// Thread operations (names of the scheduler).
VmThread* VornRT_currentThread();
ObjectHeader* currentJavaThread();
VmThread* threadOf(ObjectHeader* javaThread);
bool isCurrent(const VmThread* thread);
VmThread* primordialThread();
// Makes a VmThread for the Thread (its target, its name or null) and registers it.
VmThread* newThread(ObjectHeader* javaThread, ObjectHeader* target, StringObject* name);
void registerThread(VmThread* thread);
void unregisterThread(VmThread* thread);
void startThread(VmThread* thread, bool giveWay);
void endThread(VmThread* thread);
void setPriority(VmThread* thread, int32_t priority);
int32_t activeCount();
void sleepMicros(int64_t micros);
void interruptThread(VmThread* thread);
bool testAndClearInterrupted();
void yieldThread();
void blockCurrent();
void reschedule();
void setWakeUp(VmThread* thread, int64_t micros);
void setEffectivePriority(VmThread* thread, int32_t priority);
void wakeAll(Monitor* monitor);
// The first thread of the monitor's wait set leaves it and the timer queue and becomes runnable,
// without the caller owning the monitor (the collector's wake of a watch record's waiter).
void wakeFirst(Monitor* monitor);
int32_t contextWord();
// Leaves the timer queue (when in it).
void leaveTimerQueue(VmThread* thread);
// Enters the run queue behind its equals (when not in it); a blocked thread becomes runnable.
void makeRunnable(VmThread* thread);

// The scheduling point: timers, native events, rotation, the primordial thread to the front, and
// the first runnable thread that the engine can resume becomes current.
void schedulePoint();

// The body of VornVM_runSlice, in the primordial thread: -4 handed back, -1 time used up (or a Java
// thread can still run), else the ms to the earliest timed wake-up (2147483647 with none).
int32_t runSlice(int32_t ms);
// Ends the running slice at once: the primordial thread runs next.
void handBack();

// The run step's time. Java code that the step runs before its slice (the dispatcher of its drain,
// on the primordial thread) counts against the slice: from beginStep on, a thread it gives way to
// runs until the step's ms have passed and one scheduling point more at most. endStep ends that.
void beginStep(int32_t ms);
void endStep();
// What is left of the step's ms (0 when used up); ms itself outside a step.
int32_t stepMsLeft(int32_t ms);
bool stepTimeUsedUp();
// The slice of a step whose time the Java code before it used up: no Java runs; the result as
// runSlice's (-4 handed back, else -1).
int32_t sliceSpent();
// VM stop: the Java threads of the run never run again; from now on the scheduler runs the
// primordial thread alone, and a block that only another thread could end throws java/lang/Error.
void retireJavaThreads();
// The serial number of the newest thread made so far: threads made later have higher ones.
int32_t newestThreadSerial();
// The threads made after the one with serial number `after` (up to the newest) never run again,
// except while they own a monitor: they run until they have left every one, so that no other
// thread waits for ever to enter it. When the current thread is one of them it stops here.
void retireThreadsMadeAfter(int32_t after);

// Takes and clears the VM-finished flag.
bool takeVmFinished();
void setVmFinished();

// The scheduler's list of NativeEvents with a waiting thread.
void listWaitedEvent(NativeEvent* event);
void unlistWaitedEvent(NativeEvent* event);

// The words other threads set.
void VornVM_requestYield();
void signalEventPending();

// The native-call context of a thread.
NativeContext* contextOf(const VmThread* thread);
// Frees the native-call context of the thread that ended before the last switch.
void releaseZombieContext();
// Forgets a scheduling decision that the engine cannot apply where it stands: the running thread
// stays current until the next scheduling point.
void cancelPendingSwitch();

// The NativeEvent of the thread, made on first use as a locked object (null when memory is
// exhausted).
NativeEvent* nativeEventOf(VmThread* thread);

// Every thread of the table with the visitor (ended threads are not in the table).
template <class Fn>
void forEachRegisteredThread(Fn&& fn);

}  // namespace vorn

// The poll of compiled code: the yield of the time slice.
void VornRT_yieldRequested();

namespace vorn {

template <class Fn>
void forEachRegisteredThread(Fn&& fn) {
  ArrayObject* table = scheduler().threadTable;
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->length; ++i) {
    auto* t = reinterpret_cast<VmThread*>(table->elements<ObjectRef>()[i].get());
    if (t != nullptr) fn(t);
  }
}

}  // namespace vorn
