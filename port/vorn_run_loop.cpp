// The VM run loop (module vorn_os), the input sink and the shutdown request.
#include "port/vorn_run_loop.h"

#include "nativeui/native_form.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "kernel/library_natives.h"
#include "kernel/native_wait.h"
#include "kernel/run_glue.h"
#include "port/vorn_file.h"
#include "port/jpl_fileconn_dirprops.h"
#include "port/vorn_os_services.h"
#include "port/vorn_os_timer.h"
#include "media/jpl_media.h"
#include "nativeui/native_form.h"
#include "net/push_registry.h"
#include "pim/pim_natives.h"
#include "port/jpl_zip.h"
#include "port/vorn_main_window.h"
#include "net/socket_natives.h"
#include "wma/wma.h"

namespace {

// The loop flags. The exit flag is written by the UI thread (and any poster of the shutdown code),
// the others on the VM thread.
struct LoopState {
  std::atomic<bool> exitRequested{false};
  std::atomic<bool> stopped{false};
  std::atomic<bool> restart{false};
  std::atomic<int32_t> lastExitStatus{0};
  // The registered Java input sink; null while none is registered.
  std::atomic<void*> sink{nullptr};
  uint32_t pausedWaitMs = 50;
  // When the ending began (OPL_os_monotonicMillis), -1 before: the stop asked for, and the last
  // run's stop.
  std::atomic<int64_t> stopAskedAt{-1};
  std::atomic<int64_t> lastRunEndedAt{-1};
};
LoopState g_loop;

HANDLE endingEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The ending has begun at `*since` (kept when it had begun before).
void noteEnding(std::atomic<int64_t>* since) {
  int64_t unset = -1;
  since->compare_exchange_strong(unset, OPL_os_monotonicMillis());
  SetEvent(endingEvent());
}

bool paused() { return Vorn_isPaused() != 0; }

// The upcall dispatcher wakes the Java event thread through the sink's event: one thread reads both
// the input ring and the upcall events.
void wakeEventThread() {
  if (void* sink = g_loop.sink.load()) vorn::VornVM_signalNativeEvent(static_cast<vorn::NativeEvent*>(sink));
}

}  // namespace

void Vorn_setPausedWait(uint32_t ms) { g_loop.pausedWaitMs = ms; }

