// Windows and messages: sending across threads, timers, the quit message, destruction order,
// geometry, focus and painting.
#include "tests/wince/ui_support.h"
#include "wince_testing.h"
#include "wince/winsys_internal.h"
#include "wince_ui_testing.h"

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

using uitest::pumpUntil;
using uitest::registerClass;
using uitest::Watchdog;

namespace {

constexpr UINT kDone = WM_APP + 1;

// ---- Sending across threads ----

std::thread::id g_handledOn;
std::atomic<bool> g_doneFlag{false};

LRESULT CALLBACK echoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    g_handledOn = std::this_thread::get_id();
    return static_cast<LRESULT>(w) * 2 + 1;
  }
  if (m == kDone) {
    g_doneFlag = true;
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowMessages, SendFromAnotherThreadRunsOnTheOwnerAndReturnsItsResult) {
  Watchdog dog(60);
  g_doneFlag = false;
  registerClass(u"Echo", echoProc);
  HWND hwnd = CreateWindowExW(0, u"Echo", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  LRESULT result = 0;
  std::thread sender([&] {
    result = SendMessageW(hwnd, WM_USER, 0x100000014, 0);  // parameter and result beyond 32 bits
    PostMessageW(hwnd, kDone, 0, 0);
  });
  pumpUntil([] { return g_doneFlag.load(); });
  sender.join();
  EXPECT_EQ(result, 0x200000029);
  EXPECT_EQ(g_handledOn, std::this_thread::get_id());
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 1, 0), 3);  // same thread: a direct call
  DestroyWindow(hwnd);
}

// Two threads that send to each other's windows while each is inside a send of its own.
HWND g_mainWnd = nullptr;
HWND g_otherWnd = nullptr;
std::vector<std::string> g_trace;
std::mutex g_traceLock;

void trace(const std::string& s) {
  std::lock_guard<std::mutex> lk(g_traceLock);
  g_trace.push_back(s);
}

LRESULT CALLBACK pingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_USER + 1:  // on the main thread, sent by the other thread
      trace("main handles 1");
      return SendMessageW(g_otherWnd, WM_USER + 2, 0, 0) + 1;
    case WM_USER + 3:  // on the main thread while it waits for the other thread
      trace("main handles 3");
      return 7;
    case kDone: g_doneFlag = true; return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

LRESULT CALLBACK pongProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 2) {  // on the other thread while it waits for the main thread
    trace("other handles 2");
    return SendMessageW(g_mainWnd, WM_USER + 3, 0, 0) * 10;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowMessages, ThreadsSendingToEachOtherDoNotDeadlock) {
  Watchdog dog(60);
  // The flag is shared with the test above: a stale true would stop pumping before the other
  // thread's send is answered.
  g_doneFlag = false;
  registerClass(u"Ping", pingProc);
  registerClass(u"Pong", pongProc);
  g_mainWnd = CreateWindowExW(0, u"Ping", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  LRESULT result = 0;
  std::thread other([&] {
    g_otherWnd = CreateWindowExW(0, u"Pong", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    result = SendMessageW(g_mainWnd, WM_USER + 1, 0, 0);
    DestroyWindow(g_otherWnd);
    PostMessageW(g_mainWnd, kDone, 0, 0);
  });
  pumpUntil([] { return g_doneFlag.load(); });
  other.join();
  EXPECT_EQ(result, 71);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"main handles 1", "other handles 2", "main handles 3"}));
}

// A window procedure that runs a modal loop of its own (as a dialog or a menu does) still answers
// what other threads send meanwhile.
std::atomic<bool> g_modalDone{false};
LRESULT g_modalAnswer = 0;

