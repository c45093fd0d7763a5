// Monitors, lock words and the lock table of image objects.
//
// The lock word (the third word of every object) is 0 when the object is unlocked, the owning
// VmThread when one thread entered it once (a thin lock), or a Monitor once the lock was entered
// again, contended or waited on (inflation; a monitor stays with its object). The class image's
// objects are read-only: their lock word is an odd 2n + 1 and their lock state lives in entry n of
// the lock table, with the same meanings (every constant array shares entry 0).
//
// A monitor queues the threads that wait to enter it and those that wait in Object.wait, both by
// effective priority, and passes priority on: a thread that waits for a monitor raises its owner
// (and the owner of the monitor that owner waits for, and so on) to its own priority until the
// monitor is released. Operations that block return at once; the engine switches threads when
// they return (kernel/threads.h), and the thread owns the monitor when it runs again.
#pragma once

#include <cstdint>

#include "kernel/native_wait.h"
#include "kernel/object_model.h"

namespace vorn {

struct VmThread;

// com/vorn/kernel/Monitor (32 bytes).
struct Monitor {
  ObjectHeader header;          // 0x00
  uint8_t flags;                // 0x0c: kMonitorBoosted, kMonitorOwned
  uint8_t spare;                // 0x0d
  uint16_t count;               // 0x0e: entries beyond the first
  Ref<VmThread> owner;          // 0x10
  Ref<VmThread> waitSet;        // 0x14
  Ref<VmThread> entryQueue;     // 0x18
  Ref<Monitor> nextOwned;       // 0x1c: the owner's next monitor
};
static_assert(sizeof(Monitor) == 32);
static_assert(offsetof(Monitor, owner) == 0x10);

inline constexpr uint8_t kMonitorBoosted = 0x01;
inline constexpr uint8_t kMonitorOwned = 0x08;

// VM start: the monitor class and the lock table; stop forgets both.
void monitorsStart();
void monitorsStop();
ArrayObject* lockTable();

// A new free monitor; OutOfMemoryError when none can be made.
Monitor* newMonitor();

// Monitor enter and exit as compiled code and the engine call them (monitorenter, monitorexit,
// synchronized methods). A null object throws NullPointerException; exiting a lock the thread does
// not hold throws IllegalMonitorStateException.
void VornRT_monitorEnter(ObjectHeader* object);
void VornRT_monitorExit(ObjectHeader* object);
// Their common cases (the object not null), which neither block, allocate, throw nor make a
// scheduling point: entering a free object (a thin lock), a free monitor or one the thread holds;
// leaving a thin lock of the thread, or a monitor it holds when no thread waits to enter it and
// no priority was raised. False: nothing was done, and the routine above must run.
bool monitorEnterQuick(ObjectHeader* object, VmThread* self);
bool monitorExitQuick(ObjectHeader* object, VmThread* self);
// How often the current thread holds the object's lock (0: not held).
uint32_t monitorDepth(const ObjectHeader* object);
bool holdsLock(const ObjectHeader* object);
// The object's monitor; without one null, or with create a new one (inflation).
Monitor* monitorOf(ObjectHeader* object, bool create);
// Releases the lock an exception leaving a synchronized frame held; the exception goes on, or, when
// the thread did not hold the lock, the preallocated IllegalMonitorStateException (the preallocated
// OutOfMemoryError stays).
ObjectHeader* unlockOnUnwind(ObjectHeader* exception, ObjectHeader* object);

// Monitor operations (the current thread acts).
void monitorEnter(Monitor* monitor);
void monitorExit(Monitor* monitor);
bool monitorExitIfOwner(Monitor* monitor);
// Releases the monitor and blocks in its wait set for micros (0: no limit); the result is the
// recursion count to restore, or -1 when an interruptible wait found the thread interrupted.
int32_t monitorWaitBegin(Monitor* monitor, int64_t micros, bool interruptible);
// After the wait: true when the thread owns the monitor; false when it now waits to enter it.
bool monitorReacquire(Monitor* monitor);
void monitorWaitEnd(Monitor* monitor, int32_t count);
void monitorNotify(Monitor* monitor);
void monitorNotifyAll(Monitor* monitor);
bool monitorHasWaiters(const Monitor* monitor);

// Queue maintenance for the scheduler.
void leaveWaitSet(Monitor* monitor, VmThread* thread);
void leaveEntryQueue(Monitor* monitor, VmThread* thread);
void resortInWaitSet(Monitor* monitor, VmThread* thread);
void resortInEntryQueue(Monitor* monitor, VmThread* thread);

}  // namespace vorn
