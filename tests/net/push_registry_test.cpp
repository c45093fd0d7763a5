// The push registry's port: "pushlist.txt" read and written, the sender filters, the watcher thread
// on the stand-in's clock (SMS queues, alarms, its start and stop), the run-loop operations and
// the server-socket worker as a native timer against a real loopback client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/push_filter.h"
#include "net/push_list_file.h"
#include "tests/net/push_harness.h"
#include "tests/net/socket_port_fixture.h"
#include "tests/support/loopback_peer.h"
#include "tests/wma/wma_harness.h"

namespace {

using pushtest::entryLines;
using pushtest::PushTest;

TEST_F(PushTest, ListFileTable) {
  const std::string longLine = "Psms://:6000,*,Mid,suite," + std::string(1024 - 25, 'x');
  ASSERT_EQ(longLine.size(), 1024u);
  const std::string longestLine = "Psms://:6001,*,Mid,suite," + std::string(1023 - 25, 'y');
  pushtest::writeFile(list(),
                      "# a comment that is a valid entry Psocket://:1234,*,A,s,0001\n"
                      "#Psms://:5000,*,Mid,suite,0001\n"
                      "P\n"
                      "Psms://:\n"                          // 8 characters: short
                      "Psms://:1\n"                         // 9 characters: read, and an entry
                      "Psms://:0,*,Mid,suite,0002\n"
                      "Psocket://:0,*,Mid,suite,0003\n"     // port 0
                      "Psocket://:65536,*,Mid,suite,0004\n" // past 65535
                      "Psms://:65536,*,Mid,suite,0005\n"
                      "Psms://:50x0,*,Mid,suite,0005\n"     // not a number
                      "Psocket://:65535,*,Mid,suite,0006\n"
                      "Qsocket://:80,*,Mid,suite,0007\n"
                      + longLine + "\n" +                   // over 1023 bytes: passed over
                      longestLine + "\n" +
                      "Palarm://,00000000000003e8,Mid,suite,0000\n"
                      "Palarm://,0000000000003e8,Mid,suite,0000\n"   // 15 digits
                      "Palarm://,00000000000003e8x,Mid,suite,0000\n"
                      "Pftp://:21,*,Mid,suite,0008\n"
                      "Psms://:5000,+49*,Mid,suite,0009\r\n"          // the CR stays in the line
                      "Psms://:7000,*,Mid,suite,000a");               // no line feed: not a line
  push_load(false);
  const std::vector<std::string> expected = {
      "Psms://:1",
      "Psms://:0,*,Mid,suite,0002",
      "Psocket://:65535,*,Mid,suite,0006",
      longestLine,
      "Palarm://,00000000000003e8,Mid,suite,0000",
      "Psms://:5000,+49*,Mid,suite,0009\r",
  };
  EXPECT_EQ(entryLines(), expected);
  PushEntry* alarm = pushtest::entryWithPrefix("Palarm");
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->type, kPushAlarm);
  EXPECT_EQ(alarm->alarmTime, 1000);
  EXPECT_EQ(alarm->state, kStateWaiting);
  PushEntry* sms = pushtest::entryWithPrefix("Psms://:0,");
  ASSERT_NE(sms, nullptr);
  EXPECT_EQ(sms->type, kPushSms);
  EXPECT_EQ(sms->port, 0);
  EXPECT_EQ(sms->id, 2);
  EXPECT_EQ(pushtest::entryWithPrefix("Psocket")->port, 65535);
  EXPECT_EQ(push_isDirty(), 0) << "dropped lines disappear at the next save, which loading does not make";
  EXPECT_EQ(push_watcherRunning(), 1);
}

TEST_F(PushTest, LoadThenSaveReproducesTheFile) {
  const std::string file =
      "Psms://:5000,+49*,com.example.Chat,suite-1,0001\n"
      "Psocket://:8080,192.168.?.*,com.example.Web,suite-1,0002\n"
      "Palarm://,0000012a05f20000,com.example.Clock,suite-2,0000\n"
      "Psms://:0,*,\xE9t\xE9,suite-\xFF,ffff\n";
  pushtest::writeFile(list(), file);
  push_load(false);
  {
    push::PushLock lock;
    ASSERT_TRUE(push::save(push::registry()));
  }
  EXPECT_EQ(pushtest::readFile(list()), file);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.tmp"));
  EXPECT_EQ(pushtest::entryWithPrefix("Psms://:0,")->id, 0xFFFF);
}

