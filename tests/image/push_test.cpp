// The push registry as a suite meets it in vorn: the suite's MIDlet-Push-<n> attributes become its
// static registrations, and a message for a registered port launches the registered MIDlet from
// the launcher, which reads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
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

#include "tests/support/scripted_run.h"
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

// A loopback client of the phone's port: sends a line and reads the answer to its end. The phone
// is a real peer on 127.0.0.1; every read is bounded (60 s), and a failure says where it happened.
std::string talkTo(uint16_t port, const std::string& line) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return "(no socket)";
  timeval limit{60, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    answer = "(connect failed)";
  } else if (send(s, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    answer = "(send failed)";
  } else {
    char buffer[256];
    ssize_t n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    if (n < 0) answer += "(no end within 60 s)";
  }
  close(s);
  return answer;
}

class Push : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  // vorn over the suite (installed, or found installed already), which offers its MIDlets in the
  // launcher.
  int run(const std::string& keys, std::string* output,
          const std::function<void(const std::string&)>& watch = nullptr,
          const char* suite = VORN_PUSH_SUITE) {
    return runScripted(VORN_PROGRAM, {suite}, keys, output, watch);
  }
  // Chooses the launcher list's entry `index` (0 the first) once the list shows, and once the
  // program has printed `until` takes Exit, the menu's last item; the exit status.
  int launchFromTheList(int index, const std::string& until, std::string* output) {
    // A screen of an earlier run on the device must not pass for the list.
    std::error_code ec;
    std::filesystem::remove(png_, ec);
    ScreenWatcher watcher(png_, {{launcherReady, go("list")}});
    // The list drawn and its window active: keys go to it.
    std::string keys = "await file " + go("list") + "\nawait title MIDlets\n";
    for (int i = 0; i < index; ++i) keys += "key DOWN\n";
    // Each MIDlet runs in a VM run of its own: the launcher's title tells that its list is back.
    keys += "key SELECT\nawait printed " + until + "\nawait title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
    const int status = run(keys, output);
    watcher.stop();
    return status;
  }
};

// The Sender (the list's first MIDlet) sends a text to the phone's own number at port 5123 and
// ends; the message comes back to the phone, where the Receiver's registration holds it, and the
// launcher starts the Receiver without anyone choosing it. The Receiver finds its connection among
// those with input waiting and reads the message. A registration that names no MIDlet of the
// suite is left out and said so.
TEST_F(Push, AMessageForARegisteredPortLaunchesItsMidletFromTheLauncher) {
  std::string output;
  EXPECT_EQ(launchFromTheList(0, "midlet: received", &output), 0) << output;  // the Sender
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

// A client connecting to the suite's registered server socket launches the registered MIDlet from
// the launcher, with nobody choosing it; the MIDlet opens its port through Connector.open, accepts
// the very connection that launched it, reads the client's line and answers.
TEST_F(Push, AClientOfARegisteredServerSocketLaunchesItsMidletWhichReadsItsBytes) {
  std::thread client;
  std::string answer;
  // The registration listens before the first screen: the client connects once the launcher shows.
  ScreenWatcher watcher(png_, {{[&](const Screen& s) {
                                  if (!launcherReady(s)) return false;
                                  if (!client.joinable()) {
                                    client = std::thread([&] { answer = talkTo(5125, "hello through a socket\n"); });
                                  }
                                  return true;
                                },
                                go("list")}});
  const std::string keys = "await file " + go("list") + "\n"
                           "await printed midlet: read\n"
                           "await title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
  std::string output;
  const int status = run(keys, &output, nullptr, VORN_PUSH_SOCKET_SUITE);
  watcher.stop();
  if (client.joinable()) client.join();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "midlet: waiting socket://:5125 for vorn.push.ServerMidlet",
      "midlet: listening on 5125",
      "midlet: read \"hello through a socket\"",
  };
  EXPECT_EQ(linesWith(output, "midlet: "), expected) << output;
  EXPECT_EQ(answer, "thanks\n") << output;
  EXPECT_EQ(linesWith(output, "vorn: launching "), std::vector<std::string>{"vorn: launching Server"}) << output;
  EXPECT_EQ(linesWith(output, "vorn: push: "),
            std::vector<std::string>{"vorn: push: socket://:5125 launches vorn.push.ServerMidlet"})
      << output;
}

