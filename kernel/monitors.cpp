#include "kernel/monitors.h"

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/image_format.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/native_call_state.h"
#include "kernel/suite_image.h"
#include "kernel/threads.h"
#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

ClassObject* g_monitorClass = nullptr;
const TypeDescriptor* g_monitorDescriptor = nullptr;
ArrayObject* g_lockTable = nullptr;

VmThread* current() {
  VmThread* t = scheduler().running;
  VORN_ASSERT(t != nullptr);
  return t;
}

[[noreturn]] void illegalMonitorState() {
  ClassObject* cls = findClassBySlashName("java/lang/IllegalMonitorStateException");
  throwNew(cls != nullptr ? cls : kernelClasses().error, nullptr);
}

bool isMonitor(uint32_t word) {
  return word != 0 && (word & 1) == 0 && pointerFromWord<ObjectHeader>(word)->descriptor == g_monitorDescriptor;
}

// Where the lock state of an object is kept: its lock word, or for an image object its entry of the
// lock table (both words of the Java world).
uint32_t* lockSlot(ObjectHeader* object) {
  const uint32_t word = object->lockWord;
  if ((word & 1) == 0) return &object->lockWord;
  const uint32_t n = word >> 1;
  VORN_ASSERT(g_lockTable != nullptr && n < static_cast<uint32_t>(g_lockTable->length));
  return reinterpret_cast<uint32_t*>(g_lockTable->elements<ObjectRef>() + n);
}

// Threads queue in a monitor by effective priority, first come first served among equals.
void insertByPriority(Ref<VmThread>* head, Ref<VmThread> VmThread::*link, VmThread* t) {
  Ref<VmThread>* at = head;
  while (*at != nullptr && (*at)->priority >= t->priority) at = &((*at).get()->*link);
  t->*link = *at;
  *at = t;
}

bool unlinkFrom(Ref<VmThread>* head, Ref<VmThread> VmThread::*link, VmThread* t) {
  for (Ref<VmThread>* at = head; *at != nullptr; at = &((*at).get()->*link)) {
    if (*at == t) {
      *at = t->*link;
      t->*link = nullptr;
      return true;
    }
  }
  return false;
}

void pushOwned(Monitor* m, VmThread* t) {
  m->owner = t;
  m->flags |= kMonitorOwned;
  m->nextOwned = t->firstOwned;
  t->firstOwned = m;
}

void unlinkOwned(Monitor* m, VmThread* t) {
  for (Ref<Monitor>* at = &t->firstOwned; *at != nullptr; at = &(*at)->nextOwned) {
    if (*at == m) {
      *at = m->nextOwned;
      m->nextOwned = nullptr;
      return;
    }
  }
}

// True when the thread owns the monitor now; false when it waits in the entry queue (blocked).
bool acquire(Monitor* m, VmThread* t) {
  if ((m->flags & kMonitorOwned) == 0) {
    pushOwned(m, t);
    m->count = 0;
    return true;
  }
  // Priority inheritance along the chain of owners that are themselves waiting to enter.
  for (Monitor* x = m; x != nullptr;) {
    VmThread* owner = x->owner;
    if (owner == nullptr || owner->priority >= t->priority) break;
    x->flags |= kMonitorBoosted;
    setEffectivePriority(owner, t->priority);
    x = owner->enteringMonitor;
  }
  insertByPriority(&m->entryQueue, &VmThread::nextEntering, t);
  t->enteringMonitor = m;
  blockCurrent();
  return false;
}

