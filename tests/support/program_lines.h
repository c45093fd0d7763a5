// What a program printed, line by line: the lines that carry a prefix (a MIDlet's "demo: ", the
// launcher's "vorn: "), from the prefix to the end of the line, in the order printed; and the
// lines of vorn's own.
#pragma once

#include <algorithm>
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

// The lines vorn itself said: whole lines that begin "vorn: ", whichever side printed them (a
// MIDlet's console lines begin with the console's tag, "[JAVA]").
inline std::vector<std::string> vornLines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    if (output.compare(at, 6, "vorn: ") == 0) lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace testsupport
