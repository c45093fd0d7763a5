// The native run glue: how the port's run loop drives the VM (module vorn_upcall).
//
// The run loop calls Vorn_runStep over and over: it starts the VM when a run is requested, runs the
// due native timers, hands pending upcall events to Java and lets the Java threads run for one
// slice. The VornVM_ entries need no Java context; VornVM_requestYield, VornVM_postInputEvent,
// VornVM_signalNativeEvent, VornVM_postNativeEventValue and Vorn_setRunState may be called from
// other threads (single atomic stores, and one lock around an input queue's put). Everything else
// runs on the VM thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/native_wait.h"
#include "kernel/object_model.h"

namespace vorn {

// The run-state callback of the run loop: (phase, done flag, previous state, new state, exit
// status, time-out) -> int.
using RunStateCallback = int32_t (*)(int32_t phase, int32_t done, int32_t previous, int32_t next, int32_t exitStatus,
                                     int32_t timeout);

// Requested run states.
inline constexpr int32_t kRunStop = 0;
inline constexpr int32_t kRunPaused = 1;
inline constexpr int32_t kRunActive = 3;

// The VM's run state, shared by the run loop and the run glue. It lies in low memory: the main task
// keeps the address of the requested-state word in a Java int.
struct VmRunState {
  int32_t argumentCount;
  const char* const* arguments;     // UTF-8 texts of the coming start
  std::atomic<int32_t> requestedState;
  std::atomic<int32_t> timeout;     // ms given with the last request
  int32_t currentState;             // 0 not running, 1 running
  int32_t announcedState;           // of the last notification, completed or not
  NativeEvent* runStateEvent;       // the Java event that receives the requested state (a root)
  RunStateCallback callback;
};

VmRunState& runState();

// The kernel over the linked class image, without a main task: the static area zeroed and the
// image header's words copied into it, the kernel's classes, the heap (debug: collect and compact at
// every allocation), the engine, the run-time side of the class dictionary when asked, the
// identity-hash seed, the scheduler with the primordial thread, the monitor class and the lock
// table. VornVM_start builds on it; tests start the kernel here. stopKernel undoes it.
void startKernel(bool debugHeap, bool withRuntimeTypes);
void stopKernel();
// The collector's stop: every object still on the finalisation list is finalized, by the
// primordial thread alone (the first step of stopKernel; VM stop takes it earlier).
void runRemainingFinalizers();
// The heap mode of the next VornVM_start (tests).
void setVmDebugHeap(bool debug);

// Entries without Java context.
int32_t VornVM_start(int32_t argumentCount, const char* const* arguments);
void VornVM_stop();
int32_t VornVM_runSlice(int32_t ms);
void VornVM_requestYield();
int32_t VornVM_exitCode();
void VornVM_postInputEvent(void* sink, int32_t code);
void VornVM_signalNativeEvent(NativeEvent* event);
void VornVM_postNativeEventValue(NativeEvent* event, int32_t value);

// Run state and run step.
void Vorn_initRunState(int32_t argumentCount, const char* const* arguments, RunStateCallback callback);
int32_t Vorn_setRunState(int32_t state, int32_t timeout, int32_t* oldTimeout);
int32_t Vorn_notifyRunState(int32_t phase, int32_t done, int32_t previous, int32_t next, int32_t exitStatus);
int32_t* Vorn_setRunStateEvent(NativeEvent* event);
int32_t Vorn_runStep(int32_t maxMs);
// Ends the running VM now, with this exit status, wherever its Java threads are (between steps,
// on the VM thread): the main task stops as if its Java side had exited, and the VM stops. For a
// run that did not end in time after the platform asked it to stop. Nothing without a run.
void Vorn_endRunNow(int32_t exitStatus);

// The main task.
ObjectHeader* currentMainTask();
void exitMainTask(int32_t code, bool immediate);
void requestShutdown();
// Stops the task: its threads never run again, its termination object (the registrations the class
// library made for it, com.vorn.kernel.Registration) recorded, every thread's native wait
// cancelled, its state 4; forced, the registrations are given back. True when it was not forced
// and a termination object was recorded (a forced stop must follow).
bool stopMainTask(ObjectHeader* task, bool force);
void cancelAllNativeWaits();
bool mainTaskStopped();
int32_t exitCodeIfStopped();

// The main entry the main task calls: the static method "main" of this class (default
// "com/vorn/ams/Main"); tests name their own.
void setMainEntryClass(const char* slashName);

// The exception trace of "-Xexcept" and the throw hook of every throw; the exception's address
// afterwards.
ObjectHeader* throwHookOfScheduler(ObjectHeader* exception);
// The stack-overflow error is thrown with the reserve stack in use, where its trace has no stack
// to print on: with "-Xexcept" the trace waits until a handler has taken the error and the reserve
// is free again. The engine asks whether one waits and prints it then, before the handler runs.
bool overflowTracePending();
void traceStackOverflow();
// Prints the Throwable's stack trace through the class library (Throwable.printStackTrace) when
// it has one.
void printStackTraceOf(ObjectHeader* throwable);

// Called when a run ends: timers, registry entries, the port start's waiter, the input queues and
// the current-record override of the ended run are cancelled and dropped.
void dropRunRecords();
void inputQueuesStart();
void inputQueuesStop();
void inputQueuePut(ObjectHeader* queue, int32_t code);

}  // namespace vorn
