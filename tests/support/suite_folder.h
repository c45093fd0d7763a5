// The storage folder of an installed suite under windows/appdb of a device root, found as the
// application manager finds it: the listed folder whose suite.txt gives that MIDlet-Vendor and
// MIDlet-Name.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The folder relative to the root ("windows/appdb/suite-1"); "" when no installed suite has that
// vendor and name.
inline std::string suiteStorageFolder(const std::string& root, const std::string& vendor, const std::string& name) {
  auto text = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string base = root + "/windows/appdb/";
  const std::string list = text(base + "selector.utf");
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    start = end + 1;
    const std::string attributes = "\n" + text(base + folder + "/suite.txt");
    if (!folder.empty() && attributes.find("\nMIDlet-Name: " + name + "\n") != std::string::npos &&
        attributes.find("\nMIDlet-Vendor: " + vendor + "\n") != std::string::npos)
      return "windows/appdb/" + folder;
  }
  return "";
}

}  // namespace testsupport
