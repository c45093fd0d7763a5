// The program entry of vorn on this machine: the host's arguments become the platform's UTF-16
// command line (an argument with a space or line feed in quotes, as the platform's shell passes
// it), and WinMain runs the start-up. Its result is the process's exit status. Where a display is
// available the phone's screen, keypad and speaker are a desktop window (wince_desktop.h).
#include <cstdio>
#include <string>

#include "port/vorn_os.h"
#include <wince_desktop.h>
#include "wince/wince_utf.h"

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
  const int status = WinMain(nullptr, nullptr, line.data(), 0) & 0xFF;
  WinceDesktop_Close();
  return status;
}