LRESULT CALLBACK modalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 5) {
    MSG msg;
    while (!g_modalDone && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    return 0;
  }
  if (m == WM_USER + 6) return 99;  // from the other thread, during the modal loop
  if (m == kDone) {
    g_modalDone = true;
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowMessages, SendIsAnsweredInsideAModalLoop) {
  Watchdog dog(60);
  registerClass(u"Modal", modalProc);
  HWND hwnd = CreateWindowExW(0, u"Modal", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(hwnd, WM_USER + 5, 0, 0);
  std::thread other([&] {
    g_modalAnswer = SendMessageW(hwnd, WM_USER + 6, 0, 0);
    PostMessageW(hwnd, kDone, 0, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  DispatchMessageW(&msg);  // enters the modal loop, which ends with kDone
  other.join();
  EXPECT_EQ(g_modalAnswer, 99);
  DestroyWindow(hwnd);
}

TEST(WindowMessages, SendToAWindowWhoseThreadHasEndedReturnsZero) {
  Watchdog dog(60);
  registerClass(u"Echo", echoProc);
  HWND hwnd = nullptr;
  std::thread t([&] {
    hwnd = CreateWindowExW(0, u"Echo", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  });
  t.join();
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 5, 0), 0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 5, 0));
  EXPECT_FALSE(IsWindow(hwnd));  // a thread's windows end with it
  EXPECT_EQ(FindWindowW(u"Echo", nullptr), nullptr);
}

// ---- Timers ----

std::vector<UINT_PTR> g_timerIds;
std::thread::id g_timerThread;

LRESULT CALLBACK timerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) {
    g_timerIds.push_back(w);
    g_timerThread = std::this_thread::get_id();
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowMessages, TimerArmedFromAnotherThreadFiresOnTheOwnersThread) {
  Watchdog dog(60);
  registerClass(u"Timed", timerProc);
  wince::FakeClock clock(1000);
  wince::ScopedClock useClock(clock);
  HWND hwnd = CreateWindowExW(0, u"Timed", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::thread arm([&] {
    EXPECT_NE(SetTimer(hwnd, 0x1234, 86400000, nullptr), 0u);  // a day, on the fake clock
    clock.advance(86399999);
    PostMessageW(hwnd, WM_NULL, 0, 0);
    clock.advance(1);
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));  // not yet due before the last millisecond
  pumpUntil([] { return !g_timerIds.empty(); });
  arm.join();
  EXPECT_EQ(g_timerIds.front(), 0x1234u);
  EXPECT_EQ(g_timerThread, std::this_thread::get_id());
  // Killed from another thread: no further WM_TIMER.
  std::thread kill([&] { EXPECT_TRUE(KillTimer(hwnd, 0x1234)); });
  kill.join();
  EXPECT_FALSE(KillTimer(hwnd, 0x1234));
  clock.advance(86400000 * 2);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(hwnd);
}

// The idle screen is written with the window system's lock let go: whatever another thread does
// then must still end the wait that follows. The desktop's screen seam runs in that gap, so a
// timer set from there stands for a timer another thread arms at that moment (the program's flush
// timer, armed by the VM thread while the UI thread writes the screen PNG of the previous flush).
HWND g_armWhileScreenIsWritten = nullptr;
void armTimerWhileScreenIsWritten(WinceUi_Frame&&, std::u16string&&) {
  if (HWND h = std::exchange(g_armWhileScreenIsWritten, nullptr)) SetTimer(h, 0x77, 0, nullptr);
}

TEST(WindowMessages, TimerArmedWhileTheScreenIsWrittenEndsTheWait) {
  Watchdog dog(60);
  registerClass(u"Timed", timerProc);
  HWND hwnd = CreateWindowExW(0, u"Timed", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  g_armWhileScreenIsWritten = hwnd;
  winsys::setDesktopSeams(armTimerWhileScreenIsWritten, nullptr);  // the screen counts as changed
  // A wait that missed the timer would last for good: after 10 s a posted message ends it, and
  // GetMessage returns that instead of the timer.
  std::promise<void> returned;
  const DWORD me = GetCurrentThreadId();
  std::thread rescue([&, done = returned.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      PostThreadMessageW(me, WM_NULL, 0, 0);
    }
  });
  MSG msg{};
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  returned.set_value();
  rescue.join();
  winsys::setDesktopSeams(nullptr, nullptr);
  EXPECT_TRUE(got);
  EXPECT_EQ(g_armWhileScreenIsWritten, nullptr) << "the screen was written";
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER)) << "the timer armed meanwhile ends the wait";
  EXPECT_EQ(msg.wParam, 0x77u);
  EXPECT_TRUE(KillTimer(hwnd, 0x77));
  DestroyWindow(hwnd);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// A message another thread sends while the idle screen is written is handled by the look that
// follows the writing. When it draws (a canvas flushed by the VM thread), the screen is written
// again before the wait: otherwise the picture stays off the screen until something else happens.
std::atomic<int> g_screensWritten{0};
HWND g_drawnBySender = nullptr;
std::thread g_sender;

LRESULT CALLBACK drawOnAppProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_APP) return DefWindowProcW(h, m, w, l);
  HDC dc = GetDC(h);
  RECT all{0, 0, 4, 4};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
  return 0;
}

