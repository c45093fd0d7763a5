// Controls and window parts the widgets rely on: scroll state and scrolling, tab order, hit
// testing, the STATIC control, focus rectangles and button frames, window borders and scroll bars
// on the screen, menus and the modal pop-up menu.
#include "tests/wince/ui_support.h"
#include "wince_ui_resources.h"

#include <string>
#include <vector>

namespace {

void pump() { uitest::pumpWaiting(); }

std::vector<MSG> g_log;
HBRUSH g_red = nullptr;  // what a parent answers WM_CTLCOLORSTATIC with, when set

uint16_t rgb565(COLORREF c) {
  return static_cast<uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}
COLORREF q(COLORREF c) { return RGB(GetRValue(c) & 0xF8, GetGValue(c) & 0xFC, GetBValue(c) & 0xF8); }
const COLORREF kWhite = q(RGB(255, 255, 255));

LRESULT CALLBACK loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE || m == WM_MOVE || m == WM_COMMAND || m == WM_VSCROLL || m == WM_LBUTTONDOWN ||
      m == WM_LBUTTONUP || m == WM_HOTKEY || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
      m == WM_SETTINGCHANGE)
    g_log.push_back(MSG{h, m, w, l, 0, {0, 0}});
  if (m == WM_CTLCOLORSTATIC && g_red) return reinterpret_cast<LRESULT>(g_red);
  return DefWindowProcW(h, m, w, l);
}

HWND makeTop(const char16_t* title = u"Form", DWORD style = WS_VISIBLE, RECT r = {0, 26, 240, 294}) {
  uitest::registerClass(u"Logging", loggingProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return CreateWindowExW(0, u"Logging", title, style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

HWND makeChild(HWND parent, DWORD style, RECT r, int id = 0) {
  return CreateWindowExW(0, u"Logging", u"", WS_CHILD | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                         nullptr, nullptr);
}

// ---- Scroll state ----

struct ScrollCase {
  int min, max;
  UINT page;
  int pos;
  int wantPos;
  bool shown;
};

TEST(ScrollBars, RangePageAndPositionAreClampedAndTheBarComesAndGoes) {
  HWND h = makeTop();
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(h, SB_VERT, &si));  // no bar and no state yet
  const ScrollCase cases[] = {
      {-5, 405, 268, 50, 50, true},     // a form's range (top - 5, bottom + 5)
      {-5, 405, 268, 500, 138, true},   // at most max - page + 1
      {-5, 405, 268, -100, -5, true},   // at least min
      {0, 0, 0, 7, 0, false},           // nothing to scroll: hidden
      {0, 267, 268, 3, 0, false},       // the page holds the whole range
      {0, 268, 268, 3, 1, true},        // one pixel more than the page
      {10, 5, 0, 0, 10, false},         // max below min counts as min
      {INT32_MIN, INT32_MAX, 100, INT32_MAX, INT32_MAX - 99, true},
  };
  for (const ScrollCase& c : cases) {
    g_log.clear();
    bool before = (GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL) != 0;
    SCROLLINFO set{sizeof(set), SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &set, TRUE), c.wantPos) << c.min << " " << c.max;
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
    EXPECT_EQ(si.nPos, c.wantPos);
    bool shown = (GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL) != 0;
    EXPECT_EQ(shown, c.shown) << c.min << " " << c.max << " " << c.page;
    RECT rc;
    GetClientRect(h, &rc);
    EXPECT_EQ(rc.right, shown ? 240 - GetSystemMetrics(SM_CXVSCROLL) : 240);
    // The client area changed size: WM_SIZE with the new size, only then.
    bool sized = !g_log.empty() && g_log.back().message == WM_SIZE;
    EXPECT_EQ(sized, before != shown);
    if (sized) {
      EXPECT_EQ(LOWORD(g_log.back().lParam), rc.right);
    }
  }
  SCROLLINFO set{sizeof(set), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 20, 0};
  SetScrollInfo(h, SB_VERT, &set, TRUE);
  EXPECT_EQ(SetScrollPos(h, SB_VERT, 95, TRUE), 20);  // the previous position
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 91);
  SCROLLINFO bad{sizeof(bad) + 4, SIF_POS, 0, 0, 0, 5, 0};
  EXPECT_EQ(SetScrollInfo(h, SB_VERT, &bad, TRUE), 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 91);
  DestroyWindow(h);
}

TEST(ScrollBars, ScrollWindowExMovesTheChildrenAndReportsTheUncoveredStrip) {
  HWND h = makeTop();
  HWND a = makeChild(h, WS_VISIBLE, {3, 5, 100, 25});
  HWND b = makeChild(h, WS_VISIBLE, {3, 300, 100, 320});
  g_log.clear();
  RECT uncovered;
  EXPECT_EQ(ScrollWindowEx(h, 0, -40, nullptr, nullptr, nullptr, &uncovered, SW_SCROLLCHILDREN),
            SIMPLEREGION);
  RECT want{0, 268 - 40, 240, 268};
  EXPECT_TRUE(EqualRect(&uncovered, &want));
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_EQ(ra.top, 26 + 5 - 40);
  EXPECT_EQ(rb.top, 26 + 300 - 40);
  int moves = 0;
  for (const MSG& m : g_log) moves += m.message == WM_MOVE;
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(ScrollWindowEx(h, 0, 0, nullptr, nullptr, nullptr, &uncovered, SW_SCROLLCHILDREN), NULLREGION);
  EXPECT_EQ(ScrollWindowEx(nullptr, 0, 5, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
  DestroyWindow(h);
}

// ---- Tab order and hit testing ----

TEST(DialogNavigation, TabOrderFollowsTheZOrderAndSkipsWhatCannotTakeTheFocus) {
  HWND h = makeTop();
  HWND a = makeChild(h, WS_VISIBLE | WS_TABSTOP, {0, 0, 10, 10});
  makeChild(h, WS_VISIBLE, {0, 10, 10, 20});        // no tab stop (a label)
  makeChild(h, WS_TABSTOP, {0, 20, 10, 30});        // hidden
  HWND d = makeChild(h, WS_VISIBLE | WS_TABSTOP, {0, 30, 10, 40});
  makeChild(h, WS_VISIBLE | WS_TABSTOP | WS_DISABLED, {0, 40, 10, 50});
  EXPECT_EQ(GetWindow(h, GW_CHILD), a);  // created first: top of the z-order
  EXPECT_EQ(GetNextDlgTabItem(h, nullptr, FALSE), a);
  EXPECT_EQ(GetNextDlgTabItem(h, nullptr, TRUE), d);
  EXPECT_EQ(GetNextDlgTabItem(h, a, FALSE), d);
  EXPECT_EQ(GetNextDlgTabItem(h, d, FALSE), a);  // wraps
  EXPECT_EQ(GetNextDlgTabItem(h, a, TRUE), d);   // wraps backwards
  EXPECT_EQ(GetNextDlgTabItem(h, d, TRUE), a);
  // Moving a window in the z-order moves it in the tab order: d placed right after nothing
  // (HWND_TOP) comes first.
  SetWindowPos(d, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetNextDlgTabItem(h, nullptr, FALSE), d);
  ShowWindow(d, SW_HIDE);
  EXPECT_EQ(GetNextDlgTabItem(h, a, FALSE), a);  // the only tab stop: itself
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetNextDlgTabItem(h, a, FALSE), nullptr);
  EXPECT_EQ(GetNextDlgTabItem(nullptr, a, FALSE), nullptr);
  DestroyWindow(h);
}

TEST(DialogNavigation, WindowFromPointFindsTheDeepestVisibleEnabledWindow) {
  HWND h = makeTop();
  HWND outer = makeChild(h, WS_VISIBLE | WS_BORDER, {10, 10, 110, 110});
  HWND inner = makeChild(outer, WS_VISIBLE, {10, 10, 30, 30});
  // inner's screen rectangle: 26 + 10 + 1 (border) + 10.
  EXPECT_EQ(WindowFromPoint({21 + 5, 47 + 5}), inner);
  EXPECT_EQ(WindowFromPoint({15, 40}), outer);
  EXPECT_EQ(WindowFromPoint({200, 200}), h);
  EXPECT_EQ(WindowFromPoint({200, 10}), nullptr);  // the task bar has no window
  EnableWindow(inner, FALSE);
  EXPECT_EQ(WindowFromPoint({26, 52}), outer);
  EnableWindow(inner, TRUE);
  ShowWindow(inner, SW_HIDE);
  EXPECT_EQ(WindowFromPoint({26, 52}), outer);
  EXPECT_EQ(ChildWindowFromPoint(h, {15, 15}), outer);
  EXPECT_EQ(ChildWindowFromPoint(h, {200, 200}), h);
  EXPECT_EQ(ChildWindowFromPoint(h, {-1, 5}), nullptr);
  DestroyWindow(h);
}

// ---- Borders and scroll bars on the screen ----

TEST(WindowFrames, BorderAndScrollBarNarrowTheClientAreaAndAreDrawn) {
  HWND h = makeTop();
  HWND c = makeChild(h, WS_VISIBLE | WS_BORDER, {20, 20, 120, 120});
  RECT rc;
  GetClientRect(c, &rc);
  EXPECT_EQ(rc.right, 98);
  EXPECT_EQ(rc.bottom, 98);
  POINT p{0, 0};
  ClientToScreen(c, &p);
  EXPECT_EQ(p.x, 21);
  EXPECT_EQ(p.y, 26 + 21);
  RECT wr;
  GetWindowRect(c, &wr);
  EXPECT_EQ(wr.left, 20);
  EXPECT_EQ(wr.top, 46);
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 0, 0};
  SetScrollInfo(c, SB_VERT, &si, TRUE);
  GetClientRect(c, &rc);
  int cx = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(rc.right, 98 - cx);
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  uint16_t black = 0, face = rgb565(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(f.at(20, 46), black);     // the border's corner
  EXPECT_EQ(f.at(119, 100), black);
  EXPECT_EQ(f.at(60, 145), black);
  EXPECT_EQ(f.at(118 - cx / 2, 48), face);  // the up arrow's box
  // The thumb sits at the top; moving the position to the end moves it to the bottom.
  auto thumbTop = [&]() {
    WinceUi_Frame fr = WinceUi_ComposeScreen();
    int x = 118 - cx + 2;
    for (int y = 47 + cx; y < 145 - cx; ++y)
      if (fr.at(x, y) == face) return y;
    return -1;
  };
  int top = thumbTop();
  EXPECT_EQ(top, 47 + cx + 1);  // inside the thumb's frame
  SetScrollPos(c, SB_VERT, 900, TRUE);
  int bottom = thumbTop();
  EXPECT_GT(bottom, top + 40);
  // A tap on the down arrow scrolls by a line.
  g_log.clear();
  EXPECT_TRUE(WinceUi_Tap(118 - cx / 2, 140));
  pump();
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[0].hwnd, c);
  EXPECT_EQ(g_log[0].message, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(LOWORD(g_log[0].wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(g_log[1].wParam), SB_ENDSCROLL);
  DestroyWindow(h);
}

// ---- STATIC ----

TEST(StaticControl, DrawsItsTextOnTheParentsColoursAndReportsTaps) {
  HWND h = makeTop();
  HWND s = CreateWindowExW(0, u"STATIC", u"Hello", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER, 10,
                           10, 100, 20, h, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SendMessageW(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  SendMessageW(s, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(s, WM_GETFONT, 0, 0)), font);
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  int ink = 0;
  for (int y = 36; y < 56; ++y)
    for (int x = 10; x < 110; ++x) ink += f.at(x, y) == 0;
  EXPECT_GT(ink, 10);
  EXPECT_EQ(f.at(11, 37), rgb565(GetSysColor(COLOR_STATIC)));  // around the text
  g_red = CreateSolidBrush(RGB(255, 0, 0));
  InvalidateRect(s, nullptr, TRUE);
  pump();
  EXPECT_EQ(WinceUi_ComposeScreen().at(11, 37), 0xF800);
  g_log.clear();
  WinceUi_Tap(50, 45);
  pump();
  bool clicked = false;
  for (const MSG& m : g_log)
    clicked |= m.hwnd == h && m.message == WM_COMMAND && m.wParam == MAKEWPARAM(5, STN_CLICKED) &&
               m.lParam == reinterpret_cast<LPARAM>(s);
  EXPECT_TRUE(clicked);
  DestroyWindow(h);
  DeleteObject(g_red);
  g_red = nullptr;
}

// ---- Focus rectangle and button frames ----

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 20, 20);
  HGDIOBJ old = SelectObject(dc, bm);
  Canvas() {
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

TEST(UserDrawing, FocusRectangleInvertsEveryOtherEdgePixelAndUndoesItself) {
  Canvas c;
  RECT r{2, 3, 12, 9};
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  EXPECT_EQ(GetPixel(c.dc, 2, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 3, 3), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 4, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 2, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 6, 6), kWhite);  // inside untouched
  EXPECT_EQ(GetPixel(c.dc, 12, 3), kWhite);  // right is exclusive
  DrawFocusRect(c.dc, &r);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(GetPixel(c.dc, x, y), kWhite) << x << "," << y;
}

TEST(UserDrawing, PushButtonFrameHasRaisedEdgesThatSwapWhenPushed) {
  COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
           dark = GetSysColor(COLOR_3DDKSHADOW);
  {
    Canvas c;
    RECT r{1, 1, 19, 11};
    ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_EQ(GetPixel(c.dc, 10, 6), q(face));
    EXPECT_EQ(GetPixel(c.dc, 1, 5), q(light));
    EXPECT_EQ(GetPixel(c.dc, 10, 10), q(dark));
    EXPECT_EQ(GetPixel(c.dc, 0, 0), kWhite);  // nothing outside
  }
  {
    Canvas c;
    RECT r{1, 1, 19, 11};
    DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_EQ(GetPixel(c.dc, 1, 5), q(dark));
    EXPECT_EQ(GetPixel(c.dc, 10, 10), q(light));
  }
  {
    Canvas c;
    RECT r{2, 2, 14, 14};
    DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    int marked = 0;
    for (int y = 4; y < 12; ++y)
      for (int x = 4; x < 12; ++x) marked += GetPixel(c.dc, x, y) == 0;
    EXPECT_GT(marked, 5);
  }
  Canvas c;
  RECT r{0, 0, 5, 5};
  EXPECT_FALSE(DrawFrameControl(c.dc, &r, 1 /* DFC_CAPTION */, 0));
}

// ---- Menus ----

TEST(Menus, ItemsAreFoundByCommandOrPositionAndDestroyedHandlesFail) {
  HMENU bar = CreateMenu();
  HMENU pop = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING, 102, u" "));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pop), u"Menu"));
  AppendMenuW(pop, MF_STRING, 0xFFFF, u" ");
  EXPECT_TRUE(RemoveMenu(pop, 0, MF_BYPOSITION));
  EXPECT_FALSE(RemoveMenu(pop, 0, MF_BYPOSITION));  // empty now
  AppendMenuW(pop, MF_STRING, 10, u"Exit");
  AppendMenuW(pop, MF_SEPARATOR, 0, nullptr);
  InsertMenuW(pop, 0, MF_BYPOSITION | MF_STRING, 11, u"Help");
  InsertMenuW(pop, 10, MF_BYCOMMAND | MF_STRING, 12, u"Back");  // before "Exit"
  EXPECT_EQ(GetMenuItemCount(pop), 4);
  EXPECT_EQ(GetMenuItemID(pop, 1), 12u);
  EXPECT_EQ(GetMenuItemID(bar, 1), static_cast<UINT>(-1));  // a sub-menu
  EXPECT_EQ(GetSubMenu(bar, 1), pop);
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));  // found in the sub-menu
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(pop, 11, MF_GRAYED), MF_ENABLED);
  WCHAR text[8];
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof(mii);
  mii.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
  mii.dwTypeData = text;
  mii.cch = 8;
  ASSERT_TRUE(GetMenuItemInfoW(pop, 0, TRUE, &mii));
  EXPECT_EQ(mii.wID, 11u);
  EXPECT_EQ(mii.fState & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
  EXPECT_EQ(std::u16string(text), u"Help");
  EXPECT_EQ(mii.cch, 4u);
  ASSERT_TRUE(DestroyMenu(bar));  // with its sub-menu
  SetLastError(0);
  EXPECT_FALSE(GetMenuItemInfoW(pop, 0, TRUE, &mii));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(IsMenu(pop));
  EXPECT_FALSE(AppendMenuW(pop, MF_STRING, 1, u"x"));
  EXPECT_EQ(GetMenuItemCount(pop), -1);

  const WinceRes_MenuItem tpl[] = {{MF_STRING, 102, u" "},
                                   {MF_POPUP | MF_END, 0, u"Menu"},
                                   {MF_STRING | MF_END, 0xFFFF, u" "}};
  WinceRes_SetMenu(128, tpl, 3);
  HMENU loaded = LoadMenuW(nullptr, MAKEINTRESOURCEW(128));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(GetMenuItemCount(loaded), 2);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(loaded, 1), 0), 0xFFFFu);
  DestroyMenu(loaded);
  SetLastError(0);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4242)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// The pop-up of these tests: Help, a separator, Back (grayed), a sub-menu More {Stop}, Exit.
HMENU makePopup() {
  HMENU m = CreatePopupMenu();
  HMENU more = CreatePopupMenu();
  AppendMenuW(more, MF_STRING, 40, u"Stop");
  AppendMenuW(m, MF_STRING, 10, u"Help");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | MF_GRAYED, 20, u"Back");
  AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
  AppendMenuW(m, MF_STRING, 30, u"Exit");
  return m;
}

struct KeyCase {
  std::vector<UINT> keys;
  UINT chosen;
};

TEST(PopupMenu, KeysMoveTheHighlightOpenSubMenusAndChoose) {
  uitest::Watchdog dog(30);
  HWND h = makeTop();
  SetFocus(h);
  const KeyCase cases[] = {
      {{VK_DOWN, VK_RETURN}, 10},                       // nothing highlighted at first
      {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},    // the grayed item is highlighted, never chosen
      {{VK_DOWN, VK_DOWN, VK_ESCAPE}, 0},
      {{VK_UP, VK_RETURN}, 30},                         // from the bottom
      {{VK_UP, VK_UP, VK_RIGHT, VK_RETURN}, 40},        // into the sub-menu
      {{VK_UP, VK_UP, VK_RETURN, VK_LEFT, VK_UP, VK_ACTION, VK_ESCAPE}, 0},  // grayed again
      {{VK_UP, VK_UP, VK_RETURN, VK_ESCAPE, VK_DOWN, VK_RETURN}, 30},
      {{VK_DOWN, VK_F2}, 0},                            // a soft key dismisses the menu
  };
  HMENU m = makePopup();
  for (const KeyCase& c : cases) {
    for (UINT k : c.keys) WinceUi_KeyPress(k);
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_NONOTIFY, 20, 60, h, nullptr)),
              c.chosen)
        << c.keys.size() << " keys";
    EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);  // the pop-up is gone
    pump();
  }
  // Without TPM_RETURNCMD the choice goes to the owner as WM_COMMAND.
  g_log.clear();
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  EXPECT_TRUE(TrackPopupMenuEx(m, 0, 20, 60, h, nullptr));
  bool got = false;
  for (const MSG& msg : g_log) got |= msg.message == WM_COMMAND && msg.wParam == 10;
  EXPECT_TRUE(got);
  DestroyMenu(m);
  EXPECT_FALSE(TrackPopupMenuEx(m, TPM_RETURNCMD, 0, 0, h, nullptr));
  DestroyWindow(h);
}

