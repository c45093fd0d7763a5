// A program run with a key script (VORN_INPUT_SCRIPT) on a device root of the test's own, its
// screens going to a file of their own (VORN_SCREEN_PNG); the "go" files a script awaits while
// the test watches the screens.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace testsupport {

class ScriptedRun {
 protected:
  // Runs the program with the keys as its script (none when `keys` is empty); its status.
  int runScripted(const std::string& program, const std::vector<std::string>& args, const std::string& keys,
                  std::string* output, const std::function<void(const std::string&)>& watch = nullptr) {
    if (!keys.empty()) {
      std::ofstream(script_) << keys;
      setenv("VORN_INPUT_SCRIPT", script_.c_str(), 1);
    }
    setenv("VORN_SCREEN_PNG", png_.c_str(), 1);
    const int status = runProgram(program, args, output, watch);
    unsetenv("VORN_INPUT_SCRIPT");
    unsetenv("VORN_SCREEN_PNG");
    return status;
  }
  // A "go" file for the script to await.
  std::string go(const std::string& name) const { return root_.host("go-" + name); }

  TempDeviceRoot root_;
  std::string script_ = root_.host("keys.txt");
  std::string png_ = root_.host("screen.png");
};

}  // namespace testsupport
