// A device root of its own for a test: a fresh temporary folder that VORN_DEVICE_ROOT names while
// the object lives, removed (with everything in it) afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

class TempDeviceRoot {
 public:
  TempDeviceRoot() {
    const char* old = std::getenv("VORN_DEVICE_ROOT");
    if (old != nullptr) {
      hadOld_ = true;
      old_ = old;
    }
    setenv("VORN_DEVICE_ROOT", path().c_str(), 1);
  }
  ~TempDeviceRoot() {
    if (hadOld_) {
      setenv("VORN_DEVICE_ROOT", old_.c_str(), 1);
    } else {
      unsetenv("VORN_DEVICE_ROOT");
    }
  }
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

  const std::string& path() const { return folder_.path(); }
  // The host path of a relative path under the root ("My Documents/a.txt").
  std::string host(const std::string& relative) const { return folder_.file(relative); }

  // Writes a host file (folders on the way are made).
  void write(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(host(relative)).parent_path());
    std::ofstream(host(relative), std::ios::binary) << content;
  }
  // The content of a host file; "<missing>" when it cannot be read.
  std::string read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void mkdirs(const std::string& relative) const { std::filesystem::create_directories(host(relative)); }

 private:
  TempFolder folder_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace testsupport