extern "C" {

int32_t Vorn_lastExitStatus() { return g_loop.lastExitStatus.load(); }

int32_t Vorn_vmStateCallback(int32_t, int32_t done, int32_t, int32_t next, int32_t exitStatus, int32_t) {
  if (done == 0 || next != vorn::kRunStop) return 0;
  g_loop.stopped.store(true);
  g_loop.lastExitStatus.store(exitStatus);
  g_loop.restart.store(exitStatus == 1 || exitStatus == 2 || exitStatus == 5);
  OPL_os_wakeup();
  return 1;
}

void Vorn_requestVmExit() {
  vorn::Vorn_setRunState(vorn::kRunStop, 0, nullptr);
  g_loop.exitRequested.store(true);
  noteEnding(&g_loop.stopAskedAt);
  OPL_os_wakeup();
}

HANDLE Vorn_endingEvent() { return endingEvent(); }

int32_t Vorn_endingStatus() { return g_loop.lastRunEndedAt.load() >= 0 ? g_loop.lastExitStatus.load() : 0; }

int64_t Vorn_endingDeadline() {
  const int64_t asked = g_loop.stopAskedAt.load();
  const int64_t ended = g_loop.lastRunEndedAt.load();
  int64_t deadline = -1;
  if (asked >= 0) deadline = asked + kVornStopGraceMs + kVornTeardownMs;
  if (ended >= 0 && (deadline < 0 || ended + kVornTeardownMs < deadline)) deadline = ended + kVornTeardownMs;
  return deadline;
}

void Vorn_vmRunLoop(int32_t count, const char* const* arguments) {
  Vorn_disarmSliceTimer();
  g_loop.stopped.store(false);
  g_loop.exitRequested.store(false);
  g_loop.restart.store(false);
  g_loop.stopAskedAt.store(-1);
  g_loop.lastRunEndedAt.store(-1);
  ResetEvent(endingEvent());
  jpl_file_init();
  if (Vorn_uiStart() != 0) {
    // Without the UI thread no input reaches Java and nothing could end the program: start-up ends
    // here, with a failure status.
    std::fprintf(stderr, "vorn: the UI thread did not start\n");
    g_loop.lastExitStatus.store(-1);
    noteEnding(&g_loop.lastRunEndedAt);
    jpl_file_shutdown();
    return;
  }
  // A receive parks through the kernel's blocking-native protocol from the first run on.
  Vorn_installKernelProtocols(true);
  push_load(true);
  jpl_fileconn_initDirProperties();
  vorn::Vorn_eventsQueuedHook = &wakeEventThread;
  int32_t argumentCount = count;
  // When the stop came: the run gets kVornStopGraceMs from then to end by itself.
  int64_t stopAskedAt = -1;
  // A shutdown requested before a run starts (the UI closed between runs) ends the loop there.
  while (!g_loop.exitRequested.load()) {
    push_reopenAll();
    vorn::Vorn_initRunState(argumentCount, arguments, &Vorn_vmStateCallback);
    vorn::Vorn_setRunState(vorn::kRunActive, 0, nullptr);
    // The request may have come while the run was being set up: it holds over the active state.
    if (g_loop.exitRequested.load()) vorn::Vorn_setRunState(vorn::kRunStop, 0, nullptr);
    while (!g_loop.stopped.load()) {
      const bool exiting = g_loop.exitRequested.load();
      if (paused() && !exiting) {
        OPL_os_waitWakeup(g_loop.pausedWaitMs);
        continue;
      }
      // A stop requested before the VM started leaves nothing to step.
      if (exiting && vorn::runState().currentState == 0) break;
      int64_t graceLeft = INT64_MAX;
      if (exiting) {
        const int64_t now = OPL_os_monotonicMillis();
        // Counted from the request, however long a step took to see it.
        if (stopAskedAt < 0) {
          const int64_t asked = g_loop.stopAskedAt.load();
          stopAskedAt = asked >= 0 && asked < now ? asked : now;
        }
        graceLeft = stopAskedAt + kVornStopGraceMs - now;
        if (graceLeft <= 0) {
          // The MIDlet did not let the run end (a startApp, destroyApp or callback that never
          // returns keeps the application manager from getting there): the user's stop holds.
          std::fprintf(stderr, "vorn: the MIDlet did not end within %d s of the stop; vorn ends it\n",
                       static_cast<int>(kVornStopGraceMs / 1000));
          vorn::Vorn_endRunNow(0);
          continue;
        }
      }
      const int32_t r = vorn::Vorn_runStep(50);
      if (r > 0) OPL_os_waitWakeup(static_cast<uint32_t>(std::min<int64_t>(r, graceLeft)));
    }
    g_loop.stopped.store(false);
    if (!g_loop.restart.load() || g_loop.exitRequested.load()) noteEnding(&g_loop.lastRunEndedAt);
    // What the run printed last without ending its line goes out before anything of the next.
    OPL_os_consoleEndLine();
    // The ended run's sink belonged to its heap.
    g_loop.sink.store(nullptr);
    argumentCount = 0;
    // What the ended run's objects held and their finalizers never freed.
    push_cleanupAfterRun();
    wma_closeAll();
    jpl_pim_cleanupAfterRun();
    jpl_zip_cleanupAfterRun();
    jpl_media_cleanupAfterRun();
    if (!g_loop.restart.load()) break;
    // The next run starts on an empty form window: nothing of the ended run's screens, widgets,
    // commands or title stays on show.
    if (!g_loop.exitRequested.load()) {
      vorn::nativeui::nativeForm_clearForm();
      vorn::nativeui::nativeForm_setTitle(nullptr);
    }
  }
  vorn::Vorn_eventsQueuedHook = nullptr;
  push_shutdown();
  Vorn_installKernelProtocols(false);
  Vorn_uiStop();
  jpl_media_comUninit();
  jpl_file_shutdown();
}

void* OPL_os_initEventSink(void* sink) {
  // Creating the named event here makes sure it exists before the first post.
  static const HANDLE wakeup = CreateEventW(nullptr, FALSE, FALSE, u"vornwakeup");
  g_loop.sink.store(sink);
  return wakeup;
}

void OPL_os_clearEventSink() { g_loop.sink.store(nullptr); }

void OPL_os_postIntEvent(int32_t code) {
  if (code == -1) {
    // The shutdown request is kept whether or not Java listens now: dropping it would leave the VM
    // running with no UI and the main thread waiting for ever.
    Vorn_requestVmExit();
    return;
  }
  void* sink = g_loop.sink.load();
  if (sink == nullptr) return;
  vorn::VornVM_postInputEvent(sink, code);
  OPL_os_wakeup();
}

// ---------------------------------------------------------------------------------------------
// Natives of com/vorn/ams/Main.

int32_t Main_initEventSink(vorn::ClassObject*, vorn::ObjectHeader* queue) {
  OPL_os_initEventSink(queue);
  return 1;
}

void Main_clearEventSink(vorn::ClassObject*) { OPL_os_clearEventSink(); }

void Main_notifyRunState(vorn::ClassObject*, int32_t previous, int32_t next) {
  // Only the pause and the return to active are the Java side's to report; the stop is reported
  // by the run step when the VM has ended.
  if (next != vorn::kRunPaused && next != vorn::kRunActive) return;
  vorn::Vorn_notifyRunState(0, 1, previous, next, 0);
}

}  // extern "C"