// By the owner: the boost it had for this monitor goes, and the monitor goes to the first thread
// waiting to enter, which becomes runnable owning it. Returns whether that changed what the
// scheduler would choose: a thread was made runnable, or the owner's priority changed.
bool release(Monitor* m) {
  VmThread* owner = m->owner;
  unlinkOwned(m, owner);
  bool changed = false;
  // A raised priority is recomputed at every release while it lasts: a thread that waits for
  // another monitor of the owner may hold the raise without that monitor being marked (the owner
  // had the waiter's priority already when it queued).
  if ((m->flags & kMonitorBoosted) != 0 || owner->priority != owner->basePriority) {
    m->flags &= ~kMonitorBoosted;
    int32_t p = owner->basePriority;
    for (Monitor* o = owner->firstOwned; o != nullptr; o = o->nextOwned) {
      if (o->entryQueue != nullptr && o->entryQueue->priority > p) p = o->entryQueue->priority;
    }
    changed = p != owner->priority;
    setEffectivePriority(owner, p);
  }
  m->count = 0;
  VmThread* next = m->entryQueue;
  if (next == nullptr) {
    m->owner = nullptr;
    m->flags &= ~kMonitorOwned;
    return changed;
  }
  m->entryQueue = next->nextEntering;
  next->nextEntering = nullptr;
  next->enteringMonitor = nullptr;
  pushOwned(m, next);
  makeRunnable(next);
  return true;
}

void enterAs(Monitor* m, VmThread* t) {
  if (m->owner == t) {
    ++m->count;
    return;
  }
  acquire(m, t);
}

// The value of the object's lock state: a thread, a monitor, or 0.
uint32_t lockValue(ObjectHeader* object) { return *lockSlot(object); }

Monitor* inflateLock(ObjectHeader* object) {
  uint32_t value = lockValue(object);
  if (isMonitor(value)) return pointerFromWord<Monitor>(value);
  NativeRootScope roots;
  roots.push(&object);
  Monitor* m = newMonitor();
  value = lockValue(object);
  if (value != 0) pushOwned(m, pointerFromWord<VmThread>(value));
  *lockSlot(object) = wordFromPointer(m);
  return m;
}

void enterSlow(ObjectHeader* object, VmThread* t) {
  uint32_t* slot = lockSlot(object);
  if (*slot == 0) {
    // An image object's free table entry: a thin lock there.
    *slot = wordFromPointer(t);
    return;
  }
  Monitor* m = isMonitor(*slot) ? pointerFromWord<Monitor>(*slot) : inflateLock(object);
  enterAs(m, t);
}

}  // namespace

void monitorsStart() {
  g_monitorClass = findClassBySlashName("com/vorn/kernel/Monitor");
  VORN_ASSERT(g_monitorClass != nullptr);
  g_monitorDescriptor = g_monitorClass->descriptor;
  heap::addKernelRoot(reinterpret_cast<ObjectHeader**>(&g_lockTable));
  g_lockTable = heap::VornRT_newArray(static_cast<int32_t>(imageLockTableLength()), kernelClasses().objectArray);
}

void monitorsStop() {
  heap::removeKernelRoot(reinterpret_cast<ObjectHeader**>(&g_lockTable));
  g_lockTable = nullptr;
  g_monitorClass = nullptr;
  g_monitorDescriptor = nullptr;
}

ArrayObject* lockTable() { return g_lockTable; }

Monitor* newMonitor() { return reinterpret_cast<Monitor*>(heap::VornRT_newObject(g_monitorClass)); }

bool monitorEnterQuick(ObjectHeader* object, VmThread* self) {
  const uint32_t word = object->lockWord;
  if (word == 0) {
    object->lockWord = wordFromPointer(self);
    return true;
  }
  // An image object keeps its lock state in its entry of the lock table: a free entry takes a thin
  // lock there.
  uint32_t* const slot = (word & 1) != 0 ? lockSlot(object) : &object->lockWord;
  const uint32_t value = *slot;
  if (value == 0) {
    *slot = wordFromPointer(self);
    return true;
  }
  // A thin lock (another thread's, or this thread's entered again, which inflates): the general
  // path.
  if (!isMonitor(value)) return false;
  Monitor* m = pointerFromWord<Monitor>(value);
  if (m->owner == self) {
    ++m->count;
    return true;
  }
  if ((m->flags & kMonitorOwned) != 0) return false;
  pushOwned(m, self);
  m->count = 0;
  return true;
}