void sendDrawingWhileScreenIsWritten(WinceUi_Frame&&, std::u16string&&) {
  if (++g_screensWritten != 1) return;
  // The sender's message is queued on this thread before the writing ends.
  HWND target = g_drawnBySender;
  g_sender = std::thread([target] { SendMessageW(target, WM_APP, 0, 0); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (GetQueueStatus(QS_SENDMESSAGE) == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
}

TEST(WindowMessages, AMessageSentWhileTheScreenIsWrittenThatDrawsIsWrittenBeforeTheWait) {
  Watchdog dog(60);
  registerClass(u"DrawnBySender", drawOnAppProc);
  HWND hwnd = CreateWindowExW(0, u"DrawnBySender", u"", WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  g_screensWritten = 0;
  g_drawnBySender = hwnd;
  winsys::setDesktopSeams(sendDrawingWhileScreenIsWritten, nullptr);  // the screen counts as changed
  // GetMessage has nothing to return: a message posted once the second screen came (or after
  // 10 s without it) ends the wait.
  const DWORD me = GetCurrentThreadId();
  std::thread ender([me] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_screensWritten.load() < 2 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PostThreadMessageW(me, WM_NULL, 0, 0);
  });
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  ender.join();
  if (g_sender.joinable()) g_sender.join();
  winsys::setDesktopSeams(nullptr, nullptr);
  EXPECT_TRUE(got);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
  EXPECT_EQ(g_screensWritten.load(), 2) << "what the sent message drew was written before the wait";
  DestroyWindow(hwnd);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

int g_procCalls = 0;
void CALLBACK countingTimer(HWND, UINT m, UINT_PTR, DWORD) {
  if (m == WM_TIMER) ++g_procCalls;
}

TEST(WindowMessages, ThreadTimerWithProcedureRunsThroughDispatch) {
  Watchdog dog(60);
  UINT_PTR id = SetTimer(nullptr, 0, 1, countingTimer);
  ASSERT_NE(id, 0u);
  MSG msg;
  while (g_procCalls < 2 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, id);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

// ---- The quit message ----

TEST(WindowMessages, PostQuitMessageEndsGetMessageWithZeroAfterPostedMessages) {
  PostThreadMessageW(0, 0, 0, 0);  // unknown thread: refused
  // Message parameters are pointer-wide and keep every bit.
  const WPARAM wide = 0xFEDCBA9876543210u;
  const LPARAM negative = -0x123456789;
  EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 9, wide, negative));
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
  EXPECT_EQ(msg.wParam, wide);
  EXPECT_EQ(msg.lParam, negative);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit message is taken once
}

TEST(WindowMessages, PostQuitMessageFromAWindowProcedureEndsTheLoop) {
  Watchdog dog(60);
  registerClass(u"Quitter", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
  });
  HWND hwnd = CreateWindowExW(0, u"Quitter", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  MSG msg;
  int loops = 0;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
    ++loops;
  }
  EXPECT_GE(loops, 1);
  EXPECT_FALSE(IsWindow(hwnd));
}

// ---- Destruction ----

std::vector<std::pair<UINT, HWND>> g_lifecycle;

LRESULT CALLBACK lifeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE || m == WM_DESTROY || m == WM_NCDESTROY) g_lifecycle.push_back({m, h});
  if (m == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    if (cs->lpCreateParams == reinterpret_cast<void*>(1)) return -1;  // refuse creation
  }
  return DefWindowProcW(h, m, w, l);
}

