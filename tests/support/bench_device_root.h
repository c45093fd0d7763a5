// A device root of a benchmark's own, in a new folder under `parent`, removed with everything in it
// when the object goes. Benchmarks that time flushes make it beside the build rather than in /tmp,
// which may be memory: a flush should reach a disk.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

class BenchDeviceRoot {
 public:
  explicit BenchDeviceRoot(const std::string& parent) {
    std::string pattern = parent + "/vorn-bench-XXXXXX";
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
  }
  ~BenchDeviceRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchDeviceRoot(const BenchDeviceRoot&) = delete;
  BenchDeviceRoot& operator=(const BenchDeviceRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport
