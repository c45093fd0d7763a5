#include "kernel/vorn_assert.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void Vorn_assertFailed(const char* path, int line, const char* expression) {
  char lineText[16];
  std::snprintf(lineText, sizeof lineText, "%d", line);
  std::string report = "\r\n*** ASSERTION FAILED in ";
  report += path != nullptr ? path : "";
  report += '(';
  report += lineText;
  report += "):\r\n";
  report += expression != nullptr ? expression : "";
  report += "\r\n";

  // The report is ASCII; widen it byte by byte for the platform's debug output.
  std::u16string wide(report.begin(), report.end());
  OutputDebugStringW(wide.c_str());
  std::_Exit(kVornAssertExitStatus);
}
