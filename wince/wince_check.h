// The stand-in's own check of how it is called. The stand-in sits below the system's assertion
// routine (which reports through OutputDebugStringW), so a failed check writes its report straight
// to standard error and stops the process the same way.
#pragma once

namespace wince {
[[noreturn]] void checkFailed(const char* path, int line, const char* expression);
}

#define WINCE_CHECK(expr) \
  ((expr) ? static_cast<void>(0) : ::wince::checkFailed(__FILE__, __LINE__, #expr))
