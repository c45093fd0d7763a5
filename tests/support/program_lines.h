// What a program printed, line by line: the lines that carry a prefix (a MIDlet's "demo: ", the
// launcher's "vorn: "), from the prefix to the end of the line, in the order printed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> linesWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = 0; (at = output.find(prefix, at)) != std::string::npos;) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end - at));
    at = end;
  }
  return lines;
}

}  // namespace testsupport