HWND make(HWND parent, int x, int y, int cx, int cy, DWORD style = 0) {
  return CreateWindowExW(0, u"Life", u"t", style | (parent ? WS_CHILD : 0), x, y, cx, cy, parent,
                         nullptr, nullptr, nullptr);
}

TEST(WindowTree, DestroyWindowSendsDestroyToChildrenBeforeTheParent) {
  registerClass(u"Life", lifeProc);
  HWND top = make(nullptr, 0, 0, 100, 100);
  HWND a = make(top, 0, 0, 10, 10);
  HWND a1 = make(a, 0, 0, 5, 5);
  HWND b = make(top, 10, 0, 10, 10);
  g_lifecycle.clear();
  std::thread([&] { EXPECT_FALSE(DestroyWindow(top)); }).join();  // not the owner's thread
  EXPECT_TRUE(g_lifecycle.empty());
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<HWND> destroyed, ncDestroyed;
  size_t lastDestroy = 0, firstNc = g_lifecycle.size();
  for (size_t i = 0; i < g_lifecycle.size(); ++i) {
    if (g_lifecycle[i].first == WM_DESTROY) {
      destroyed.push_back(g_lifecycle[i].second);
      lastDestroy = i;
    } else if (g_lifecycle[i].first == WM_NCDESTROY) {
      ncDestroyed.push_back(g_lifecycle[i].second);
      firstNc = std::min(firstNc, i);
    }
  }
  ASSERT_EQ(destroyed.size(), 4u);
  auto pos = [&](HWND h) { return std::find(destroyed.begin(), destroyed.end(), h) - destroyed.begin(); };
  EXPECT_LT(pos(a1), pos(a));
  EXPECT_LT(pos(a), pos(top));
  EXPECT_LT(pos(b), pos(top));
  EXPECT_EQ(destroyed.back(), top);
  EXPECT_EQ(ncDestroyed, destroyed);
  EXPECT_LT(lastDestroy, firstNc);
  for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(top));
}

TEST(WindowTree, CreationRefusedByCreateReturnsNullAndDestroysTheWindow) {
  registerClass(u"Life", lifeProc);
  g_lifecycle.clear();
  HWND h = CreateWindowExW(0, u"Life", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           reinterpret_cast<void*>(1));
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(g_lifecycle.size(), 3u);
  EXPECT_EQ(g_lifecycle[1].first, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST(WindowTree, ClassesWindowLongsAndLookup) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = lifeProc;
  wc.cbWndExtra = 8;
  wc.lpszClassName = u"Vorn_NativeUI";
  ATOM atom = RegisterClassW(&wc);
  EXPECT_NE(atom, 0);
  EXPECT_EQ(RegisterClassW(&wc), 0);  // already registered
  HWND h = CreateWindowExW(0, u"vorn_nativeui", u"Title", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindowW(u"VORN_NATIVEUI", nullptr), h);
  EXPECT_EQ(FindWindowW(MAKEINTATOM(atom), nullptr), h);
  EXPECT_EQ(FindWindowW(nullptr, u"Title"), h);
  EXPECT_EQ(FindWindowW(u"Vorn_NativeUI", u"Other"), nullptr);
  WCHAR name[32];
  EXPECT_EQ(GetClassNameW(h, name, 32), 13);
  EXPECT_EQ(std::u16string(name), u"Vorn_NativeUI");
  WCHAR text[4];
  EXPECT_EQ(GetWindowTextW(h, text, 4), 3);  // cut to the buffer
  EXPECT_EQ(std::u16string(text), u"Tit");
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) & 3, 0u);
  DestroyWindow(h);
  EXPECT_EQ(FindWindowW(u"Vorn_NativeUI", nullptr), nullptr);
}

