// WM_COPYDATA within the process and from a second process through the local socket.
#include "tests/wince/ui_support.h"
#include "wince_ui_testing.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Received {
  ULONG_PTR dwData = 0;
  std::string data;
  WPARAM sender = 1;
  int count = 0;
  bool activated = false;
  // WM_APP + 1 (sent) and WM_APP + 2 (posted) from the sender's "wide" mode.
  WPARAM sentW = 0, postedW = 0;
  LPARAM sentL = 0, postedL = 0;
} g_received;

LRESULT CALLBACK receiverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    g_received.dwData = cds->dwData;
    g_received.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    g_received.sender = w;
    ++g_received.count;
    return 1234;
  }
  if (m == WM_APP + 1) {
    g_received.sentW = w;
    g_received.sentL = l;
    return -0x123456789A;
  }
  if (m == WM_APP + 2) {
    g_received.postedW = w;
    g_received.postedL = l;
    return 0;
  }
  if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) g_received.activated = true;
  return DefWindowProcW(h, m, w, l);
}

// A folder of its own for this process's socket, removed at the end.
struct IpcFolder {
  std::string path;
  IpcFolder() {
    char tmpl[] = "/tmp/wince-ui-XXXXXX";
    path = mkdtemp(tmpl);
    WinceUi_SetIpcFolder(path.c_str());
  }
  ~IpcFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs the sender program with `args` while this thread runs its message loop (the handover
// arrives through it), then handles what is still queued. Returns the sender's wait status.
int runSender(HWND h, const std::vector<std::string>& args) {
  std::vector<std::string> all = {IPC_SENDER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  // A sender that ends without handing anything over ends the loop too.
  int status = -1;
  std::atomic<bool> ended{false};
  std::thread reaper([&] {
    waitpid(pid, &status, 0);
    ended = true;
    PostMessageW(h, WM_NULL, 0, 0);
  });
  uitest::pumpUntil([&] { return ended.load(); });
  reaper.join();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return status;
}

TEST(CopyData, WithinTheProcessFromAnotherThread) {
  IpcFolder folder;
  uitest::Watchdog dog(60);
  uitest::registerClass(u"Receiver", receiverProc);
  HWND h = CreateWindowExW(0, u"Receiver", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  LRESULT r = 0;
  std::thread t([&] {
    char text[] = "in process";
    COPYDATASTRUCT cds{7, 10, text};
    r = SendMessageW(FindWindowW(u"Receiver", nullptr), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    PostMessageW(h, WM_NULL, 0, 0);
  });
  uitest::pumpUntil([] { return g_received.count == 1; });
  t.join();
  EXPECT_EQ(r, 1234);
  EXPECT_EQ(g_received.dwData, 7u);
  EXPECT_EQ(g_received.data, "in process");
  DestroyWindow(h);
}

// A receiving window in this process, in a folder of its own, and a second process to run.
class SecondProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::registerClass(u"Vorn_NativeUI", receiverProc);
    h_ = CreateWindowExW(0, u"Vorn_NativeUI", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override { DestroyWindow(h_); }
  // The sender's exit code, or -1 when it did not exit normally.
  int send(const char* className, const char* text, bool wide = false) {
    std::vector<std::string> args = {folder_.path, className, text};
    if (wide) args.push_back("wide");
    int status = runSender(h_, args);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  IpcFolder folder_;
  uitest::Watchdog dog_{120};
  HWND h_ = nullptr;
};

TEST_F(SecondProcess, FindsTheWindowByClassNameAndHandsItCopyData) {
  EXPECT_EQ(send("Vorn_NativeUI", "file:///My Documents/app.jad"), 0);
  EXPECT_EQ(g_received.dwData, 0x8002u);
  EXPECT_EQ(g_received.data, "file:///My Documents/app.jad");
  EXPECT_EQ(g_received.sender, 0u);
  EXPECT_TRUE(g_received.activated);  // brought to the foreground first
  // A class nobody has: the second process finds nothing.
  EXPECT_EQ(send("NoSuchClass", "x"), 2);
}

// Values wider than 32 bits cross between processes whole: the WM_COPYDATA dwData, the parameters
// of sent and posted application messages and the answer to a sent one.
TEST_F(SecondProcess, PointerWideValuesCrossWhole) {
  EXPECT_EQ(send("Vorn_NativeUI", "wide", true), 0) << "the sender got a cut answer to WM_APP + 1";
  EXPECT_EQ(g_received.dwData, 0xFEDCBA9876543210u);
  EXPECT_EQ(g_received.data, "wide");
  EXPECT_EQ(g_received.sentW, 0x8000000000000001u);
  EXPECT_EQ(g_received.sentL, -2);
  EXPECT_EQ(g_received.postedW, 0x1122334455667788u);
  EXPECT_EQ(g_received.postedL, INT64_MIN);
}

}  // namespace