// A disk whose writes fail: the old file stays, the temporary one goes and the change is kept.
int32_t failingWrite(intptr_t, const uint8_t*, int32_t) { return -1; }

// The port's file calls, each noted in order ("flush", "rename", "flushFolder"); the one at
// g_failingAt (counted from 0) fails without doing anything.
std::vector<std::string> g_calls;
int g_failingAt = -1;

bool noteCall(const char* name) {
  g_calls.emplace_back(name);
  return static_cast<int>(g_calls.size()) - 1 == g_failingAt;
}

int32_t notedFlush(intptr_t handle) { return noteCall("flush") ? -1 : push_portFileSystem().flush(handle); }
int32_t notedRename(const char16_t* from, int32_t fromCount, const char16_t* to, int32_t toCount) {
  return noteCall("rename") ? -1 : push_portFileSystem().rename(from, fromCount, to, toCount);
}
int32_t notedFlushFolder(const char16_t* path, int32_t count) {
  return noteCall("flushFolder") ? -1 : push_portFileSystem().flushFolder(path, count);
}

TEST_F(PushTest, AFailedSaveKeepsTheOldFileAndTheChange) {
  const std::string file = "Psms://:5000,*,Mid,suite,0001\nPsms://:5001,*,Mid,suite,0002\n";
  pushtest::writeFile(list(), file);
  push_load(false);
  PushEntry* first = pushtest::entryWithPrefix("Psms://:5000");
  {
    push::PushLock lock;
    push::Registry& r = push::registry();
    push::controlEntry(r, first, kControlRemove);
    ASSERT_TRUE(r.dirty);
  }
  PushFileSystem failing = push_portFileSystem();
  failing.write = failingWrite;
  push_setFileSystem(&failing);
  {
    push::PushLock lock;
    push::saveWhenDirty(push::registry());
  }
  EXPECT_EQ(push_isDirty(), 1) << "the change waits for the next save";
  EXPECT_EQ(pushtest::readFile(list()), file);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.tmp"));

  // The rename that puts the committed list in place of the old one fails after the old one went:
  // the save is done (the new list is on the disk as "pushlist.new"), and loading takes it up.
  PushFileSystem noted = push_portFileSystem();
  noted.rename = notedRename;
  g_calls.clear();
  g_failingAt = 1;
  push_setFileSystem(&noted);
  {
    push::PushLock lock;
    EXPECT_TRUE(push::save(push::registry()));
  }
  EXPECT_FALSE(std::filesystem::exists(list()));
  push_setFileSystem(nullptr);
  push_load(false);
  EXPECT_EQ(entryLines(), std::vector<std::string>{"Psms://:5001,*,Mid,suite,0002"});
  // Taken up as the list, so that the next save never leaves a moment without one.
  EXPECT_EQ(pushtest::readFile(list()), "Psms://:5001,*,Mid,suite,0002\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.new"));
  {
    push::PushLock lock;
    ASSERT_TRUE(push::save(push::registry()));
  }
  EXPECT_EQ(pushtest::readFile(list()), "Psms://:5001,*,Mid,suite,0002\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.new"));
}

// A save survives a power cut: the new list's bytes are on the disk before the rename that commits
// it, whose name is flushed before the old list goes, and the rename that puts it in place is
// flushed after. A flush or rename that fails before the commit is a failed save: the old list
// stays and the change waits for the next save; one after it leaves the new list, which loading
// takes up.
TEST_F(PushTest, ASaveFlushesTheListAndItsNameBeforeTheOldOneGoes) {
  struct Case {
    int failingAt;  // the call that fails, -1 for none
    bool saved;
    const char* listAfter;  // what loading finds afterwards
  };
  const std::string oldList = "Psms://:5000,*,Mid,suite,0001\nPsms://:5001,*,Mid,suite,0002\n";
  const std::string newList = "Psms://:5001,*,Mid,suite,0002\n";
  const Case cases[] = {
      {-1, true, "new"},
      {0, false, "old"},  // the new list's bytes
      {1, false, "old"},  // the rename that commits it
      {2, false, "old"},  // its name, the commit: taken back
      {3, true, "new"},   // the rename that puts it in place
      {4, true, "new"},   // the name in place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failing at call " + std::to_string(c.failingAt));
    pushtest::writeFile(list(), oldList);
    push_load(false);
    PushFileSystem noted = push_portFileSystem();
    noted.flush = notedFlush;
    noted.rename = notedRename;
    noted.flushFolder = notedFlushFolder;
    g_calls.clear();
    g_failingAt = c.failingAt;
    push_setFileSystem(&noted);
    PushEntry* first = pushtest::entryWithPrefix("Psms://:5000");
    {
      push::PushLock lock;
      push::Registry& r = push::registry();
      push::controlEntry(r, first, kControlRemove);
      EXPECT_EQ(push::save(r), c.saved);
    }
    push_setFileSystem(nullptr);
    if (c.failingAt < 0) {
      EXPECT_EQ(g_calls, (std::vector<std::string>{"flush", "rename", "flushFolder", "rename", "flushFolder"}));
    }
    EXPECT_EQ(push_isDirty(), c.saved ? 0 : 1) << "a failed save keeps the change to save again";
    EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.tmp"));
    push_load(false);
    EXPECT_EQ(pushtest::readFile(list()), std::string(c.listAfter) == "new" ? newList : oldList);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "pushlist.new"));
  }
}

