// The internal consistency check used by every subsystem.
//
// A failed check writes
//   "\r\n*** ASSERTION FAILED in <source path>(<line>):\r\n<expression>\r\n"
// to the debug output and stops the process. The source path and line are those the check names:
// VORN_ASSERT names the C++ file and line, VORN_ASSERT_AT a module path and line of its own (the
// path under which the module is known on the phone) with the expression text it reports.
#pragma once

[[noreturn]] void Vorn_assertFailed(const char* path, int line, const char* expression);

// The exit status of a process stopped by a failed check.
inline constexpr int kVornAssertExitStatus = 3;

#define VORN_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : Vorn_assertFailed(__FILE__, __LINE__, #expr))

#define VORN_ASSERT_AT(cond, path, line, text) \
  ((cond) ? static_cast<void>(0) : Vorn_assertFailed((path), (line), (text)))
