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

TEST(CopyData, FromASecondProcessThatFindsTheWindowByClassName) {
  IpcFolder folder;
  uitest::Watchdog dog(120);
  uitest::registerClass(u"Vorn_NativeUI", receiverProc);
  HWND h = CreateWindowExW(0, u"Vorn_NativeUI", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<std::string> args;
  args.push_back(IPC_SENDER);
  args.push_back(folder.path);
  args.push_back("Vorn_NativeUI");
  args.push_back("file:///My Documents/app.jad");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // The handover arrives while this thread runs its message loop; the sender then ends. A sender
  // that ends without handing anything over ends the loop too.
  int status = 0;
  std::atomic<bool> ended{false};
  std::thread reaper([&] {
    waitpid(pid, &status, 0);
    ended = true;
    PostMessageW(h, WM_NULL, 0, 0);
  });
  uitest::pumpUntil([&] { return ended.load(); });
  reaper.join();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(g_received.dwData, 0x8002u);
  EXPECT_EQ(g_received.data, "file:///My Documents/app.jad");
  EXPECT_EQ(g_received.sender, 0u);
  EXPECT_TRUE(g_received.activated);  // brought to the foreground first
  // A class nobody has: the second process finds nothing.
  args[args.size() - 2] = "NoSuchClass";
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  DestroyWindow(h);
}

}  // namespace