LRESULT CALLBACK subclassProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_USER ? 99 : 0; }

// The window longs on the 64-bit model: pointer slots only through the pointer-wide functions,
// 32-bit values where the 32-bit functions reach, and the extra bytes in either width.
TEST(WindowTree, WindowLongsKeepPointersWhole) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = lifeProc;
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"Longs";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND h = CreateWindowExW(0, u"Longs", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  const LONG_PTR wide = static_cast<LONG_PTR>(0x123456789ABCDEF0);

  // The extra bytes: a 32-bit value at any offset up to 12, a pointer-wide one up to 8.
  EXPECT_EQ(SetWindowLongW(h, 4, 0x1234), 0);
  EXPECT_EQ(GetWindowLongW(h, 4), 0x1234);
  EXPECT_EQ(SetWindowLongPtrW(h, 8, wide), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), wide);
  EXPECT_EQ(GetWindowLongW(h, 12), 0x12345678);  // the high half, little-endian
  EXPECT_EQ(GetWindowLongPtrW(h, 0), LONG_PTR{0x1234} << 32);
  struct OutOfRange {
    int index;
    bool pointerWide;
  } outOfRange[] = {{16, false}, {13, false}, {12, true}, {9, true}, {-1, false}, {-100, true}};
  for (const OutOfRange& c : outOfRange) {
    SCOPED_TRACE(c.index);
    SetLastError(0);
    EXPECT_EQ(c.pointerWide ? GetWindowLongPtrW(h, c.index) : GetWindowLongW(h, c.index), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  }

  // Pointer slots: whole through the pointer-wide functions, refused by the 32-bit ones.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, wide), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), wide);
  for (int index : {GWLP_USERDATA, GWLP_WNDPROC, GWLP_HINSTANCE, GWLP_HWNDPARENT}) {
    SCOPED_TRACE(index);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongW(h, index), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLongW(h, index, 1), 0);
  }
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), wide) << "a refused 32-bit store changes nothing";
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_HWNDPARENT), 0);

  // Subclassing through the window procedure's slot.
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(lifeProc));
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)),
            reinterpret_cast<LONG_PTR>(lifeProc));
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 99);
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lifeProc));

  // Styles are 32-bit: sign-extended when read pointer-wide.
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), LONG_PTR{static_cast<LONG>(WS_POPUP)});
  EXPECT_EQ(SetWindowLongPtrW(h, GWL_EXSTYLE, WS_EX_TOPMOST), 0);
  EXPECT_EQ(GetWindowLongW(h, GWL_EXSTYLE), WS_EX_TOPMOST);

  // A child's id is its creation's menu argument, pointer-wide.
  HWND child = CreateWindowExW(0, u"Longs", u"", WS_CHILD, 0, 0, 1, 1, h,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(-7)), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), -7);
  EXPECT_EQ(GetWindowLongW(child, GWL_ID), -7);
  EXPECT_EQ(GetDlgCtrlID(child), -7);
  EXPECT_EQ(GetDlgItem(h, -7), child);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(h));

  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(nullptr, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(child));
  UnregisterClassW(u"Longs", nullptr);
}

// ---- Geometry ----

std::vector<std::pair<int, int>> g_sizes;

