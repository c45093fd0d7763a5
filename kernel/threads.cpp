// The scheduler: the thread table, the run and timer queues, the scheduling point, slices, thread
// stacks, and the natives of com/vorn/kernel/Scheduler behind java/lang/Thread.
#include "kernel/threads.h"

#include <array>
#include <cstdio>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/image_format.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/library_natives.h"
#include "kernel/low_memory.h"
#include "kernel/monitors.h"
#include "kernel/run_glue.h"
#include "kernel/vorn_assert.h"
#include "port/vorn_os_timer.h"

namespace vorn {

// The one scheduler instance. Its object pointers are registered as heap roots by threadsStart and
// removed again by threadsStop.
SchedulerState g_scheduler;

namespace {

int64_t clockMicros() { return OPL_os_currentTimeMicros(); }

// Falls back to kernelClasses().error when the class is not found in the image.
[[noreturn]] void throwNamedKernelClass(const char* slashName) {
  ClassObject* cls = findClassBySlashName(slashName);
  throwNew(cls != nullptr ? cls : kernelClasses().error, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The run queue (by effective priority, highest first; a thread joins behind its equals) and the
// timer queue (unordered, new threads at the front). Both are doubly linked from the queue head.

void runQueueInsert(VmThread* t) {
  VmThread* previous = g_scheduler.queueHead;
  // The walk passes every thread whose priority is at least the new one's. Inserting priority 5
  // into 7, 5, 5, 3 puts it after the second 5 and before the 3.
  for (VmThread* n = previous->runNext; n != nullptr && n->priority >= t->priority; n = n->runNext) previous = n;
  VmThread* following = previous->runNext;
  t->runNext = following;
  t->runPrevious = previous;
  if (following != nullptr) following->runPrevious = t;
  previous->runNext = t;
  t->inRunQueue = 1;
}

// Unlinks a thread from one of the two doubly linked queues (its previous is the head or a thread).
template <Ref<VmThread> VmThread::*kNext, Ref<VmThread> VmThread::*kPrevious, uint8_t VmThread::*kIn>
void unlinkFromQueue(VmThread* t) {
  // A thread in neither queue is left as it is, so unlinking twice is harmless.
  if (t->*kIn == 0) return;
  // Previous is never null: the first thread's previous is the queue head, itself a VmThread.
  VmThread* previous = t->*kPrevious;
  VmThread* following = t->*kNext;
  previous->*kNext = following;
  if (following != nullptr) following->*kPrevious = previous;
  t->*kNext = nullptr;
  t->*kPrevious = nullptr;
  t->*kIn = 0;
}

void runQueueRemove(VmThread* t) {
  unlinkFromQueue<&VmThread::runNext, &VmThread::runPrevious, &VmThread::inRunQueue>(t);
}

void requeue(VmThread* t) {
  runQueueRemove(t);
  runQueueInsert(t);
}

void timerQueueInsert(VmThread* t) {
  // The queue head is a VmThread object used only as the sentinel of both lists.
  VmThread* head = g_scheduler.queueHead;
  VmThread* first = head->timerNext;
  t->timerNext = first;
  t->timerPrevious = head;
  if (first != nullptr) first->timerPrevious = t;
  head->timerNext = t;
  t->inTimerQueue = 1;
}

// ---------------------------------------------------------------------------------------------
// Stacks and records.

VmThread* newVmThreadObject() {
  // Locked: the scheduler and the engine keep VmThread pointers across allocations.
  heap::lockNextAllocation();
  // tableIndex -1 marks a thread absent from the thread table; unregisterThread returns on it.
  auto* t = reinterpret_cast<VmThread*>(heap::VornRT_newObject(g_scheduler.vmThreadClass));
  t->tableIndex = -1;
  return t;
}

// A new thread's stack (a locked byte[] of 22000 bytes), its native-call context and the first
// switch context, which starts the thread at its entry.
void prepareStack(VmThread* t) {
  // t stays a root because the array allocation may move it.
  NativeRootScope roots;
  roots.push(&t);
  heap::lockNextAllocation();
  ArrayObject* stack = heap::tryNewArray(static_cast<int32_t>(vorn_image.threadStackSize), kernelClasses().byteArray);
  // raiseJava here leaves t->stack unset, so the thread stays without a stack.
  if (stack == nullptr) raiseJava(heap::state().outOfMemoryError);
  t->stack = stack;
  auto* context = lowNew<NativeContext>();
  if (context == nullptr || !Vorn_contextInit(context, kContextBytes)) {
    lowDelete(context);
    // The stack is dropped again, so a failed start leaves no stack behind.
    t->stack = nullptr;
    raiseJava(heap::state().outOfMemoryError);
  }
  uint8_t* elements = stack->elements<uint8_t>();
  t->nativeContext = wordFromPointer(context);
  t->stackTop = wordFromPointer(elements + stack->length);
  // The lowest engine::kReservedStackBytes of the array stay below stackBase; both marks start at
  // the top, as on an empty stack.
  t->stackBase = wordFromPointer(elements + engine::kReservedStackBytes);
  t->stackMark = t->stackTop;
  t->stackMark2 = t->stackTop;
  engine::prepareFirstContext(t);
}

void releaseContext(VmThread* t) {
  // The primordial thread runs on the VM's own context, saved in primordialContext, which this
  // file never allocates and so never frees.
  if (t == g_scheduler.primordial || t->nativeContext == 0) return;
  auto* context = pointerFromWord<NativeContext>(t->nativeContext);
  t->nativeContext = 0;
  Vorn_contextRelease(context);
  lowDelete(context);
}

// Nothing the engine can resume is runnable: wait for the earliest timed wake-up, a native timer
// or a wake-up from another thread (an event signalled, input posted), running the native timers
// meanwhile. Only a nested engine loop whose own thread waits gets here.
void idle(int64_t now) {
  // At VM stop nothing but the primordial thread runs: a block that only another thread could end
  // would last for ever.
  if (g_scheduler.stopping && g_scheduler.primordial->inTimerQueue == 0) throwNew(kernelClasses().error, nullptr);
  // Scans the whole timer queue, because that queue is unordered.
  int64_t earliest = kNoWakeUp;
  for (VmThread* t = g_scheduler.queueHead->timerNext; t != nullptr; t = t->timerNext) {
    if (t->wakeUp < earliest) earliest = t->wakeUp;
  }
  // Rounds up so the wait does not end before the wake-up is due: 1500 µs left gives (1500 + 999)
  // / 1000 = 2 ms. The wait never exceeds 50 ms, and zero or less does not wait.
  int64_t ms = earliest == kNoWakeUp ? 50 : (earliest - now + 999) / 1000;
  const int32_t timers = Vorn_nextTimerDelay();
  if (timers < ms) ms = timers;
  if (ms > 50) ms = 50;
  if (ms > 0) OPL_os_waitWakeup(static_cast<uint32_t>(ms));
  Vorn_runTimers();
}

// Step 3 of the scheduling point: signalled events with a waiting thread wake it.
void deliverEvents() {
  // exchange clears the flag before the scan, so a signal that arrives during the scan sets it
  // again for the next point.
  if (g_scheduler.eventPending.exchange(0) == 0) return;
  for (NativeEvent* e = g_scheduler.waitedEvents; e != nullptr;) {
    NativeEvent* next = e->nextWaited;
    if (std::atomic_ref<uint8_t>(e->signalled).load() != 0) {
      Monitor* m = e->monitor;
      if (m != nullptr && monitorHasWaiters(m)) {
        wakeAll(m);
        unlistWaitedEvent(e);
      } else {
        // A signalled event with no waiter keeps the flag set, so a later scheduling point looks
        // at it again.
        g_scheduler.eventPending.store(1);
      }
    }
    e = next;
  }
}

// The scheduler's statics that hold Java objects: roots of the heap.
std::array<ObjectHeader**, 6> schedulerRoots() {
  SchedulerState& s = g_scheduler;
  // Six pointers, registered and removed in the same order by threadsStart and threadsStop.
  return {reinterpret_cast<ObjectHeader**>(&s.queueHead), reinterpret_cast<ObjectHeader**>(&s.current),
          reinterpret_cast<ObjectHeader**>(&s.running),   reinterpret_cast<ObjectHeader**>(&s.primordial),
          reinterpret_cast<ObjectHeader**>(&s.threadTable), reinterpret_cast<ObjectHeader**>(&s.waitedEvents)};
}

}  // namespace


bool threadsStarted() { return g_scheduler.started; }

// ---------------------------------------------------------------------------------------------
// Start and stop.

void threadsStart() {
  SchedulerState& s = g_scheduler;
  VORN_ASSERT(!s.started);
  s.vmThreadClass = findClassBySlashName("com/vorn/kernel/VmThread");
  s.threadClass = findClassBySlashName("java/lang/Thread");
  const ClassObject* schedulerClass = findClassBySlashName("com/vorn/kernel/Scheduler");
  // Returns with started still false, so VornRT_yieldRequested never reaches schedulePoint.
  if (s.vmThreadClass == nullptr || s.threadClass == nullptr || schedulerClass == nullptr) return;
  const uint16_t entryName = imageNames().methods.lookupCString("threadEntry");
  for (uint32_t i = 0; i < schedulerClass->methodCount; ++i) {
    // Compares name ids, not strings; when several methods share the name, the last one wins.
    if (schedulerClass->methods()[i].nameId == entryName) s.threadEntry = schedulerClass->methods()[i].code;
  }
  VORN_ASSERT(s.threadEntry != nullptr);
  for (ObjectHeader** root : schedulerRoots()) {
    // The roots are registered before the first VmThread is allocated, so every scheduler object
    // made below is reachable from them.
    heap::addKernelRoot(root);
  }
  monitorsStart();
  inputQueuesStart();
  throwHook = &throwHookOfScheduler;
  // Natives rely on it to make the thread's event before they first wait (it may allocate).
  Vorn_currentNativeEventHook = []() -> void* { return currentNativeEventOrMake(); };
  Vorn_currentMainTaskHook = &currentMainTask;

  // createPrimordialThread: the running context, on the engine's stack.
  engine::EngineState& e = engine::state();
  // The primordial thread gets no stack of its own: it uses the engine's stack and the context
  // that is running now.
  VmThread* p = newVmThreadObject();
  s.primordial = p;
  s.current = p;
  s.running = p;
  p->stack = e.stack.array;
  p->stackTop = wordFromPointer(e.stack.top);
  p->stackBase = wordFromPointer(e.stack.base);
  p->stackMark = p->stackTop;
  p->stackMark2 = p->stackTop;
  p->state = kThreadRunning;
  p->ownMonitor = newMonitor();
  s.primordialContext = Vorn_currentContext();

  // initScheduler: the queue head, the primordial thread's Thread, the thread table.
  s.queueHead = newVmThreadObject();
  // A null result from allocateRaw becomes OutOfMemoryError.
  auto* thread = reinterpret_cast<JavaThread*>(heap::allocateRaw(s.threadClass));
  if (thread == nullptr) raiseJava(heap::state().outOfMemoryError);
  thread->vmThread = p;
  p->thread = &thread->header;
  p->target = &thread->header;
  // Serial 0 is the primordial thread's alone: registerThread increments the counter first, so
  // registered threads start at 1.
  p->serial = 0;
  p->basePriority = p->priority = p->priorityCopy = kPrimordialPriority;
  // The primordial thread is never put in this table, so registered counts only the threads made
  // by newThread.
  s.threadTable = heap::VornRT_newArray(static_cast<int32_t>(vorn_image.threadTableLength), kernelClasses().objectArray);
  runQueueInsert(p);
  s.lastSwitch = clockMicros();
  s.now = s.lastSwitch;
  s.started = true;
}

void threadsStop() {
  SchedulerState& s = g_scheduler;
  if (!s.started) return;
  // The zombie context goes first, because its thread is no longer registered and the loop below
  // would not reach it.
  if (s.zombieContext != nullptr) releaseZombieContext();
  forEachRegisteredThread([](VmThread* t) { releaseContext(t); });
  for (ObjectHeader** root : schedulerRoots()) {
    heap::removeKernelRoot(root);
  }
  monitorsStop();
  inputQueuesStop();
  throwHook = nullptr;
  Vorn_currentNativeEventHook = nullptr;
  Vorn_currentMainTaskHook = nullptr;
  s.queueHead = nullptr;
  s.current = nullptr;
  s.running = nullptr;
  s.primordial = nullptr;
  s.threadTable = nullptr;
  // Every field returns to its initial value, so a later threadsStart begins from scratch.
  s.lowestFree = 0;
  s.serialCounter = 0;
  s.registered = 0;
  s.yieldCount = 0;
  s.switchCount = 0;
  s.eventPending.store(0);
  s.waitedEvents = nullptr;
  s.handBack = 0;
  s.vmFinished = 0;
  s.startEndCounter = 0;
  s.traceExceptions = 0;
  s.stopping = false;
  s.retiredAfter = 0;
  s.retiredUpTo = 0;
  s.stepDeadline = 0;
  s.primordialContext = nullptr;
  s.threadEntry = nullptr;
  s.started = false;
}

// ---------------------------------------------------------------------------------------------
// Thread operations.

VmThread* VornRT_currentThread() { return g_scheduler.running; }

ObjectHeader* currentJavaThread() { return g_scheduler.running != nullptr ? g_scheduler.running->thread.get() : nullptr; }

VmThread* threadOf(ObjectHeader* javaThread) {
  // A null Thread raises NullPointerException before its vmThread field is read.
  if (javaThread == nullptr) VornRT_throwNullPointer();
  VmThread* t = reinterpret_cast<JavaThread*>(javaThread)->vmThread;
  // A Thread whose construction failed has no VmThread.
  if (t == nullptr) throwNamedKernelClass("java/lang/IllegalThreadStateException");
  return t;
}

bool isCurrent(const VmThread* thread) { return thread == g_scheduler.running; }

VmThread* primordialThread() { return g_scheduler.primordial; }

NativeContext* contextOf(const VmThread* thread) {
  // The primordial thread's nativeContext word is never set, so its saved context is used instead.
  return thread == g_scheduler.primordial ? g_scheduler.primordialContext : pointerFromWord<NativeContext>(thread->nativeContext);
}

void releaseZombieContext() {
  NativeContext* z = g_scheduler.zombieContext;
  g_scheduler.zombieContext = nullptr;
  Vorn_contextRelease(z);
  lowDelete(z);
}

void cancelPendingSwitch() {
  // Drops a choice made by schedulePoint that the engine has not yet switched to.
  g_scheduler.current = g_scheduler.running;
  g_scheduler.running->state = kThreadRunning;
}

void registerThread(VmThread* thread) {
  SchedulerState& s = g_scheduler;
  ArrayObject* table = s.threadTable;
  // A full table raises Error before any counter changes.
  if (s.lowestFree >= table->length) throwNew(kernelClasses().error, nullptr);
  ++s.serialCounter;
  ++s.registered;
  thread->serial = s.serialCounter;
  thread->tableIndex = s.lowestFree;
  ObjectRef* slots = table->elements<ObjectRef>();
  // The next free slot is then searched for from here. With slots 0–2 and 4 taken and lowestFree
  // 3, the thread takes slot 3 and lowestFree moves on to 5.
  slots[s.lowestFree] = &thread->header;
  while (s.lowestFree < table->length && slots[s.lowestFree] != nullptr) ++s.lowestFree;
}

void unregisterThread(VmThread* thread) {
  SchedulerState& s = g_scheduler;
  const int32_t index = thread->tableIndex;
  if (index < 0) return;
  s.threadTable->elements<ObjectRef>()[index] = nullptr;
  // A freed slot below lowestFree becomes the next one given out.
  if (index < s.lowestFree) s.lowestFree = index;
  thread->tableIndex = -1;
  --s.registered;
}

VmThread* newThread(ObjectHeader* javaThread, ObjectHeader* target, StringObject* name) {
  SchedulerState& s = g_scheduler;
  // The arguments and t stay roots because newVmThreadObject and newMonitor may allocate.
  NativeRootScope roots;
  roots.push(&javaThread);
  roots.push(&target);
  roots.push(&name);
  VmThread* creator = s.running;
  // The new thread inherits the creator's priority when that priority is within the Java range,
  // and otherwise gets kNormPriority.
  const int32_t p = creator->priority >= kMinPriority && creator->priority <= kMaxPriority ? creator->priority
                                                                                            : kNormPriority;
  VmThread* t = newVmThreadObject();
  roots.push(&t);
  t->thread = javaThread;
  // Without a target, the Thread object itself is the target.
  t->target = target != nullptr ? target : javaThread;
  Monitor* own = newMonitor();
  t->ownMonitor = own;
  t->contextWord = creator->contextWord;
  t->inherited = creator->inherited;
  t->parent = creator;
  t->basePriority = t->priority = t->priorityCopy = p;
  t->state = kThreadNew;
  // registerThread raises Error when the table is full; the Java Thread then keeps a null
  // vmThread, which threadOf reports as IllegalThreadStateException.
  registerThread(t);
  if (name != nullptr) t->name = name;
  reinterpret_cast<JavaThread*>(javaThread)->vmThread = t;
  return t;
}

void startThread(VmThread* thread, bool giveWay) {
  // Only a thread in state kThreadNew can start, so starting it a second time throws.
  if (thread->state != kThreadNew) throwNamedKernelClass("java/lang/IllegalThreadStateException");
  prepareStack(thread);
  thread->state = kThreadStarted;
  // Starts and ends share one counter, so each change of life gets a stamp that no other change
  // has.
  thread->stamp = ++g_scheduler.startEndCounter;
  runQueueInsert(thread);
  if (giveWay) reschedule();
}

void endThread(VmThread* thread) {
  SchedulerState& s = g_scheduler;
  // Wakes every thread waiting on the ending thread's own monitor.
  if (Monitor* own = thread->ownMonitor) wakeAll(own);
  thread->stack = nullptr;
  thread->state = kThreadEnded;
  runQueueRemove(thread);
  leaveTimerQueue(thread);
  unregisterThread(thread);
  thread->stamp = ++s.startEndCounter;
  // The running thread cannot free the context it is still executing on.
  if (thread == s.running) {
    // It runs on its context until the engine switches away; then the context goes.
    s.zombieContext = contextOf(thread);
    thread->nativeContext = 0;
    reschedule();
  } else {
    releaseContext(thread);
  }
}

void setPriority(VmThread* thread, int32_t priority) {
  if (priority < kMinPriority || priority > kMaxPriority) throwNew(kernelClasses().illegalArgumentException, nullptr);
  // An unchanged base priority returns without resorting, even when the effective priority differs
  // from it.
  if (priority == thread->basePriority) return;
  // Sets the base priority, the effective priority and priorityCopy together.
  thread->basePriority = thread->priority = thread->priorityCopy = priority;
  if (thread->inRunQueue) requeue(thread);
  reschedule();
}

int32_t activeCount() {
  int32_t n = 0;
  // Counts only registered threads, so the primordial thread is never counted.
  forEachRegisteredThread([&](VmThread* t) { n += t->alive() ? 1 : 0; });
  return n;
}

void setWakeUp(VmThread* thread, int64_t micros) {
  const int64_t now = clockMicros();
  int64_t at;
  // A sum that overflows or is negative becomes kNoWakeUp, a wake-up that is never reached.
  if (__builtin_add_overflow(now, micros, &at) || at < 0) at = kNoWakeUp;
  thread->wakeUp = at;
  // A thread already in the timer queue keeps its place and gets only the new time.
  if (thread->inTimerQueue == 0) timerQueueInsert(thread);
}

void leaveTimerQueue(VmThread* thread) {
  unlinkFromQueue<&VmThread::timerNext, &VmThread::timerPrevious, &VmThread::inTimerQueue>(thread);
}

void makeRunnable(VmThread* thread) {
  if (thread->inRunQueue != 0) return;
  // Only a blocked thread changes state: a started thread stays kThreadStarted when it enters the
  // run queue.
  if (thread->state == kThreadBlocked) thread->state = kThreadRunnable;
  runQueueInsert(thread);
}

void sleepMicros(int64_t micros) {
  VmThread* t = g_scheduler.running;
  // A pending interrupt returns at once and leaves the flag set for the caller to test and clear.
  if (t->interrupted != 0) return;
  // Marks the sleep as one that interruptThread may end early.
  t->interruptible = 1;
  setWakeUp(t, micros);
  blockCurrent();
}

void interruptThread(VmThread* thread) {
  thread->interrupted = 1;
  // The flag is always set, but a thread is pulled from its queues only while it is blocked in an
  // interruptible wait.
  if (thread->state != kThreadBlocked || thread->interruptible == 0) return;
  if (Monitor* m = thread->waitingMonitor) leaveWaitSet(m, thread);
  if (Monitor* m = thread->enteringMonitor) leaveEntryQueue(m, thread);
  leaveTimerQueue(thread);
  makeRunnable(thread);
}

bool testAndClearInterrupted() {
  VmThread* t = g_scheduler.running;
  // Clears interruptible as well, so any interruptible wait is over once the flag has been read.
  t->interruptible = 0;
  const bool was = t->interrupted != 0;
  t->interrupted = 0;
  return was;
}

void yieldThread() {
  VmThread* t = g_scheduler.running;
  // Requeueing puts the thread behind its equals, letting them run first.
  if (t->inRunQueue) requeue(t);
  schedulePoint();
}

void blockCurrent() {
  VmThread* t = g_scheduler.running;
  // Only the run queue is left: a wake-up set beforehand keeps the thread in the timer queue.
  runQueueRemove(t);
  t->state = kThreadBlocked;
  schedulePoint();
}

void reschedule() {
  VmThread* t = g_scheduler.running;
  // State kThreadRunning becomes kThreadRunnable, so that step 6 can set it back when the same
  // thread is chosen again.
  if (t->state == kThreadRunning) t->state = kThreadRunnable;
  schedulePoint();
}

void setEffectivePriority(VmThread* thread, int32_t priority) {
  // Changes only the effective priority; basePriority is kept and getPriority still reports it.
  thread->priority = priority;
  if (thread->inRunQueue) requeue(thread);
  // Resorts the thread in any monitor queue it waits in, because those queues are ordered by
  // priority as well.
  if (Monitor* m = thread->waitingMonitor) resortInWaitSet(m, thread);
  if (Monitor* m = thread->enteringMonitor) resortInEntryQueue(m, thread);
}

int32_t contextWord() { return g_scheduler.running != nullptr ? g_scheduler.running->contextWord : 0; }

// ---------------------------------------------------------------------------------------------
// The scheduling point.

namespace {

bool retired(const SchedulerState& s, const VmThread* t) {
  // Retired means a serial in (retiredAfter, retiredUpTo] and no monitor held: with 4 and 9,
  // serials 5 to 9 are skipped until they release their monitors.
  return t->serial > s.retiredAfter && t->serial <= s.retiredUpTo && t->firstOwned == nullptr;
}

// Whether the scheduling point may choose this runnable thread here.
bool choosable(const SchedulerState& s, const VmThread* t) {
  return engine::canResume(t) && !(s.stopping && t != s.primordial) && !retired(s, t);
}

// Whether the scheduling point could choose a thread other than the primordial one now.
bool anotherCanRun(const SchedulerState& s) {
  for (VmThread* t = s.queueHead->runNext; t != nullptr; t = t->runNext) {
    if (t != s.primordial && choosable(s, t)) return true;
  }
  return false;
}

}  // namespace

// Loops until it can name a thread, idling in between. It records the choice in current and leaves
// the switch itself to the engine.
void schedulePoint() {
  SchedulerState& s = g_scheduler;
  // A decision the engine has not applied yet (a monitor released twice on the way to a handler)
  // is taken again from the queues as they are now.
  s.current = s.running;
  for (;;) {
    // 1. Time accounting.
    const int64_t now = clockMicros();
    VmThread* current = s.running;
    // Charges the time since the last switch to the thread that was running.
    current->cpuTime += now - s.lastSwitch;
    s.lastSwitch = now;
    s.now = now;
    // 2. Timed threads that are due.
    bool primordialDue = false;
    for (VmThread* t = s.queueHead->timerNext; t != nullptr;) {
      VmThread* following = t->timerNext;
      // Checks every timer entry, because that queue is unordered; following is read first because
      // leaveTimerQueue clears the links.
      if (t->wakeUp <= now) {
        leaveTimerQueue(t);
        makeRunnable(t);
        if (t == s.primordial) primordialDue = true;
      }
      t = following;
    }
    // 3. Native events.
    deliverEvents();
    // 4. Rotation among equals.
    if (current->inRunQueue) {
      // A thread is moved behind its equals only after kRotationPoints points, and only when the
      // next thread has the same priority.
      if (current->schedulingCount < kRotationPoints) {
        ++current->schedulingCount;
      } else {
        VmThread* after = current->runNext;
        if (after != nullptr && after != current && after->priority == current->priority) {
          requeue(current);
          current->schedulingCount = 0;
        }
      }
    }
    // 5. The primordial thread to the front when its time came, and at every scheduling point
    // once the run step's time is up (while it can run: a blocked one waits for its wake-up).
    const bool stepOver = s.stepDeadline != 0 && now >= s.stepDeadline && s.primordial->inRunQueue != 0;
    if (primordialDue || stepOver) {
      VmThread* p = s.primordial;
      runQueueRemove(p);
      // The thread is inserted with kFrontPriority and then given back kPrimordialPriority, so its
      // place reflects kFrontPriority while its stored priority stays the same.
      p->priority = kFrontPriority;
      runQueueInsert(p);
      p->priority = kPrimordialPriority;
    }
    // 6. The first runnable thread that the engine can resume here.
    for (VmThread* t = s.queueHead->runNext; t != nullptr; t = t->runNext) {
      if (!choosable(s, t)) continue;
      s.current = t;
      // Choosing the running thread again undoes the kThreadRunnable that reschedule set.
      if (t == s.running) t->state = kThreadRunning;
      return;
    }
    // Reached only when no thread in the run queue is choosable; afterwards the loop starts again
    // from time accounting.
    idle(now);
  }
}

void signalEventPending() { g_scheduler.eventPending.store(1); }

void listWaitedEvent(NativeEvent* event) {
  // An event already in the list is not added twice.
  if (event->inList != 0) return;
  NativeEvent* first = g_scheduler.waitedEvents;
  event->nextWaited = first;
  event->previousWaited = nullptr;
  if (first != nullptr) first->previousWaited = event;
  g_scheduler.waitedEvents = event;
  event->inList = 1;
}

void unlistWaitedEvent(NativeEvent* event) {
  if (event->inList == 0) return;
  NativeEvent* previous = event->previousWaited;
  NativeEvent* following = event->nextWaited;
  if (previous != nullptr) {
    previous->nextWaited = following;
  } else {
    // An event without a previous one is the first, so the list head moves instead.
    g_scheduler.waitedEvents = following;
  }
  if (following != nullptr) following->previousWaited = previous;
  event->nextWaited = nullptr;
  event->previousWaited = nullptr;
  event->inList = 0;
}

// ---------------------------------------------------------------------------------------------
// Slices.

int32_t runSlice(int32_t ms) {
  SchedulerState& s = g_scheduler;
  // Only the primordial thread may run a slice, and ms may not exceed kMaxSliceMs; otherwise
  // RuntimeException.
  if (s.running != s.primordial || ms > kMaxSliceMs) throwNew(kernelClasses().runtimeException, nullptr);
  VmThread* p = s.primordial;
  s.handBack = 0;
  requeue(p);
  // The slice's end is a timed wake-up of the primordial thread; ms of zero or less sets none.
  if (ms > 0) setWakeUp(p, static_cast<int64_t>(ms) * 1000);
  do {
    schedulePoint();
    engine::runScheduled();
  } while (s.eventPending.load() != 0 && (p->inTimerQueue != 0 || ms < 1));
  // -4 reports that a Java thread handed back; -1 reports that the slice ran to its end.
  int32_t result = s.handBack != 0 ? -4 : -1;
  // Back before its own wake-up: every Java thread waits, or the step's time ran out first (the
  // primordial thread then went to the front while others could still run, and they must not be
  // taken for waiting).
  if ((p->inTimerQueue != 0 || ms < 1) && anotherCanRun(s)) {
    leaveTimerQueue(p);
  } else if (p->inTimerQueue != 0 || ms < 1) {
    leaveTimerQueue(p);
    int64_t earliest = kNoWakeUp;
    for (VmThread* t = s.queueHead->timerNext; t != nullptr; t = t->timerNext) {
      if (t->wakeUp < earliest) earliest = t->wakeUp;
    }
    if (earliest == kNoWakeUp) {
      result = kNoTimedWakeUp;
    } else {
      // The time until the earliest wake-up: 12,345 µs after the last switch gives 12 ms, clamped
      // to the range 0 to kNoTimedWakeUp.
      const int64_t left = (earliest - s.lastSwitch) / 1000;
      result = static_cast<int32_t>(left < 0 ? 0 : left > kNoTimedWakeUp ? kNoTimedWakeUp : left);
    }
  }
  // When no registered thread is left, the VM is marked finished for takeVmFinished to report.
  if (s.registered == 0) s.vmFinished = 1;
  return result;
}

void handBack() {
  SchedulerState& s = g_scheduler;
  // Returns at once when called from the primordial thread itself.
  if (s.running == s.primordial) return;
  s.handBack = 1;
  leaveTimerQueue(s.primordial);
  // Leaving the queue first and then setting a zero delay makes the primordial thread due at the
  // next point, so step 5 moves it to the front.
  setWakeUp(s.primordial, 0);
  schedulePoint();
}

void beginStep(int32_t ms) {
  // A length of zero or less sets no deadline, which turns off step 5's time check.
  g_scheduler.stepDeadline = ms > 0 ? clockMicros() + static_cast<int64_t>(ms) * 1000 : 0;
}

void endStep() { g_scheduler.stepDeadline = 0; }

int32_t stepMsLeft(int32_t ms) {
  if (g_scheduler.stepDeadline == 0) return ms;
  const int64_t left = g_scheduler.stepDeadline - clockMicros();
  // Rounds up, so 1500 µs left reports 2 ms; a deadline already passed reports 0.
  return left <= 0 ? 0 : static_cast<int32_t>((left + 999) / 1000);
}

bool stepTimeUsedUp() { return g_scheduler.stepDeadline != 0 && clockMicros() >= g_scheduler.stepDeadline; }

int32_t sliceSpent() {
  SchedulerState& s = g_scheduler;
  leaveTimerQueue(s.primordial);
  // Gives the same result codes as runSlice for a slice that ended without a wait.
  const int32_t result = s.handBack != 0 ? -4 : -1;
  if (s.registered == 0) s.vmFinished = 1;
  return result;
}

void retireJavaThreads() { g_scheduler.stopping = true; }

int32_t newestThreadSerial() { return g_scheduler.serialCounter; }

void retireThreadsMadeAfter(int32_t after) {
  SchedulerState& s = g_scheduler;
  s.retiredAfter = after;
  // Every serial made up to now is covered; the range is checked against each thread's serial in
  // retired().
  s.retiredUpTo = s.serialCounter;
  // A running thread that is now retired gives up the processor at once.
  if (s.running != nullptr && s.running != s.primordial && retired(s, s.running)) reschedule();
}

bool takeVmFinished() {
  // Reads the flag and clears it, so each finish is reported once.
  const bool finished = g_scheduler.vmFinished != 0;
  g_scheduler.vmFinished = 0;
  return finished;
}

void setVmFinished() { g_scheduler.vmFinished = 1; }

}  // namespace vorn

void VornRT_yieldRequested() {
  using namespace vorn;
  // The request is cleared before the scheduling point, so a request made during it is not lost.
  engine::yieldRequest.store(0, std::memory_order_relaxed);
  OPL_os_restartTimer();
  SchedulerState& s = scheduler();
  ++s.yieldCount;
  // Before threadsStart has finished, a yield is only counted.
  if (s.started) schedulePoint();
}

// ---------------------------------------------------------------------------------------------
// Natives of com/vorn/kernel/Scheduler.

using namespace vorn;

extern "C" {

ObjectHeader* Scheduler_currentThread(ClassObject*) { return currentJavaThread(); }

void Scheduler_newThread(ClassObject*, ObjectHeader* thread, ObjectHeader* target, StringObject* name) {
  newThread(thread, target, name);
}

void Scheduler_start(ClassObject*, ObjectHeader* thread) { startThread(threadOf(thread), true); }

int32_t Scheduler_isAlive(ClassObject*, ObjectHeader* thread) { return threadOf(thread)->alive() ? 1 : 0; }

int32_t Scheduler_activeCount(ClassObject*) { return activeCount(); }

void Scheduler_setPriority(ClassObject*, ObjectHeader* thread, int32_t priority) {
  setPriority(threadOf(thread), priority);
}

int32_t Scheduler_getPriority(ClassObject*, ObjectHeader* thread) { return threadOf(thread)->basePriority; }

// The name given at construction, else "Thread-" and the serial number.
StringObject* Scheduler_getName(ClassObject*, ObjectHeader* thread) {
  VmThread* t = threadOf(thread);
  if (t->name != nullptr) return t->name;
  char text[32];
  // 32 bytes hold "Thread-" followed by any 32-bit number.
  std::snprintf(text, sizeof text, "Thread-%d", static_cast<int>(t->serial));
  return VornKNI_NewStringFromUtf8(text);
}

void Scheduler_interrupt(ClassObject*, ObjectHeader* thread) { interruptThread(threadOf(thread)); }

int32_t Scheduler_interrupted(ClassObject*) { return testAndClearInterrupted() ? 1 : 0; }

void Scheduler_yieldNow(ClassObject*) { yieldThread(); }

void Scheduler_sleepMicros(ClassObject*, int64_t micros) { sleepMicros(micros); }

Monitor* Scheduler_ownMonitor(ClassObject*, ObjectHeader* thread) {
  VmThread* t = threadOf(thread);
  // The monitor is made on first request when the thread has none.
  if (t->ownMonitor == nullptr) {
    Monitor* m = newMonitor();
    t->ownMonitor = m;
  }
  return t->ownMonitor;
}

// Ends the caller's own thread, which is always the running one.
void Scheduler_endThread(ClassObject*) { endThread(scheduler().running); }

int32_t Scheduler_newestThreadSerial(ClassObject*) { return newestThreadSerial(); }

void Scheduler_retireThreadsMadeAfter(ClassObject*, int32_t after) { retireThreadsMadeAfter(after); }

void Scheduler_uncaught(ClassObject*, ObjectHeader* throwable) { printStackTraceOf(throwable); }

}  // extern "C"