// The Alarm Setter (the list's fifth MIDlet) sets an alarm a second ahead for the Alarm MIDlet and
// ends; when the time comes the launcher starts the Alarm MIDlet without anyone choosing it.
TEST_F(Push, AnAlarmLaunchesItsMidletFromTheLauncher) {
  ScreenWatcher watcher(png_, {{launcherReady, go("list")}});
  const std::string keys = "await file " + go("list") + "\nawait title MIDlets\n"
                           "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey SELECT\n"  // Alarm Setter
                           "await printed midlet: started by the alarm\n"
                           "await title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
  std::string output;
  const int status = run(keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {"midlet: alarm set, none before: true",
                                             "midlet: started by the alarm"};
  EXPECT_EQ(linesWith(output, "midlet: "), expected) << output;
  const std::vector<std::string> launched = {"vorn: launching Alarm Setter", "vorn: launching Alarm"};
  EXPECT_EQ(linesWith(output, "vorn: launching "), launched) << output;
  EXPECT_EQ(linesWith(output, "vorn: push: "), std::vector<std::string>{"vorn: push: alarm:// launches vorn.push.AlarmMidlet"})
      << output;
}

// A thread blocked in receive() is parked: over five seconds the whole program uses almost no CPU
// (measured from /proc while the script waits), and the message that the MIDlet's Send then sends
// to its own port wakes it at once.
TEST_F(Push, AReceiveWithNothingToReadParksUntilAMessageWakesIt) {
  ScreenWatcher watcher(png_, {{launcherReady, go("list")},
                               {[](const Screen& s) { return !launcherReady(s); }, go("form")},
                               {launcherReady, go("back")}});
  const std::string keys = "await file " + go("list") + "\nawait title MIDlets\n"
                           "key DOWN\nkey DOWN\nkey SELECT\n"  // Blocked
                           "await printed midlet: receiving\n"
                           "await file " + go("form") + "\nawait title Blocked\n"
                           "await 60000 file " + go("measured") + "\n"
                           "key SOFT1\n"  // Send
                           "await printed midlet: woken\n"
                           "await file " + go("back") + "\n"  // the MIDlet has ended
                           "await title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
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
  const std::string keys = "await file " + go("list") + "\nawait title MIDlets\n"
                           "key DOWN\nkey DOWN\nkey DOWN\nkey SELECT\n"  // Listening
                           "await printed midlet: read \"text 3\"\n"
                           "await title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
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

namespace {

// What a MIDlet registers at run time lasts: on a new phone (no application folder yet) the
// Registrar registers an SMS port and an alarm, which are written to the registry's file beside the
// suite's static registration, and the next start of vorn on the same device finds both again.
TEST_F(Push, RegistrationsMadeAtRunTimeAreKeptForTheNextStart) {
  // The stand-in's file system ignores case in names, and keeps them as it first made them.
  auto findList = [&]() -> std::string {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path(), ec)) {
      if (e.path().filename() == "pushlist.txt") return e.path().string();
    }
    return {};
  };
  ASSERT_FALSE(std::filesystem::exists(root_.host("Windows"))) << "a new phone has no application folder";
  std::string first;
  ASSERT_EQ(runScripted(VORN_PROGRAM, {VORN_PUSH_SUITE, "Registrar"}, "", &first), 0) << first;
  EXPECT_EQ(linesWith(first, "midlet: "),
            (std::vector<std::string>{
                "midlet: registered before: sms://:5123 for vorn.push.ReceiverMidlet from *",  // the suite's own
                "midlet: alarm before: 0"}))
      << first;
  const std::string path = findList();
  ASSERT_NE(path.find("/appdb/pushlist.txt"), std::string::npos) << "no pushlist.txt in the application folder";
  std::ifstream list(path);
  std::stringstream text;
  text << list.rdbuf();
  EXPECT_NE(text.str().find("sms://:5130"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("alarm://"), std::string::npos) << text.str();

  std::string second;
  ASSERT_EQ(runScripted(VORN_PROGRAM, {VORN_PUSH_SUITE, "Registrar"}, "", &second), 0) << second;
  EXPECT_EQ(linesWith(second, "midlet: "),
            (std::vector<std::string>{
                "midlet: registered before: sms://:5130 for vorn.push.ReceiverMidlet from +1555* sms://:5123 for "
                "vorn.push.ReceiverMidlet from *",
                "midlet: alarm before: 4102444800000"}))
      << second;
}

}  // namespace

namespace {

// A thread blocked in receive() with no message coming is woken by the user's Close, which closes
// the connection from the event thread: the receive ends with InterruptedIOException.
TEST_F(Push, CloseWakesAReceiveWithInterruptedIOException) {
  const std::string keys = "await printed midlet: receiving\n"
                           "await title Closing\n"
                           "key SOFT1\n";  // Close
  std::string output;
  ASSERT_EQ(runScripted(VORN_PROGRAM, {VORN_PUSH_SUITE, "Closing"}, keys, &output), 0) << output;
  std::vector<std::string> lines = linesWith(output, "midlet: ");
  // Which of the two threads prints first after the close is theirs to decide.
  std::sort(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
  const std::vector<std::string> expected = {
      "midlet: receiving", "midlet: closed",
      "midlet: receive ended by java.io.InterruptedIOException: Connection closed"};
  EXPECT_EQ(lines, expected) << output;
}

}  // namespace

namespace {

// Binary messages go as WDP datagrams through the phone's WAP stack and come back when sent to
// its own number: a MIDlet that has its port open receives its own at once.
TEST_F(Push, ABinaryMessageArrivesAsADatagramForAnOpenPort) {
  std::string output;
  ASSERT_EQ(runScripted(VORN_PROGRAM, {VORN_PUSH_SUITE, "Datagram"}, "", &output), 0) << output;
  EXPECT_EQ(linesWith(output, "midlet: "),
            (std::vector<std::string>{"midlet: sent", "midlet: received bytes 01 02 03 ff from sms://+15550100"}))
      << output;
}

// A binary message for a registered port launches the registered MIDlet from the launcher, which
// reads it.
TEST_F(Push, ABinaryMessageForARegisteredPortLaunchesItsMidlet) {
  std::string output;
  EXPECT_EQ(launchFromTheList(5, "midlet: received", &output), 0) << output;  // the Binary Sender
  const std::vector<std::string> expected = {
      "midlet: sent",
      "midlet: waiting sms://:5123 for vorn.push.ReceiverMidlet",
      "midlet: received bytes 0b 1e 57 from sms://+15550100",
  };
  EXPECT_EQ(linesWith(output, "midlet: "), expected) << output;
  const std::vector<std::string> launched = {"vorn: launching Binary Sender", "vorn: launching Receiver"};
  EXPECT_EQ(linesWith(output, "vorn: launching "), launched) << output;
}

}  // namespace
