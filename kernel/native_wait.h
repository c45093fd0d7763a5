// Blocking natives, native timers and the waiter registry: how native code waits without blocking
// the VM thread.
//
// A native that cannot finish at once (a socket read, a file operation of the port, a PIM open
// queued behind another thread's) records what it needs in the scratch area of the current wait
// record, asks for a wait and returns pending (-100). The Java code that called it waits on the
// thread's NativeEvent until someone completes the record, then calls the native again, which finds
// its notes in the scratch area and the record's state telling how the wait ended:
//
//   state 2  a fresh call (the native has not asked to wait)
//   state 3  the wait was signalled (Vorn_signalWait)
//   state 4  the wait timed out
//
// To wait, a native stores its notes (Vorn_waitScratch), optionally sets a cancel callback, and
// calls Vorn_requestWait(record, time-out in ms, 0 for none); then it returns -100. Whoever
// completes the work calls Vorn_signalWait(record) from any thread; that wakes the VM thread. The
// cancel callback runs once when the operation ends (the native returned without asking to wait),
// is abandoned (an exception left the Java caller, the VM stops) or Vorn_cancelWait is called.
//
//   NativeWaitRecord* r = Vorn_currentWaitRecord();
//   if (r->state == kWaitRunning) { start(...); write notes to Vorn_waitScratch(r);
//                                   Vorn_requestWait(r, 0); return -100; }
//   // kWaitSignalled or kWaitTimedOut: read the notes back and finish
//
// Native timers run a callback on the VM thread at every run step, when their deadline passes, or
// at once after Vorn_signalWait on their record: a timer's callback reaches its own record through
// Vorn_currentWaitRecord while it runs, exactly as a native does, and sleeps by asking to wait on
// it. The waiter registry lets one Java thread do a shared piece of native work while others that
// ask for the same name queue behind it.
//
// Threads: everything here runs on the VM thread, except Vorn_signalWait, which any thread may call
// (it only sets flags and wakes the VM thread). The scratch area of a record keeps its address for
// as long as the record exists (it is never moved), so a port thread may write into it until it
// signals.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/object_model.h"

// The states of a wait record.
enum NativeWaitState : int32_t {
  kWaitIdle = 0,       // no native operation in progress
  kWaitRequested = 1,  // the native asked to wait
  kWaitRunning = 2,    // the native runs (a fresh call)
  kWaitSignalled = 3,  // the wait was completed by Vorn_signalWait
  kWaitTimedOut = 4,   // the time-out passed first
  kWaitRerun = 5,      // call the native again as after a completed wait
};

// What blocking natives return while they wait.
inline constexpr int32_t kNativePending = -100;
inline constexpr uint32_t kNativeScratchSize = 128;

struct NativeWaitRecord;
using NativeWaitCallback = void (*)(NativeWaitRecord* record);

// A wait record: five 32-bit words. The record of a NativeEvent lies inside that Java object; the
// record of a NativeTimer inside the timer. The callbacks are code words (functions of this
// program, which lies in the low 2 GB).
struct NativeWaitRecord {
  int32_t state;             // NativeWaitState
  uint32_t releaseCallback;  // completes the record instead of a NativeEvent signal (timers); 0 none
  uint32_t cancelCallback;   // runs once when the operation ends or is abandoned; 0 none
  int32_t timeout;           // ms, read when the state becomes 1; 0 = no limit
  uint32_t scratch;          // a NativeEvent's byte[128] (the scratch area is its elements)

  NativeWaitCallback release() const;
  void setRelease(NativeWaitCallback callback);
  NativeWaitCallback cancel() const;
  void setCancel(NativeWaitCallback callback);
};
static_assert(sizeof(NativeWaitRecord) == 20);

// A native timer: owned by its user (any memory that outlives its use), added with Vorn_addTimer and
// run by the run step on the VM thread. The callback returns non-zero to be removed.
struct NativeTimer;
using NativeTimerCallback = int32_t (*)(NativeTimer* timer, int32_t argument);

struct NativeTimer {
  NativeTimer* next;
  int32_t argument;
  NativeTimerCallback callback;
  int64_t deadline;  // ms of OPL_os_currentTimeMillis; 0 = none
  NativeWaitRecord record;
  uint8_t scratch[kNativeScratchSize];  // the record's scratch area, right after it
  std::atomic<int32_t> fireNow;         // set by Vorn_timerFireNow from any thread
};

// The scratch area of a timer follows its record directly.
static_assert(__builtin_offsetof(NativeTimer, scratch) == __builtin_offsetof(NativeTimer, record) + sizeof(NativeWaitRecord));

