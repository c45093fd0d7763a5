// The VM run loop on the VM thread: it starts the UI thread and the services that outlive a VM run,
// then repeats runs (start, steps, stop) until the VM ends for good or a shutdown is requested.
// Between steps it sleeps on the auto-reset event "vornwakeup", which every producer of work for
// Java sets. Also the input sink through which the main window posts integer input events.
//
// Calls into parts that may not be linked (the UI thread, the push registry, SMS, media) go through
// their own entry points; an entry point that is absent does nothing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

extern "C" {

// Runs the loop with the VM arguments; returns when the VM has stopped for good.
void Vorn_vmRunLoop(int32_t count, const char* const* arguments);
// Asks the VM to stop (run state 0) and the loop not to start another run; any thread.
void Vorn_requestVmExit();
// The run-state callback of the loop (kernel/run_glue.h): 1 when it handled a completed stop.
int32_t Vorn_vmStateCallback(int32_t phase, int32_t done, int32_t previous, int32_t next, int32_t exitStatus,
                             int32_t timeout);
// The exit status of the last VM run (0 before any).
int32_t Vorn_lastExitStatus();
// Once the process is ending (a stop was asked for, or the last run has stopped): the moment, on
// OPL_os_monotonicMillis's clock, by which it is to have ended (kVornStopGraceMs and
// kVornTeardownMs below); -1 before. The event (manual reset) is set when the ending begins.
int64_t Vorn_endingDeadline();
HANDLE Vorn_endingEvent();
// The status the process ends with when its ending does not finish: the last run's once it has
// stopped, else 0 (the stop asked for, as when the loop ends a run that does not end by itself).
int32_t Vorn_endingStatus();

// The Java input sink (the default InputEventQueue) that the class image registers when its input
// system starts, and forgets when it stops. Registering creates "vornwakeup" when needed.
void* OPL_os_initEventSink(void* sink);
void OPL_os_clearEventSink();
// Posts an EventCode for Java (UI thread, orientation native). -1 is no event but a shutdown
// request, honoured also while no sink is registered; other codes are dropped without a sink.
void OPL_os_postIntEvent(int32_t code);

// Natives of com/vorn/ams/Main: the sink, and the run-state changes the Java side makes itself.
int32_t Main_initEventSink(vorn::ClassObject* cls, vorn::ObjectHeader* queue);
void Main_clearEventSink(vorn::ClassObject* cls);
void Main_notifyRunState(vorn::ClassObject* cls, int32_t previous, int32_t next);

}  // extern "C"

// Asked to end for good (the window closed, END held, the shutdown code), vorn ends within 5 s,
// whatever its MIDlet does: its run has the first 3 s of them to end, and the runtime the rest.
inline constexpr int64_t kVornEndingMs = 5000;

// How long the runtime has to finish ending once its last run has stopped (the run's players,
// sockets, messaging ports and UI thread closed, the push registry saved): past it the main
// thread ends the process, so that nothing left running keeps the program from ending.
inline constexpr int64_t kVornTeardownMs = 2000;

// How long a run has, once it was asked to stop for good, to end by itself: then the loop ends it
// wherever its MIDlet is, so that a MIDlet whose startApp, destroyApp or callback never returns
// cannot keep the program from ending.
inline constexpr int64_t kVornStopGraceMs = kVornEndingMs - kVornTeardownMs;

// Settings of the loop that tests change: the wait while paused (50 ms).
void Vorn_setPausedWait(uint32_t ms);