LRESULT CALLBACK sizeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE) g_sizes.push_back({LOWORD(l), HIWORD(l)});
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowTree, GeometryMapsBetweenClientAndScreen) {
  registerClass(u"Sized", sizeProc);
  HWND top = CreateWindowExW(0, u"Sized", u"", 0, 5, 7, 200, 150, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Sized", u"", WS_CHILD, 10, 20, 50, 40, top, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetParent(child), top);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 27);
  EXPECT_EQ(r.right, 65);
  EXPECT_EQ(r.bottom, 67);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 40);
  POINT p{1, 2};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.y, 29);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 1);
  POINT pts[2] = {{0, 0}, {3, 4}};
  MapWindowPoints(child, top, pts, 2);
  EXPECT_EQ(pts[0].x, 10);
  EXPECT_EQ(pts[1].y, 24);
  pts[0] = {0, 0};
  MapWindowPoints(child, nullptr, pts, 1);
  EXPECT_EQ(pts[0].x, 15);
  g_sizes.clear();
  MoveWindow(child, 0, 0, 30, 25, TRUE);
  MoveWindow(child, 1, 1, 30, 25, TRUE);  // moved only: no WM_SIZE
  SetWindowPos(child, nullptr, 0, 0, 31, 26, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(g_sizes, (std::vector<std::pair<int, int>>{{30, 25}, {31, 26}}));
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.right, 37);
  // CW_USEDEFAULT gives a top-level window the whole screen.
  HWND def = CreateWindowExW(0, u"Sized", u"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  GetClientRect(def, &r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  DestroyWindow(def);
  DestroyWindow(top);
}

// ---- Focus ----

std::vector<std::string> g_focusLog;

