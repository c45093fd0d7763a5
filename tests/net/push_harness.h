// What the push registry's tests share: native timers run by the test as the run step would run
// them (a fake of the kernel's timer protocol over the fake wait records of port_harness.h), a
// device folder of the test's own, the fake clock, and the push event source read word by word.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernel/ref.h"
#include "net/jpl_socket.h"
#include "net/native_timer.h"
#include "net/push_internal.h"
#include "net/push_natives.h"
#include "net/push_registry.h"
#include "tests/net/port_harness.h"
#include "wince_messaging_testing.h"
#include "wince_testing.h"
#include "wma/wma.h"

namespace pushtest {

// A native timer: its record first, so that the record's address is the timer's.
struct FakeTimer {
  nettest::FakeRecord record;
  NativeTimerCallback callback = nullptr;
  int32_t argument = 0;
};

inline std::vector<FakeTimer*>& listedTimers() {
  static std::vector<FakeTimer*> timers;
  return timers;
}

inline FakeTimer* fakeTimer(NativeTimer* t) { return reinterpret_cast<FakeTimer*>(t); }

inline void unlist(FakeTimer* t) {
  auto& timers = listedTimers();
  timers.erase(std::remove(timers.begin(), timers.end(), t), timers.end());
}

// The fake timers made and not yet deleted.
inline int& liveTimers() {
  static int live = 0;
  return live;
}

inline const VornTimerProtocol kFakeTimers = {
    [] {
      ++liveTimers();
      return reinterpret_cast<NativeTimer*>(new FakeTimer());
    },
    [](NativeTimer* t) {
      --liveTimers();
      unlist(fakeTimer(t));
      delete fakeTimer(t);
    },
    [](NativeTimer* t, NativeTimerCallback callback, int32_t argument) {
      FakeTimer* f = fakeTimer(t);
      f->callback = callback;
      f->argument = argument;
      {
        std::lock_guard<std::mutex> guard(f->record.lock);
        f->record.state = 2;
        f->record.signalled = false;
      }
      auto& timers = listedTimers();
      if (std::find(timers.begin(), timers.end(), f) == timers.end()) timers.push_back(f);
      return reinterpret_cast<NativeWaitRecord*>(&f->record);
    },
    [](NativeTimer* t) { unlist(fakeTimer(t)); },
    [](NativeWaitRecord* r) {
      auto* previous = reinterpret_cast<NativeWaitRecord*>(nettest::g_current);
      nettest::g_current = reinterpret_cast<nettest::FakeRecord*>(r);
      return previous;
    },
    [] {
      static bool started = false;
      if (!started) started = jpl_socket_init() == 0;
      return started ? 0 : -1;
    },
};

// One run step's timers: each listed timer runs unless its record waits and was not completed.
// Returns how many ran.
inline int runTimers() {
  int ran = 0;
  const std::vector<FakeTimer*> timers = listedTimers();
  for (FakeTimer* t : timers) {
    if (std::find(listedTimers().begin(), listedTimers().end(), t) == listedTimers().end()) continue;
    {
      std::lock_guard<std::mutex> guard(t->record.lock);
      if (t->record.signalled) {
        t->record.signalled = false;
        t->record.state = 3;
      } else if (t->record.state == 1) {
        continue;
      }
    }
    nettest::FakeRecord* previous = nettest::g_current;
    nettest::g_current = &t->record;
    const int32_t done = t->callback(reinterpret_cast<NativeTimer*>(t), t->argument);
    nettest::g_current = previous;
    ++ran;
    if (done != 0) unlist(t);
  }
  return ran;
}

// Runs timer steps until the condition holds (real time, at most ms).
template <class F>
bool stepUntil(F condition, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    runTimers();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The lines of the list, first to last.
inline std::vector<std::string> entryLines() {
  std::vector<std::string> lines;
  for (PushEntry* e = push_firstEntry(); e != nullptr; e = e->next) lines.emplace_back(e->line());
  return lines;
}

inline PushEntry* entryWithPrefix(const std::string& prefix) {
  for (PushEntry* e = push_firstEntry(); e != nullptr; e = e->next) {
    if (std::string(e->line()).rfind(prefix, 0) == 0) return e;
  }
  return nullptr;
}

// The push events posted and not yet read (their sub-codes: the entries' words); reads them.
inline std::vector<uint32_t> takePushEvents() {
  std::vector<uint32_t> entries;
  vorn::UpcallQueue* q = push::registry().events;
  if (q == nullptr) return entries;
  int32_t read = q->readIndex.load();
  const int32_t committed = q->committedIndex.load();
  while (read != committed) {
    const uint32_t type = q->ring[(read + 2) % q->size];
    const uint32_t subCode = q->ring[(read + 3) % q->size];
    EXPECT_EQ(q->ring[read], 0u) << "a push event has no arguments";
    EXPECT_EQ(type, static_cast<uint32_t>(kPushEventType));
    entries.push_back(subCode);
    read = (read + 4) % q->size;
  }
  q->readIndex.store(read);
  return entries;
}

// A registry over a device folder of its own with "pushlist.txt" in File.basedir (the default
// "/Windows/appdb/"), the fake protocols installed and WDP absent (no receiver threads); with
// `fakeClock`, the stand-in's clock is the environment's. Everything is shut down and freed at the end.
class PushEnvironment {
 public:
  explicit PushEnvironment(bool fakeClock) : fakeClock_(fakeClock) {}
  void setUp() {
    char pattern[] = "/tmp/vorn-push-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("VORN_DEVICE_ROOT", root_.c_str(), 1);
    folder_ = root_ / "Windows" / "appdb";
    std::filesystem::create_directories(folder_);
    if (fakeClock_) wince::installClock(&clock_);
    wince::registryReset();
    wince::smsReset();
    wince::smsSetOwnNumber(u"+15550100");
    wma_unloadWapForTesting();
    wince::moduleSetAbsent(u"wap.dll", true);
    Vorn_waitProtocol = &nettest::kFakeProtocol;
    Vorn_timerProtocol = &kFakeTimers;
  }
  void tearDown() {
    push_stopNotifier(nullptr);
    push_shutdown();
    wma_closeAll();
    EXPECT_EQ(push_watcherRunning(), 0) << "the watcher outlived the registrations";
    EXPECT_TRUE(listedTimers().empty()) << "worker timers left";
    EXPECT_EQ(liveTimers(), 0) << "worker timers not deleted";
    EXPECT_EQ(wma_openPortCount(), 0) << "registration ports left open";
    Vorn_timerProtocol = nullptr;
    Vorn_waitProtocol = nullptr;
    push_setFileSystem(nullptr);
    wince::moduleSetAbsent(u"wap.dll", false);
    if (fakeClock_) wince::restoreClock();
    wince::smsReset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    unsetenv("VORN_DEVICE_ROOT");
  }
  std::filesystem::path list() const { return folder_ / "pushlist.txt"; }
  const std::filesystem::path& folder() const { return folder_; }
  wince::FakeClock& clock() { return clock_; }
  // The watcher thread has made its pass and sleeps on the clock.
  void settle() { ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the push watcher's sleep")); }

 private:
  bool fakeClock_;
  wince::FakeClock clock_{0, 1262304000000LL};
  std::filesystem::path root_;
  std::filesystem::path folder_;
};

class PushTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.setUp(); }
  void TearDown() override { env_.tearDown(); }
  std::filesystem::path list() const { return env_.list(); }
  void settle() { env_.settle(); }
  PushEnvironment env_{true};
  wince::FakeClock& clock_ = env_.clock();
  const std::filesystem::path& folder_ = env_.folder();
};

}  // namespace pushtest