TEST(PushFilter, SenderAddresses) {
  struct Case {
    const char* filter;
    uint32_t address;
    bool accepted;
  };
  const Case cases[] = {
      {"*,Mid,suite,0001", 0xC0A80A14, true},
      {"*", 0xC0A80A14, true},
      {"192.168.?.*,M", 0xC0A80114, true},      // 192.168.1.20
      {"192.168.?.*,M", 0xC0A80A14, false},     // 192.168.10.20
      {"192.168.*.20", 0xC0A80A14, true},
      {"192.*.1", 0xC0A80101, true},            // 192.168.1.1: the star takes "168.1"
      {"192.168.1.2", 0xC0A80114, false},
      {"192.168.1.20", 0xC0A80114, true},
      {"192.168.1.20?", 0xC0A80114, false},     // '?' needs a character
      {"", 0xC0A80114, false},
      {",", 0xC0A80114, false},
      {"**", 0, true},
      {"0.0.0.0", 0, true},
      {"255.255.255.255", 0xFFFFFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(push_checkSenderAddress(c.filter, c.address), c.accepted);
  }
}

TEST(PushFilter, SmsSenders) {
  struct Case {
    const char* filter;
    const char* sender;
    bool accepted;
  };
  const Case cases[] = {
      {"+49*", "491", true},   {"+49*", "+491", true}, {"49*", "+491", true},    {"49*", "491", true},
      {"+49*", "441", false},  {"*", "", true},        {"*,M,s,0001", "123", true}, {"+4917012345", "+4917012345", true},
      {"49??", "491", false},  {"49??", "4912", true}, {"4*9*1", "4xx9yy1", true}, {"4*9*1", "4xx9yy12", false},
      {"?", "+", false},       {"", "", true},         {"", "1", false},         {"*5", "12345", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " / " << c.sender);
    EXPECT_EQ(push_matchFilter(c.filter, c.sender), c.accepted);
  }
  // Many stars against a long sender that never matches take no exponential time.
  const std::string stars = std::string(60, '*') + "x";
  const std::string sender(255, '1');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(push_matchFilter(stars.c_str(), sender.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(PushTest, TheTwentyFirstMessageDropsTheOldest) {
  pushtest::writeFile(list(), "Psms://:5000,+49*,Mid,suite,0001\n");
  push_load(true);
  PushEntry* e = push_firstEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, kStateWaiting);
  EXPECT_EQ(wma_openPortCount(), 1) << "the registration's port is open";
  settle();
  wince::smsInject(wmatest::textSms(u"+441234", u"filtered out", wmatest::portHeader(5000)));
  for (int i = 1; i <= 21; ++i) {
    wince::smsInject(wmatest::textSms(u"+491234", u"m" + std::u16string(1, static_cast<char16_t>(u'@' + i)),
                                      wmatest::portHeader(5000)));
  }
  for (int i = 0; i < 22; ++i) push_watchPass();
  EXPECT_EQ(e->queueLength, kPushQueueLimit);
  EXPECT_EQ(e->state, kStateReady);
  ASSERT_NE(e->queue, nullptr);
  EXPECT_EQ(wmatest::textOf(std::vector<uint8_t>(e->queue->data, e->queue->data + e->queue->dataLength)), u"mB")
      << "the oldest went";
  EXPECT_STREQ(e->queue->address, "+491234");
  EXPECT_EQ(wma_queuedOn(5000), 0) << "every message left the port's queue";
  EXPECT_EQ(e->notify, kNotifyNone) << "no event source: nothing is announced";
}

TEST_F(PushTest, AnAlarmFiresOnceTheClockPassesIt) {
  const int64_t when = clock_.localMs() + 10000;
  char line[64];
  std::snprintf(line, sizeof line, "Palarm://,%016llx,Mid,suite,0000\n", static_cast<unsigned long long>(when));
  pushtest::writeFile(list(), line);
  push_load(true);
  push_startNotifier(nullptr);
  PushEntry* alarm = push_firstEntry();
  clock_.advance(9999);
  push_watchPass();
  {
    push::PushLock lock;
    EXPECT_TRUE(pushtest::takePushEvents().empty()) << "not yet";
  }
  clock_.advance(1);
  push_watchPass();
  {
    push::PushLock lock;
    const std::vector<uint32_t> events = pushtest::takePushEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], vorn::wordFromPointer(alarm));
    EXPECT_EQ(alarm->notify, kNotifyPosted);
    EXPECT_EQ(push::registry().ready, alarm);
  }
  push_watchPass();
  {
    push::PushLock lock;
    EXPECT_TRUE(pushtest::takePushEvents().empty()) << "announced once";
  }

  // The watcher thread itself: its pause is a wait on the clock, so once the clock passes a new
  // alarm and the pause, it posts the event without the test's help.
  PushEntry* later;
  {
    push::PushLock lock;
    int64_t previous = -1;
    ASSERT_TRUE(push::setAlarm(push::registry(), "Other,suite,0000", clock_.localMs() + 20000, &previous));
    ASSERT_EQ(previous, 0);
    later = push::registry().head;
  }
  clock_.advance(20000 + kPushWatchIntervalMs);
  std::vector<uint32_t> events;
  for (int i = 0; i < 5000 && events.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    push::PushLock lock;
    events = pushtest::takePushEvents();
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], vorn::wordFromPointer(later));
}