LRESULT CALLBACK focusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETTEXT || m == WM_GETTEXTLENGTH) return DefWindowProcW(h, m, w, l);
  WCHAR t[8];
  GetWindowTextW(h, t, 8);
  std::string name(1, static_cast<char>(t[0]));
  WCHAR o[8] = {u'-', 0};
  if (w && (m == WM_SETFOCUS || m == WM_KILLFOCUS)) GetWindowTextW(reinterpret_cast<HWND>(w), o, 8);
  std::string other(1, static_cast<char>(o[0]));
  if (m == WM_SETFOCUS) g_focusLog.push_back("set " + name + " from " + other);
  if (m == WM_KILLFOCUS) g_focusLog.push_back("kill " + name + " to " + other);
  if (m == WM_ACTIVATE) g_focusLog.push_back((LOWORD(w) ? "activate " : "deactivate ") + name);
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowTree, FocusMovesWithKillAndSetFocusMessages) {
  registerClass(u"Focus", focusProc);
  HWND top = CreateWindowExW(0, u"Focus", u"T", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"Focus", u"A", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Focus", u"B", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  g_focusLog.clear();
  EXPECT_EQ(SetFocus(a), top);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(g_focusLog, (std::vector<std::string>{"kill T to A", "set A from T", "kill A to B",
                                                  "set B from A"}));
  g_focusLog.clear();
  DestroyWindow(b);  // the focused window goes: focus is lost first
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(g_focusLog.front(), "kill B to -");
  DestroyWindow(top);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// ---- Painting ----

int g_paints = 0;
RECT g_paintRect;

LRESULT CALLBACK paintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    g_paintRect = ps.rcPaint;
    RECT all;
    GetClientRect(h, &all);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(ps.hdc, &all, red);  // clipped to the update rectangle
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowPainting, InvalidatedAreaIsPaintedOnceAndComposedOnTheScreen) {
  registerClass(u"Painted", paintProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  // Below the task bar, which the shell draws over the top 26 rows.
  HWND h = CreateWindowExW(0, u"Painted", u"", WS_VISIBLE, 10, 40, 40, 30, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(g_paints, 1);
  WinceUi_Frame f = WinceUi_ComposeScreen();
  ASSERT_EQ(f.width, 240);
  ASSERT_EQ(f.height, 320);
  EXPECT_EQ(f.at(10, 40), 0xF800);
  EXPECT_EQ(f.at(49, 69), 0xF800);
  EXPECT_EQ(f.at(50, 69), 0x0410);  // the desktop colour, teal
  // Part of the window: only that part is repainted.
  HDC dc = GetDC(h);
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
  RECT part{5, 6, 15, 16};
  InvalidateRect(h, &part, FALSE);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(g_paints, 2);
  EXPECT_TRUE(EqualRect(&g_paintRect, &part));
  f = WinceUi_ComposeScreen();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(f.at(10 + x, 40 + y), PtInRect(&part, POINT{x, y}) ? 0xF800 : 0) << x << "," << y;
  ShowWindow(h, SW_HIDE);
  EXPECT_EQ(WinceUi_ComposeScreen().at(10, 40), 0x0410);
  DestroyWindow(h);
}

// ---- A turn of the display ----

std::vector<std::pair<HWND, LPARAM>> g_turnSizes;    // WM_SIZE: the window and its client size
std::vector<std::pair<HWND, WPARAM>> g_turnSettings;  // WM_SETTINGCHANGE: the window and its flag

LRESULT CALLBACK turnProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE) g_turnSizes.emplace_back(h, l);
  if (m == WM_SETTINGCHANGE) g_turnSettings.emplace_back(h, w);
  return DefWindowProcW(h, m, w, l);
}

// A quarter turn swaps the screen's sides. The top-level windows across the whole width follow it,
// each of their top and bottom edges keeping its distance from the nearer screen edge (the form
// between the task bar and the soft keys, the bar at the bottom, a hidden window too), and hear
// of it with WM_SIZE; a narrower window stays where it is. Every top-level window is then posted
// WM_SETTINGCHANGE with SETTINGCHANGE_RESET. Turning back puts each where it was.
TEST(WindowGeometry, ADisplayTurnStretchesTheWindowsAcrossTheScreenAndTellsThemAll) {
  WinceUi_ReloadSettings();
  registerClass(u"TurnProbe", turnProc);
  struct Case {
    const char* name;
    RECT upright;
    RECT turned;
    DWORD style;
  } cases[] = {
      {"form", {0, 26, 240, 294}, {0, 26, 320, 214}, WS_VISIBLE},
      {"bar", {0, 294, 240, 320}, {0, 214, 320, 240}, WS_VISIBLE},
      {"hidden", {0, 0, 240, 268}, {0, 0, 320, 188}, 0},
      {"narrow", {50, 100, 150, 200}, {50, 100, 150, 200}, WS_VISIBLE},
  };
  std::vector<HWND> windows;
  for (const Case& c : cases) {
    windows.push_back(CreateWindowExW(0, u"TurnProbe", u"", c.style, c.upright.left, c.upright.top,
                                      c.upright.right - c.upright.left, c.upright.bottom - c.upright.top, nullptr,
                                      nullptr, nullptr, nullptr));
  }
  const auto rectOf = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  };
  for (const int degrees : {90, 0}) {
    SCOPED_TRACE(degrees);
    g_turnSizes.clear();
    g_turnSettings.clear();
    ASSERT_TRUE(WinceUi_TurnDisplay(degrees));
    uitest::pumpWaiting();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), degrees == 90 ? 320 : 240);
    for (size_t i = 0; i < windows.size(); ++i) {
      const RECT want = degrees == 90 ? cases[i].turned : cases[i].upright;
      const RECT got = rectOf(windows[i]);
      EXPECT_TRUE(EqualRect(&got, &want)) << cases[i].name << " at " << got.left << "," << got.top << ","
                                          << got.right << "," << got.bottom;
      const bool resized = std::count_if(g_turnSizes.begin(), g_turnSizes.end(), [&](const auto& s) {
                             return s.first == windows[i] &&
                                    s.second == MAKELPARAM(want.right - want.left, want.bottom - want.top);
                           }) == 1;
      EXPECT_EQ(resized, i != 3) << cases[i].name;
      EXPECT_EQ(std::count(g_turnSettings.begin(), g_turnSettings.end(), std::make_pair(windows[i], WPARAM{SETTINGCHANGE_RESET})),
                1)
          << cases[i].name;
    }
  }
  // A quarter turn on, and orientations there are not.
  EXPECT_TRUE(WinceUi_TurnDisplay(-1));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_FALSE(WinceUi_TurnDisplay(45));
  EXPECT_FALSE(WinceUi_TurnDisplay(360));
  EXPECT_TRUE(WinceUi_TurnDisplay(0));
  uitest::pumpWaiting();
  for (HWND h : windows) DestroyWindow(h);
  WinceUi_ReloadSettings();
}

}  // namespace
