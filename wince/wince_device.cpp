// Where the device's storage lives on the host.
#include "wince_device.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace wince {

std::string deviceRoot() {
  const char* root = std::getenv("VORN_DEVICE_ROOT");
  if (root != nullptr && *root != '\0') return root;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/vorn/device";
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return "./vorn-device";
  return home + "/.local/share/vorn/device";
}

}  // namespace wince
