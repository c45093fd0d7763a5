#include "port/vorn_os_services.h"

#include <windows.h>

#include "kernel/kni.h"
#include "port/vorn_properties.h"

namespace {

// The console line: "[JAVA]", then the characters.
constexpr int kConsoleLine = 512;
constexpr int kConsolePrefix = 6;
char16_t g_console[kConsoleLine] = u"[JAVA]";
int g_consolePosition = kConsolePrefix;

// Milliseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetMillis = 11644473600000LL;

}  // namespace

extern "C" {

void OPL_os_consoleWrite(int32_t c) {
  g_console[g_consolePosition++] = static_cast<char16_t>(c);
  if (c == '\n' || g_consolePosition >= kConsoleLine - 1) {
    g_console[g_consolePosition] = 0;
    OutputDebugStringW(g_console);
    g_consolePosition = kConsolePrefix;
  }
}

void ConsoleOutputStream_consoleWrite(vorn::ClassObject*, int32_t c) { OPL_os_consoleWrite(c); }

int64_t OPL_os_currentTimeMillis() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  if (!SystemTimeToFileTime(&now, &file)) return 0;
  const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(file.dwHighDateTime) << 32 | file.dwLowDateTime);
  return ticks / 10000 - kEpochOffsetMillis;
}

int64_t System_currentTimeMillis(vorn::ClassObject*) { return OPL_os_currentTimeMillis(); }

vorn::StringObject* System_getProperty(vorn::ClassObject*, vorn::StringObject* name) {
  char buffer[128];
  if (vorn::VornKNI_StringToUtf8(name, buffer, sizeof buffer) < 0) return nullptr;
  const char* value = Vorn_getProperty(buffer);
  return value != nullptr ? vorn::VornKNI_NewStringFromUtf8(value) : nullptr;
}

void OPL_os_wakeup() {
  static const HANDLE wakeup = CreateEventW(nullptr, FALSE, FALSE, u"vornwakeup");
  SetEvent(wakeup);
}

}  // extern "C"