bool monitorExitQuick(ObjectHeader* object, VmThread* self) {
  const uint32_t word = object->lockWord;
  if (word == wordFromPointer(self)) {
    object->lockWord = 0;
    return true;
  }
  // An image object's thin lock in its entry of the lock table.
  uint32_t* const slot = (word & 1) != 0 ? lockSlot(object) : &object->lockWord;
  const uint32_t value = *slot;
  if (value == wordFromPointer(self)) {
    *slot = 0;
    return true;
  }
  if (!isMonitor(value)) return false;
  Monitor* m = pointerFromWord<Monitor>(value);
  if (m->owner != self) return false;
  if (m->count != 0) {
    --m->count;
    return true;
  }
  // A release that hands the monitor to nobody and gives back no raised priority.
  if (m->entryQueue != nullptr || (m->flags & kMonitorBoosted) != 0 || self->priority != self->basePriority) {
    return false;
  }
  unlinkOwned(m, self);
  m->owner = nullptr;
  m->flags &= ~kMonitorOwned;
  return true;
}

void VornRT_monitorEnter(ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  VmThread* t = current();
  if (monitorEnterQuick(object, t)) return;
  enterSlow(object, t);
}

void VornRT_monitorExit(ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  VmThread* t = current();
  if (monitorExitQuick(object, t)) return;
  const uint32_t self = wordFromPointer(t);
  uint32_t* slot = lockSlot(object);
  if (*slot == self) {
    *slot = 0;
    return;
  }
  if (!isMonitor(*slot)) illegalMonitorState();
  monitorExit(pointerFromWord<Monitor>(*slot));
}

uint32_t monitorDepth(const ObjectHeader* object) {
  const VmThread* t = scheduler().running;
  const uint32_t value = lockValue(const_cast<ObjectHeader*>(object));
  if (value == 0) return 0;
  if (value == wordFromPointer(t)) return 1;
  if (!isMonitor(value)) return 0;
  const Monitor* m = pointerFromWord<Monitor>(value);
  return m->owner == t ? m->count + 1u : 0;
}

bool holdsLock(const ObjectHeader* object) { return monitorDepth(object) != 0; }

Monitor* monitorOf(ObjectHeader* object, bool create) {
  const uint32_t value = lockValue(object);
  if (isMonitor(value)) return pointerFromWord<Monitor>(value);
  return create ? inflateLock(object) : nullptr;
}

ObjectHeader* unlockOnUnwind(ObjectHeader* exception, ObjectHeader* object) {
  if (object == nullptr || !holdsLock(object)) {
    if (exception == heap::state().outOfMemoryError) return exception;
    ObjectHeader* e = engine::state().illegalMonitorState;
    return e != nullptr ? e : exception;
  }
  VornRT_monitorExit(object);
  return exception;
}

void monitorEnter(Monitor* monitor) { enterAs(monitor, current()); }

void monitorExit(Monitor* monitor) {
  if (monitor->owner != current()) illegalMonitorState();
  if (monitor->count != 0) {
    --monitor->count;
    return;
  }
  // A scheduling point only where the release changed what the scheduler would choose: a
  // release that hands the monitor to nobody and lowers no priority leaves the running thread
  // the one to run, and an uncontended exit then costs no more than the lock word's update.
  if (release(monitor)) reschedule();
}

bool monitorExitIfOwner(Monitor* monitor) {
  if (monitor->owner != current()) return false;
  monitorExit(monitor);
  return true;
}

int32_t monitorWaitBegin(Monitor* monitor, int64_t micros, bool interruptible) {
  VmThread* t = current();
  if (monitor->owner != t) illegalMonitorState();
  if (interruptible && t->interrupted != 0) return -1;
  const int32_t count = monitor->count;
  t->interruptible = interruptible ? 1 : 0;
  insertByPriority(&monitor->waitSet, &VmThread::nextWaiting, t);
  t->waitingMonitor = monitor;
  if (micros != 0) setWakeUp(t, micros);
  release(monitor);
  blockCurrent();
  return count;
}

bool monitorReacquire(Monitor* monitor) {
  VmThread* t = current();
  // A timed-out (or interrupted) thread may still be in the wait set, a notified one in the timer
  // queue.
  if (t->waitingMonitor == monitor) leaveWaitSet(monitor, t);
  leaveTimerQueue(t);
  // Handed the monitor while it waited in the entry queue; an interrupt may have taken it out of
  // the queue instead, and then it queues again.
  if (monitor->owner == t) return true;
  return acquire(monitor, t);
}