TEST_F(PushTest, TheWatcherStopsWithTheLastLiveEntryAndStartsAgain) {
  pushtest::writeFile(list(), "Psms://:5000,*,Mid,suite,0001\n");
  push_load(true);
  settle();
  ASSERT_EQ(push_watcherRunning(), 1);
  PushEntry* only = push_firstEntry();
  {
    push::PushLock lock;
    push::controlEntry(push::registry(), only, kControlRelease | kControlClose | kControlRemove);
    // Stopped under the lock, joined only after it: the watcher may be waiting for it.
  }
  EXPECT_EQ(push_watcherRunning(), 0);
  EXPECT_EQ(wma_openPortCount(), 0);
  {
    push::PushLock lock;
    int64_t previous = -1;
    EXPECT_TRUE(push::setAlarm(push::registry(), "Mid,suite,0000", clock_.localMs() + 60000, &previous));
    EXPECT_EQ(previous, 0);
  }
  EXPECT_EQ(push_watcherRunning(), 1) << "the next registration starts a new watcher";
  settle();
}

TEST_F(PushTest, CleanupAfterRunFreesUncommittedAndMovesNotifyOn) {
  pushtest::writeFile(list(),
                      "Psms://:5000,*,Mid,suite,0001\n"
                      "Psms://:5001,*,Mid,suite,0002\n"
                      "Psms://:5002,*,Mid,suite,0003\n"
                      "Psms://:5003,*,Mid,suite,0004\n");
  push_load(true);
  PushEntry* e[4];
  for (int i = 0; i < 4; ++i) e[i] = pushtest::entryWithPrefix("Psms://:500" + std::to_string(i));
  {
    push::PushLock lock;
    e[0]->mark = kMarkRunTime;     // never committed
    e[1]->notify = kNotifyTaken;   // launched in this run
    e[2]->notify = kNotifyLaunched;
    e[3]->notify = kNotifyPosted;
  }
  push_cleanupAfterRun();
  EXPECT_EQ(pushtest::entryWithPrefix("Psms://:5000"), nullptr);
  EXPECT_EQ(pushtest::entryWithPrefix("Psms://:5001")->notify, kNotifyLaunched);
  EXPECT_EQ(pushtest::entryWithPrefix("Psms://:5002")->notify, kNotifyLaunched);
  EXPECT_EQ(pushtest::entryWithPrefix("Psms://:5003")->notify, kNotifyNone);
  EXPECT_EQ(wma_openPortCount(), 3) << "the freed entry's port was closed";
  EXPECT_EQ(pushtest::readFile(list()),
            "Psms://:5000,*,Mid,suite,0001\nPsms://:5001,*,Mid,suite,0002\n"
            "Psms://:5002,*,Mid,suite,0003\nPsms://:5003,*,Mid,suite,0004\n")
      << "nothing changed that was saved";
}

// ---- Server-socket worker ----