// Taps on the pop-up, and what it looks like while it is up.
int g_highlight = -1;
LRESULT CALLBACK tapperProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) {
    KillTimer(h, w);
    HWND pop = FindWindowW(u"#32768", nullptr);
    SetActiveWindow(h);  // raising the owner leaves the topmost pop-up above it
    UpdateWindow(pop);
    RECT r;
    GetWindowRect(pop, &r);
    WinceUi_Frame f = WinceUi_ComposeScreen();
    g_highlight = 0;
    for (int y = r.top; y < r.bottom; ++y) g_highlight += f.at(r.left + 4, y) == 0x0010;  // navy
    // A tap on the last row chooses "Exit".
    WinceUi_Tap(r.left + 10, r.bottom - 4);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(PopupMenu, ATapChoosesTheItemUnderItAndATapOutsideDismisses) {
  uitest::Watchdog dog(30);
  uitest::registerClass(u"Tapper", tapperProc);
  HWND h = CreateWindowExW(0, u"Tapper", u"T", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr, nullptr, nullptr);
  HMENU m = makePopup();
  WinceUi_KeyDown(VK_DOWN);  // highlights "Help" before the tap
  SetTimer(h, 1, 0, nullptr);  // a timer comes after the input that waits
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, 240, 294, h, nullptr), 30);
  EXPECT_GT(g_highlight, 5);  // one row drawn in the highlight colour
  WinceUi_Tap(5, 100);        // outside the menu (which hugs the bottom right)
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, 240, 294, h, nullptr), 0);
  DestroyMenu(m);
  DestroyWindow(h);
}

}  // namespace