void monitorWaitEnd(Monitor* monitor, int32_t count) {
  VmThread* t = current();
  VORN_ASSERT(monitor->owner == t);
  t->interruptible = 0;
  monitor->count = static_cast<uint16_t>(count);
}

void monitorNotify(Monitor* monitor) {
  VmThread* t = current();
  if (monitor->owner != t) illegalMonitorState();
  VmThread* w = monitor->waitSet;
  if (w == nullptr) return;
  leaveWaitSet(monitor, w);
  if (w->priority > t->priority) {
    // The notifier runs at the notified thread's priority until it releases the monitor; it
    // keeps its place in the run queue.
    monitor->flags |= kMonitorBoosted;
    t->priority = w->priority;
  }
  leaveTimerQueue(w);
  makeRunnable(w);
}

void monitorNotifyAll(Monitor* monitor) {
  if (monitor->owner != current()) illegalMonitorState();
  while (monitor->waitSet != nullptr) monitorNotify(monitor);
}

bool monitorHasWaiters(const Monitor* monitor) { return monitor->waitSet != nullptr; }

void wakeFirst(Monitor* monitor) {
  VmThread* w = monitor->waitSet;
  if (w == nullptr) return;
  leaveWaitSet(monitor, w);
  leaveTimerQueue(w);
  makeRunnable(w);
}

void wakeAll(Monitor* monitor) {
  while (monitor->waitSet != nullptr) wakeFirst(monitor);
}

void leaveWaitSet(Monitor* monitor, VmThread* thread) {
  unlinkFrom(&monitor->waitSet, &VmThread::nextWaiting, thread);
  thread->waitingMonitor = nullptr;
}

void leaveEntryQueue(Monitor* monitor, VmThread* thread) {
  unlinkFrom(&monitor->entryQueue, &VmThread::nextEntering, thread);
  thread->enteringMonitor = nullptr;
}

void resortInWaitSet(Monitor* monitor, VmThread* thread) {
  if (unlinkFrom(&monitor->waitSet, &VmThread::nextWaiting, thread)) {
    insertByPriority(&monitor->waitSet, &VmThread::nextWaiting, thread);
  }
}

void resortInEntryQueue(Monitor* monitor, VmThread* thread) {
  if (unlinkFrom(&monitor->entryQueue, &VmThread::nextEntering, thread)) {
    insertByPriority(&monitor->entryQueue, &VmThread::nextEntering, thread);
  }
}

}  // namespace vorn

// ---------------------------------------------------------------------------------------------
// Natives of com/vorn/kernel/Monitor and java/lang/Object.

using namespace vorn;

extern "C" {

Monitor* Monitor_of(ClassObject*, ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  if (!holdsLock(object)) illegalMonitorState();
  return monitorOf(object, true);
}

void Monitor_enter(ClassObject*, Monitor* monitor) { monitorEnter(monitor); }

void Monitor_exit(ClassObject*, Monitor* monitor) { monitorExit(monitor); }

int32_t Monitor_waitBegin(ClassObject*, Monitor* monitor, int64_t micros, int32_t interruptible) {
  return monitorWaitBegin(monitor, micros, interruptible != 0);
}

int32_t Monitor_reacquire(ClassObject*, Monitor* monitor) { return monitorReacquire(monitor) ? 1 : 0; }

void Monitor_waitEnd(ClassObject*, Monitor* monitor, int32_t count) { monitorWaitEnd(monitor, count); }

void Monitor_notifyOne(ClassObject*, Monitor* monitor) { monitorNotify(monitor); }

void Monitor_notifyEvery(ClassObject*, Monitor* monitor) { monitorNotifyAll(monitor); }

// A thin lock has no waiters: only a monitor is notified.
void Object_notify(ObjectHeader* self) {
  if (!holdsLock(self)) illegalMonitorState();
  if (Monitor* m = monitorOf(self, false)) monitorNotify(m);
}

void Object_notifyAll(ObjectHeader* self) {
  if (!holdsLock(self)) illegalMonitorState();
  if (Monitor* m = monitorOf(self, false)) monitorNotifyAll(m);
}

}  // extern "C"
