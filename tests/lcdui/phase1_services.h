#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lcdui/kernel_services.h"

namespace vorn::test {

struct ThrownCode {
  int32_t code;
};

struct ServiceLog {
  std::vector<int32_t> collections;
  std::function<void(int32_t)> onCollect;
  bool refuseDib = false;
  int dibsMade = 0;
  int dibsDeleted = 0;
  std::map<std::string, std::string> properties;  // what Vorn_getProperty answers
};
extern ServiceLog serviceLog;

}  // namespace vorn::test
