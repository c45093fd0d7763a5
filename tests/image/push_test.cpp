// The push registry as a suite meets it in vorn: the suite's MIDlet-Push-<n> attributes become its
// static registrations, and a message for a registered port launches the registered MIDlet from
// the launcher, which reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

using testsupport::linesWith;
using testsupport::Screen;
using testsupport::ScreenWatcher;

// The CPU time (user and system, in clock ticks) of this process's child running the program;
// -1 when there is none.
long childCpuTicks() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) continue;
    // pid (comm) state ppid ... utime (14th) stime (15th); comm may hold blanks, so read after ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long value = 0;
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid != getpid()) continue;
    long ticks = 0;
    for (int field = 5; field <= 15 && fields >> value; ++field) {
      if (field >= 14) ticks += value;
    }
    return ticks;
  }
  return -1;
}

// The launcher's list takes keys: its left soft key shows Launch (six letters of ink).
bool launcherReady(const Screen& s) { return testsupport::inkRuns(s, s.height - 24, s.height - 2, 4, s.width / 2 - 4) == 6; }

class Push : public ::testing::Test {
 protected:
  int run(const std::string& keys, std::string* output,
          const std::function<void(const std::string&)>& watch = nullptr) {
    std::ofstream(script_) << keys;
    setenv("VORN_INPUT_SCRIPT", script_.c_str(), 1);
    setenv("VORN_SCREEN_PNG", png_.c_str(), 1);
    const int status = testsupport::runProgram(VORN_PUSH_SUITE_PROGRAM, {}, output, watch);
    unsetenv("VORN_INPUT_SCRIPT");
    unsetenv("VORN_SCREEN_PNG");
    return status;
  }
  // A "go" file for the script to await.
  std::string go(const std::string& name) const { return root_.host("go-" + name); }

  testsupport::TempDeviceRoot root_;
  const std::string script_ = root_.host("keys.txt");
  const std::string png_ = root_.host("screen.png");
};

// The Sender (the list's first MIDlet) sends a text to the phone's own number at port 5123 and
// ends; the message comes back to the phone, where the Receiver's registration holds it, and the
// launcher starts the Receiver without anyone choosing it. The Receiver finds its connection among
// those with input waiting and reads the message. A registration that names no MIDlet of the
// suite is left out and said so.
TEST_F(Push, AMessageForARegisteredPortLaunchesItsMidletFromTheLauncher) {
  ScreenWatcher watcher(png_, {{launcherReady, go("list")}});
  const std::string keys = "await file " + go("list") + "\n"
                           "key SELECT\n"  // the Sender
                           "await printed midlet: received\n"
                           // Exit, the menu's last item: taken when the Receiver has ended
                           "key SOFT2\nkey UP\nkey SELECT\n";
  std::string output;
  const int status = run(keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "midlet: sent",
      "midlet: waiting sms://:5123 for vorn.push.ReceiverMidlet",
      "midlet: received \"hello through push\" from sms://+15550100",
  };
  EXPECT_EQ(linesWith(output, "midlet: "), expected) << output;
  const std::vector<std::string> launched = {"vorn: launching Sender", "vorn: launching Receiver"};
  EXPECT_EQ(linesWith(output, "vorn: launching "), launched) << output;
  EXPECT_EQ(linesWith(output, "vorn: push: "),
            std::vector<std::string>{"vorn: push: sms://:5123 launches vorn.push.ReceiverMidlet"})
      << output;
  EXPECT_EQ(linesWith(output, "vorn: MIDlet-Push-"),
            std::vector<std::string>{"vorn: MIDlet-Push-2 of Push Suite left out: vorn.push.NoSuchMidlet is none of the "
                                     "suite's MIDlets"})
      << output;
}

// A thread blocked in receive() is parked: over five seconds the whole program uses almost no CPU
// (measured from /proc while the script waits), and the message that the MIDlet's Send then sends
// to its own port wakes it at once.
TEST_F(Push, AReceiveWithNothingToReadParksUntilAMessageWakesIt) {
  ScreenWatcher watcher(png_, {{launcherReady, go("list")},
                               {[](const Screen& s) { return !launcherReady(s); }, go("form")},
                               {launcherReady, go("back")}});
  const std::string keys = "await file " + go("list") + "\n"
                           "key DOWN\nkey DOWN\nkey SELECT\n"  // Blocked
                           "await printed midlet: receiving\n"
                           "await file " + go("form") + "\n"
                           "await 60000 file " + go("measured") + "\n"
                           "key SOFT1\n"  // Send
                           "await printed midlet: woken\n"
                           "await file " + go("back") + "\n"  // the MIDlet has ended
                           "key SOFT2\nkey UP\nkey SELECT\n";
  long before = -1;
  long after = -1;
  std::thread measuring;
  std::string output;
  const int status = run(keys, &output, [&](const std::string& soFar) {
    if (measuring.joinable() || soFar.find("midlet: receiving") == std::string::npos) return;
    measuring = std::thread([&] {
      before = childCpuTicks();
      // The interval measured, not a wait for something to happen.
      std::this_thread::sleep_for(std::chrono::seconds(5));
      after = childCpuTicks();
      std::ofstream(go("measured")) << "go";
    });
  });
  if (measuring.joinable()) measuring.join();
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  ASSERT_GE(before, 0) << output;
  ASSERT_GE(after, before);
  const double seconds = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("CPU time over 5 s blocked in receive(): %.2f s\n", seconds);
  EXPECT_LT(seconds, 0.25) << "a parked receive spins";
  const std::vector<std::string> expected = {"midlet: receiving", "midlet: woken by \"wake up\""};
  EXPECT_EQ(linesWith(output, "midlet: "), expected) << output;
}

// A MessageListener is told of each of three messages as it comes, with no receive() waiting;
// they are read after the third notice.
TEST_F(Push, AListenerHearsEachMessageWithoutAReceive) {
  ScreenWatcher watcher(png_, {{launcherReady, go("list")}});
  const std::string keys = "await file " + go("list") + "\n"
                           "key DOWN\nkey DOWN\nkey DOWN\nkey SELECT\n"  // Listening
                           "await printed midlet: read \"text 3\"\n"
                           "key SOFT2\nkey UP\nkey SELECT\n";
  std::string output;
  const int status = run(keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  // The notices may come while the MIDlet is still sending.
  EXPECT_EQ(linesWith(output, "midlet: sent"), std::vector<std::string>{"midlet: sent 3"}) << output;
  std::vector<std::string> heard = linesWith(output, "midlet: notified");
  // Texts, like SMS on a network, may come in another order than they were sent.
  std::vector<std::string> read = linesWith(output, "midlet: read");
  std::sort(read.begin(), read.end());
  heard.insert(heard.end(), read.begin(), read.end());
  const std::vector<std::string> expected = {"midlet: notified 1",      "midlet: notified 2",      "midlet: notified 3",
                                             "midlet: read \"text 1\"", "midlet: read \"text 2\"", "midlet: read \"text 3\""};
  EXPECT_EQ(heard, expected) << output;
}

}  // namespace
