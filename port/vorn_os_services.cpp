#include "port/vorn_os_services.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "kernel/kni.h"
#include "port/vorn_properties.h"

namespace {

// The console line: "[JAVA]", then the characters. A line longer than the buffer goes out in
// pieces, the later ones without the tag, so that it reads as the one line the MIDlet printed.
constexpr int kConsoleLine = 512;
constexpr int kConsolePrefix = 6;
constexpr char16_t kConsoleTag[kConsolePrefix + 1] = u"[JAVA]";
char16_t g_console[kConsoleLine] = u"[JAVA]";
int g_consolePosition = kConsolePrefix;
// Whether a piece of the current line went out already (the line continues without its tag).
bool g_consoleContinues = false;

// Writes the characters gathered so far as one piece of debug output.
void writeConsolePiece(int end) {
  if (end == 0) return;
  g_console[end] = 0;
  OutputDebugStringW(g_console);
}

// Milliseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetMillis = 11644473600000LL;

// The millisecond clock: the tick counter from a base read off the wall clock, which is consulted
// at most once a second and followed when it differs by more than 2 s (the user set the clock).
// The VM thread and the push registry's watcher read it, so re-basing runs under a lock.
struct ClockState {
  std::mutex lock;
  DWORD tickBase = 0;
  int64_t millisBase = 0;  // 0: never read
  int64_t lastWallCheck = 0;
};
ClockState g_clock;

// The local wall clock in milliseconds since 1970; 0 when it cannot be converted.
int64_t localWallMillis() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  if (!SystemTimeToFileTime(&now, &file)) return 0;
  const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(file.dwHighDateTime) << 32 | file.dwLowDateTime);
  return ticks / 10000 - kEpochOffsetMillis;
}

}  // namespace

extern "C" {

void OPL_os_consoleWrite(int32_t c) {
  const auto unit = static_cast<char16_t>(c);
  if (unit == 0) {
    // The debug output takes strings that a U+0000 would end: the line so far goes out, the
    // character itself as the one byte it is on standard error (where the debug output goes too),
    // and the rest of the line follows.
    writeConsolePiece(g_consolePosition);
    g_consolePosition = 0;
    g_consoleContinues = true;
    std::fputc(0, stderr);
    std::fflush(stderr);
    return;
  }
  g_console[g_consolePosition++] = unit;
  if (unit == '\n') {
    writeConsolePiece(g_consolePosition);
    std::copy(kConsoleTag, kConsoleTag + kConsolePrefix, g_console);
    g_consolePosition = kConsolePrefix;
    g_consoleContinues = false;
  } else if (g_consolePosition >= kConsoleLine - 1) {
    // A full buffer goes out and the line goes on; a high surrogate waits for its pair.
    const bool split = unit >= 0xD800 && unit < 0xDC00;
    writeConsolePiece(split ? g_consolePosition - 1 : g_consolePosition);
    g_console[0] = unit;
    g_consolePosition = split ? 1 : 0;
    g_consoleContinues = true;
  }
}

void OPL_os_consoleEndLine() {
  if (g_consoleContinues || g_consolePosition != kConsolePrefix) OPL_os_consoleWrite('\n');
}

void ConsoleOutputStream_consoleWrite(vorn::ClassObject*, int32_t c) { OPL_os_consoleWrite(c); }

void OPL_os_vornLine(const char16_t* text, size_t count) {
  // A line of vorn's own stands on a line of its own: a MIDlet's line left unterminated is ended
  // first, as the end of its run ends it.
  OPL_os_consoleEndLine();
  // The debug output takes strings that a U+0000 would end; none is cut short.
  std::u16string line(text, count);
  std::replace(line.begin(), line.end(), u'\0', u'\uFFFD');
  line += u'\n';
  OutputDebugStringW(line.c_str());
}

void ConsoleOutputStream_writeVornLine(vorn::ClassObject*, vorn::StringObject* line) {
  if (line == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  OPL_os_vornLine(line->chars(), static_cast<size_t>(line->count));
}

int64_t OPL_os_currentTimeMillis() {
  std::lock_guard<std::mutex> guard(g_clock.lock);
  int64_t value = 0;
  bool haveValue = false;
  if (g_clock.millisBase != 0) {
    const DWORD t = GetTickCount();
    const uint32_t elapsed = t - g_clock.tickBase;  // wraps with the counter
    value = g_clock.millisBase + elapsed;
    haveValue = true;
    if (elapsed >= 0x80000000u) {
      // Half-way round the counter the base moves up, so a wrap never reads as going back.
      g_clock.millisBase = value;
      g_clock.tickBase = t;
    }
    if (value - g_clock.lastWallCheck < 1000) return value;
  }
  const int64_t wall = localWallMillis();
  if (haveValue && wall - value >= -2000 && wall - value <= 2000) {
    g_clock.lastWallCheck = value;
    return value;
  }
  g_clock.millisBase = wall;
  g_clock.tickBase = GetTickCount();
  g_clock.lastWallCheck = wall;
  return wall;
}

void Vorn_resetClockForTesting() {
  std::lock_guard<std::mutex> guard(g_clock.lock);
  g_clock.millisBase = 0;
  g_clock.tickBase = 0;
  g_clock.lastWallCheck = 0;
}

int64_t System_currentTimeMillis(vorn::ClassObject*) { return OPL_os_currentTimeMillis(); }

vorn::StringObject* System_getProperty(vorn::ClassObject*, vorn::StringObject* name) {
  char buffer[128];
  if (vorn::VornKNI_StringToUtf8(name, buffer, sizeof buffer) < 0) return nullptr;
  const char* value = Vorn_getProperty(buffer);
  return value != nullptr ? vorn::VornKNI_NewStringFromUtf8(value) : nullptr;
}

}  // extern "C"
