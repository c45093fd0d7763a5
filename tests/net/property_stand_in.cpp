// The system-property store and the destination-network choice as the connection-manager port
// uses them, for the port's tests while they build without the platform port.
#include <map>
#include <string>

#include "port/jpl_deviceinfo.h"
#include "port/vorn_properties.h"

namespace {
std::map<std::string, std::string>& properties() {
  static std::map<std::string, std::string> store;
  return store;
}
}  // namespace

const char* Vorn_setProperty(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return nullptr;
  return (properties()[name] = value).c_str();
}

const char* Vorn_getProperty(const char* name) {
  auto found = properties().find(name);
  return found == properties().end() ? nullptr : found->second.c_str();
}

int Vorn_removeProperty(const char* name) {
  if (name == nullptr) return 0;
  properties().erase(name);
  return 1;
}

// The device information's destination-network choice (port/jpl_deviceinfo.h).
namespace {
int g_usePreDestNet = 0;
}
int jpl_deviceinfo_getUsePreDestNet() { return g_usePreDestNet; }
void jpl_deviceinfo_setUsePreDestNet(int use) { g_usePreDestNet = use; }
