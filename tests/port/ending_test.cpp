// How a MIDlet's run ends, through vorn on the suite tests/port/ending_suites/ending: a MIDlet that
// destroys itself while its threads loop, sleep and wait hears nothing more from them and vorn ends
// at once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

constexpr int kRunMs = 120000;  // one run of a MIDlet, a loaded machine and the sanitizers included

struct MidletRun {
  int status = -1;
  std::vector<std::string> lines;  // after "ending: "
  std::string output;
};

MidletRun run(const testsupport::TempDeviceRoot& root, const std::string& midlet,
              std::map<std::string, std::string> settings = {}) {
  settings.emplace("VORN_DEVICE_ROOT", root.path());
  testsupport::VornChild child(VORN_PROGRAM, {VORN_ENDING_SUITE, midlet}, settings);
  MidletRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines("ending: ")) r.lines.push_back(line.substr(8));
  return r;
}

// Once notifyDestroyed has been called, the MIDlet's threads never run again: the looping one does
// not see the end, the sleeping and the waiting one (woken after 1 s) do not print, the one that
// called notifyDestroyed stops there, and vorn does not wait for any of them. The same with threads
// of the highest priority (the application manager's own), and when a thread of the MIDlet's ends
// it while startApp has not returned.
TEST(Ending, ADestroyedMidletsThreadsStopWithIt) {
  for (const char* midlet : {"Leave", "LeaveEager", "LeaveLater"}) {
    SCOPED_TRACE(midlet);
    testsupport::TempDeviceRoot root;
    const MidletRun r = run(root, midlet);
    EXPECT_EQ(r.status, 0) << r.output;
    std::set<std::string> running;
    for (const std::string& line : r.lines) {
      if (line.size() > 8 && line.substr(line.size() - 8) == " running") running.insert(line);
    }
    EXPECT_EQ(running.size(), 3u) << "the looper, the sleeper and the waiter ran before the end\n" << r.output;
    ASSERT_FALSE(r.lines.empty()) << r.output;
    EXPECT_EQ(r.lines.back(), "destroying") << "the MIDlet's threads printed after the end\n" << r.output;
  }
}

}  // namespace