// The registry over the real clock with a started socket port and its UI thread.
class PushSocketTest : public nettest::SocketPortTest {
 protected:
  void SetUp() override {
    nettest::SocketPortTest::SetUp();
    push_.setUp();
  }
  void TearDown() override {
    push_.tearDown();
    nettest::SocketPortTest::TearDown();
  }
  pushtest::PushEnvironment push_{false};
};

TEST_F(PushSocketTest, WorkerListensAcceptsAndFiltersAsANativeTimer) {
  const uint16_t port = peer::closedPort();
  pushtest::writeFile(push_.list(), "Psocket://:" + std::to_string(port) + ",127.0.0.?,Mid,suite,0001\n");
  push_load(true);
  PushEntry* e = push_firstEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, kStateWaiting) << "listening and waiting for a connection";
  EXPECT_EQ(e->workerPending, 1);
  EXPECT_NE(e->serverSocket, -1);
  uint32_t address = 0;
  uint16_t localPort = 0;
  ASSERT_EQ(push_getLocalAddress(e, &address, &localPort), kSocketOk);
  EXPECT_EQ(localPort, port);

  const int client = peer::connectLoopback(port);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(pushtest::stepUntil([&] { return e->state == kStateReady; }));
  EXPECT_NE(e->acceptedSocket, -1);
  EXPECT_EQ(e->workerPending, 0);
  EXPECT_TRUE(pushtest::listedTimers().empty()) << "the worker is done until the entry is released";

  // Released: the accepted connection goes and the worker listens again.
  {
    push::PushLock lock;
    push::controlEntry(push::registry(), e, kControlRelease);
  }
  EXPECT_EQ(e->acceptedSocket, -1);
  EXPECT_EQ(e->state, kStateWaiting);
  EXPECT_TRUE(peer::seesEndOfStream(client));
  peer::closeFd(client);
}

// A registered port another program holds: the worker cannot listen and the entry stays closed.
// Each reopen (after every MIDlet run) tries again with the same worker rather than a new one.
TEST_F(PushSocketTest, APortThatCannotBeListenedOnIsTriedAgainWithTheSameWorker) {
  uint16_t port = 0;
  const int holder = peer::listenLoopback(&port);
  ASSERT_GE(holder, 0);
  pushtest::writeFile(push_.list(), "Psocket://:" + std::to_string(port) + ",*,Mid,suite,0001\n");
  push_load(true);
  PushEntry* e = push_firstEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, kStateClosed) << "the port is taken";
  for (int reopen = 0; reopen < 3; ++reopen) {
    push::PushLock lock;
    push::controlEntry(push::registry(), e, kControlOpen);
    EXPECT_EQ(e->state, kStateClosed);
  }
  EXPECT_EQ(pushtest::liveTimers(), 1) << "one worker for the entry";
  EXPECT_TRUE(pushtest::listedTimers().empty()) << "a worker that could not listen is not run";
  peer::closeFd(holder);
  {
    push::PushLock lock;
    push::controlEntry(push::registry(), e, kControlOpen);
  }
  EXPECT_EQ(e->state, kStateWaiting) << "listening once the port is free";
  EXPECT_EQ(pushtest::liveTimers(), 1);
}

TEST_F(PushSocketTest, ARejectedPeerIsDroppedAndTheWorkerAcceptsAgain) {
  const uint16_t port = peer::closedPort();
  pushtest::writeFile(push_.list(), "Psocket://:" + std::to_string(port) + ",10.*,Mid,suite,0001\n");
  push_load(true);
  PushEntry* e = push_firstEntry();
  ASSERT_EQ(e->state, kStateWaiting);
  const int client = peer::connectLoopback(port);
  ASSERT_TRUE(pushtest::stepUntil([&] { return peer::seesEndOfStream(client, 1); }));
  pushtest::runTimers();
  EXPECT_EQ(e->state, kStateWaiting) << "back to accepting";
  EXPECT_EQ(e->acceptedSocket, -1);
  peer::closeFd(client);
  ASSERT_TRUE(peer::processListensOn(port)) << "the worker listens";
  // Unregistering an open server socket closes its socket and removes its timer first.
  {
    push::PushLock lock;
    push::controlEntry(push::registry(), e, kControlRelease | kControlClose | kControlRemove);
  }
  EXPECT_EQ(e->serverSocket, -1);
  EXPECT_TRUE(pushtest::listedTimers().empty());
  EXPECT_FALSE(peer::processListensOn(port)) << "nothing listens any more";
}

}  // namespace
