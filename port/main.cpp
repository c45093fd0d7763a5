// The program entry of vorn on this machine: the host's arguments become the platform's UTF-16
// command line (an argument with a space or line feed in quotes, as the platform's shell passes
// it), and WinMain runs the start-up. Its result is the process's exit status. Where a display is
// available the phone's screen, keypad and speaker are a desktop window (wince_desktop.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/low_memory.h"
#include "m3g/engine_testing.h"
#include "media/jpl_media.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os.h"
#include "port/vorn_run_loop.h"
#include <wince_desktop.h>
#include "wince/wince_media_decode.h"
#include "wince/wince_utf.h"

namespace {

// VORN_EXIT_REPORT=1: what the runs left allocated once the VM thread has ended. Every native peer
// of a run (3D objects, image buffers, streams) is freed by its finalizer when the VM stops, so only
// the kernel's own records for the process stay in low memory.
void reportWhatIsLeft() {
  const char* setting = std::getenv("VORN_EXIT_REPORT");
  if (setting == nullptr || std::strcmp(setting, "1") != 0) return;
  std::fprintf(stderr, "vorn: at exit %lld blocks of the 3D engine and %zu bytes of low memory in use\n",
               static_cast<long long>(m3g_liveBlocks()), Vorn_lowMemoryInfo().bytesInUse);
  // A player that no one closed keeps its media graph (and its event window's notices) for good.
  std::fprintf(stderr, "vorn: media players open at exit: %d\n", static_cast<int>(jpl_media_livePlayerCount()));
  std::fprintf(stderr, "vorn: media COM uses at exit: %d\n", static_cast<int>(jpl_media_userCount()));
}

}  // namespace

int main(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    std::u16string wide;
    if (!wince::utf8ToUtf16(arg, &wide)) {
      std::fprintf(stderr, "vorn: argument %d is not UTF-8\n", i);
      return 2;
    }
    const bool quote = arg.empty() || arg.find_first_of(" \n") != std::string::npos;
    if (!line.empty()) line += u' ';
    if (quote) line += u'"';
    line += wide;
    if (quote) line += u'"';
  }
  WinceDesktop_Enable();
  // Said once at start rather than when the first MIDI player fails: a missing SoundFont is a
  // setting of this machine, not a fault of the MIDlet that meets it.
  wince::noteMissingMidiSoundFont();
  const int status = WinMain(nullptr, nullptr, line.data(), 0) & 0xFF;
  // The UI thread first: it opens the desktop's window and hands it its screens.
  const bool uiEnded = Vorn_awaitUiThreadEnd(Vorn_endingDeadline());
  const bool desktopClosed = uiEnded && WinceDesktop_Close();
  reportWhatIsLeft();
  if (!uiEnded || !desktopClosed) {
    // A thread still runs (a UI thread slow to end, a window whose display or sound server does
    // not answer): exit()'s teardown of the stand-in and of the libraries would go on under it.
    // The process ends here, its output written out.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
  }
  return status;
}
