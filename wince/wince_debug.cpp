// Debug output: what the phone sends to the debugger goes to standard error here, as UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wince/wince_check.h"
#include "wince/wince_utf.h"
#include "wince/winsys_internal.h"

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  std::string out;
  for (const WCHAR* p = text; *p != 0; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    wince::appendUtf8(out, c);
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  // Everything the program prints (a MIDlet's System.out and System.err included) passes here,
  // which is where a key script's awaits see it.
  winsys::inputScriptNoteOutput(out);
}

namespace wince {

void checkFailed(const char* path, int line, const char* expression) {
  std::fprintf(stderr, "\r\n*** STAND-IN CHECK FAILED in %s(%d):\r\n%s\r\n", path, line, expression);
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace wince
