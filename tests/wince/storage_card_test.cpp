// Storage cards of the stand-in: the flash-card search, inserting and removing cards with the test
// hooks, and the shell's drive notifications to registered windows on their own threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/handle_wait.h"
#include "tests/support/temp_device_root.h"
#include "ui_support.h"
#include "wince_file_testing.h"

namespace {

std::vector<std::u16string> cards() {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFlashCard(&data);
  if (search == INVALID_HANDLE_VALUE) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    return names;
  }
  do {
    const DWORD card = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    EXPECT_EQ(data.dwFileAttributes & card, card);
    names.emplace_back(data.cFileName);
  } while (FindNextFlashCard(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  return names;
}

TEST(StorageCards, InsertedCardsAreFoundAndKeepTheirFilesWhileOut) {
  testsupport::TempDeviceRoot root;
  EXPECT_TRUE(cards().empty());
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  EXPECT_TRUE(cards().empty()) << "a plain folder is not a card";

  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  EXPECT_FALSE(wince::insertStorageCard(u"storage card")) << "already inserted";
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  EXPECT_EQ(cards(), (std::vector<std::u16string>{u"SD Card", u"Storage Card"}));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));

  HANDLE file = CreateFileW(u"\\Storage Card\\photo.jpg", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_FALSE(RemoveDirectoryW(u"\\SD Card")) << "a card's folder cannot be removed";
  EXPECT_FALSE(MoveFileW(u"\\SD Card", u"\\Elsewhere")) << "nor moved";
  EXPECT_TRUE(SetFileAttributesW(u"\\SD Card", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"\\SD Card"),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN))
      << "setting attributes keeps the card mark";

  ASSERT_TRUE(wince::removeStorageCard(u"STORAGE CARD"));
  EXPECT_FALSE(wince::removeStorageCard(u"Storage Card")) << "already out";
  EXPECT_FALSE(wince::removeStorageCard(u"My Documents")) << "not a card";
  EXPECT_FALSE(wince::removeStorageCard(u"..")) << "not a name";
  EXPECT_EQ(cards(), (std::vector<std::u16string>{u"SD Card"}));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card\\photo.jpg"), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card\\photo.jpg"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL))
      << "the card comes back with its files";
}

// What a registered window received.
struct Received {
  DWORD thread;
  LONG event;
  std::u16string path;
};

std::mutex g_lock;
std::vector<std::pair<HWND, Received>> g_received;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_FILECHANGEINFO) {
    EXPECT_EQ(wParam, 0u);
    auto* notify = reinterpret_cast<FILECHANGENOTIFY*>(lParam);
    EXPECT_EQ(notify->fci.cbSize, sizeof(FILECHANGEINFO));
    EXPECT_EQ(notify->fci.uFlags, static_cast<ULONG>(SHCNF_PATH));
    Received r{GetCurrentThreadId(), notify->fci.wEventId,
               reinterpret_cast<const char16_t*>(notify->fci.dwItem1)};
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_received.emplace_back(hwnd, r);
    }
    SHChangeNotifyFree(notify);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(StorageCards, DriveEventsReachRegisteredWindowsOnTheirThreads) {
  uitest::Watchdog watchdog(20);
  testsupport::TempDeviceRoot root;
  uitest::registerClass(u"CardWatcher", recordingProc);
  HWND both = nullptr, addOnly = nullptr, gone = nullptr;
  DWORD uiThread = 0;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread ui([&] {
    uiThread = GetCurrentThreadId();
    both = CreateWindowExW(0, u"CardWatcher", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    addOnly = CreateWindowExW(0, u"CardWatcher", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    gone = CreateWindowExW(0, u"CardWatcher", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SHCHANGENOTIFYENTRY drives{SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED, nullptr, FALSE};
    SHCHANGENOTIFYENTRY adds{SHCNE_DRIVEADD, nullptr, FALSE};
    EXPECT_TRUE(SHChangeNotifyRegister(both, &drives));
    EXPECT_TRUE(SHChangeNotifyRegister(addOnly, &drives));
    EXPECT_TRUE(SHChangeNotifyRegister(addOnly, &adds)) << "a second registration replaces the first";
    EXPECT_TRUE(SHChangeNotifyRegister(gone, &drives));
    EXPECT_TRUE(SHChangeNotifyDeregister(gone));
    SetEvent(ready);
    uitest::pumpUntil([] { return false; });
  });
  ASSERT_TRUE(testsupport::waitForHandle(ready, "the UI thread's windows and registrations"));
  CloseHandle(ready);
  EXPECT_FALSE(SHChangeNotifyRegister(reinterpret_cast<HWND>(0x1234), nullptr));

  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  PostMessageW(both, WM_CLOSE, 0, 0);  // DefWindowProc destroys it; its WM_DESTROY ends the loop
  ui.join();

  std::lock_guard<std::mutex> guard(g_lock);
  ASSERT_EQ(g_received.size(), 3u);
  struct Expected {
    HWND hwnd;
    LONG event;
  } expected[] = {{both, SHCNE_DRIVEADD}, {addOnly, SHCNE_DRIVEADD}, {both, SHCNE_DRIVEREMOVED}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_received[i].first, expected[i].hwnd);
    EXPECT_EQ(g_received[i].second.event, expected[i].event);
    EXPECT_EQ(g_received[i].second.path, u"\\Storage Card");
    EXPECT_EQ(g_received[i].second.thread, uiThread) << "handled on the window's own thread";
  }
}

}  // namespace