// The wait record of the running native: the record of the native timer whose callback is running,
// else the record of the current Java thread's NativeEvent, which is made on first use (null only
// when no Java thread runs or memory is exhausted).
NativeWaitRecord* Vorn_currentWaitRecord();
// Sets the record's time-out (ms, 0 none) and then its state to 1 (wait requested).
void Vorn_requestWait(NativeWaitRecord* record, int32_t timeoutMs);
// The record's 128-byte scratch area.
void* Vorn_waitScratch(NativeWaitRecord* record);
int32_t Vorn_nativeScratchSize();
// Completes the record: its release callback when set (a timer: fire now), else the signal of the
// NativeEvent that holds it; then wakes the VM thread. Any thread.
void Vorn_signalWait(NativeWaitRecord* record);
// Runs and clears the cancel callback of the event's record (event: a NativeEvent, or null).
void Vorn_cancelWait(vorn::ObjectHeader* event);

// Native timers (VM thread).
NativeWaitRecord* Vorn_addTimer(NativeTimer* timer, NativeTimerCallback callback, int32_t argument);
void Vorn_removeTimer(NativeTimer* timer);
void Vorn_runTimers();
int32_t Vorn_nextTimerDelay();
void Vorn_timerFireNow(NativeWaitRecord* record);
// Makes `record` the current wait record (null: the current Java thread's again) and returns the
// one before, as the run step does around a timer callback: for a timer's first step run at once
// by its owner.
NativeWaitRecord* Vorn_setCurrentWaitRecord(NativeWaitRecord* record);

// The one-time start of the port's network layer, which that layer registers when it starts, so
// that the kernel calls no layer above it. Vorn_ensurePortStarted serialises it among the Java
// threads that need it: 0 started (or nothing registered to start), -100 wait (the current record
// asks to be called again after 50 ms), else the layer's failure code, after which the next call
// tries again. Registering another routine (or none) forgets that the previous one started.
using PortStartRoutine = int32_t (*)();
void Vorn_registerPortStart(PortStartRoutine start);
int32_t Vorn_ensurePortStarted();

// The waiter registry: one entry per piece of work in progress, named by UTF-16 characters and a
// key. The first caller for a name gets 1 (go ahead); later callers are queued (0) and signalled
// when the creator removes the entry; 3 when memory is exhausted (nothing changed).
struct WaiterRegistry;
WaiterRegistry* Vorn_newWaiterRegistry();
void Vorn_deleteWaiterRegistry(WaiterRegistry* registry);
int32_t Vorn_addWaiter(WaiterRegistry* registry, const char16_t* name, int32_t length, int32_t key);
void Vorn_setWaiterResult(WaiterRegistry* registry, const char16_t* name, int32_t length, int32_t result);
void Vorn_removeWaiter(WaiterRegistry* registry, int32_t result, int32_t key);

namespace vorn {

struct Monitor;
struct VmThread;

// The NativeEvent Java object (60 bytes): every Java thread owns at most one, made on first use as
// a locked object, so the record inside it never moves while another thread signals it.
struct NativeEvent {
  ObjectHeader header;             // 0x00
  Ref<NativeEvent> nextWaited;     // 0x0c: the scheduler's list of events with a waiting thread
  Ref<NativeEvent> previousWaited; // 0x10
  uint8_t waiting;                 // 0x14: a thread waits on the event
  uint8_t signalled;               // 0x15: written by any thread (single byte stores)
  uint8_t inList;                  // 0x16: on the scheduler's list
  uint8_t spare;                   // 0x17
  Ref<Monitor> monitor;            // 0x18: what the waiting thread waits on
  Ref<VmThread> owner;             // 0x1c: the thread that owns the event (null for other events)
  int32_t value;                   // 0x20: the value of VornVM_postNativeEventValue
  NativeWaitRecord record;         // 0x24
  Ref<ArrayObject> scratchArray;   // 0x38: the locked byte[128] of the record's scratch word
};
static_assert(sizeof(NativeEvent) == 60);
static_assert(offsetof(NativeEvent, monitor) == 0x18);
static_assert(offsetof(NativeEvent, value) == 0x20);
static_assert(offsetof(NativeEvent, record) == 0x24);

// The current Java thread's NativeEvent, made on first use; null when memory is exhausted.
NativeEvent* currentNativeEventOrMake();
// A NativeEvent that belongs to no thread (locked); OutOfMemoryError when none can be made.
NativeEvent* makeNativeEvent();
// Clears the current-record override (a blocking native abandoned by an exception).
void clearWaitOverride();
// The NativeEvent that holds a record (records of events only).
NativeEvent* eventOfRecord(NativeWaitRecord* record);

}  // namespace vorn
