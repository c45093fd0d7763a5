// The shell of the stand-in: work area and task bar, full screen, the input panel, menu bars with
// their soft keys, overrides and pop-up menus, key and tap input, records, and the screen PNG.
#include "tests/wince/ui_support.h"
#include "wince_ui_resources.h"

#include <aygshell.h>
#include <commctrl.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void pump() { uitest::pumpWaiting(); }

std::vector<MSG> g_log;

LRESULT CALLBACK formProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND || m == WM_HOTKEY || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
      m == WM_SETTINGCHANGE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE)
    g_log.push_back(MSG{h, m, w, l, 0, {0, 0}});
  return DefWindowProcW(h, m, w, l);
}

// A form window as the UI thread makes it: the work area less the soft-key bar.
HWND makeForm(const char16_t* title) {
  uitest::registerClass(u"Vorn_NativeUI", formProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  return CreateWindowExW(0, u"Vorn_NativeUI", title, WS_VISIBLE, wa.left, wa.top, wa.right - wa.left,
                         wa.bottom - wa.top - 26, nullptr, nullptr, nullptr, nullptr);
}

std::vector<MSG> messages(UINT msg) {
  std::vector<MSG> out;
  for (const MSG& m : g_log)
    if (m.message == msg) out.push_back(m);
  return out;
}

int countColor(const WinceUi_Frame& f, RECT r, uint16_t c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += f.at(x, y) == c;
  return n;
}

constexpr uint16_t kNavy = 0x0010, kWhite = 0xFFFF;

TEST(Shell, WorkAreaLiesBelowTheTaskBarWhichShowsTheActiveTitle) {
  RECT wa;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0));
  RECT want{0, 26, 240, 320};
  EXPECT_TRUE(EqualRect(&wa, &want));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
  HWND form = makeForm(u"Demo");
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_EQ(f.at(239, 0), kNavy);
  EXPECT_GT(countColor(f, {0, 0, 120, 26}, kWhite), 20);  // the title's letters
  EXPECT_EQ(WinceUi_Shell().title, u"Demo");
  SetWindowTextW(form, u"");
  EXPECT_EQ(countColor(WinceUi_ComposeScreen(), {0, 0, 240, 26}, kWhite), 0);

  // Full screen: the active window hides the task bar and shows it again.
  EXPECT_TRUE(SHFullScreen(form, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
  EXPECT_EQ(WinceUi_FullScreenState(form), 0x2Au);
  EXPECT_FALSE(WinceUi_Shell().taskBarShown);
  MoveWindow(form, 0, 0, 240, 320, TRUE);
  pump();
  EXPECT_EQ(WinceUi_ComposeScreen().at(239, 0), 0xFFFF);  // the form's own background
  EXPECT_TRUE(SHFullScreen(form, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON));
  EXPECT_EQ(WinceUi_FullScreenState(form), 0u);
  EXPECT_EQ(WinceUi_ComposeScreen().at(239, 0), kNavy);
  EXPECT_FALSE(SHFullScreen(nullptr, SHFS_HIDETASKBAR));
  DestroyWindow(form);

  WinceUi_SetScreenSize(480, 640);  // a wide screen doubles the bars
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  RECT wide{0, 52, 480, 640};
  EXPECT_TRUE(EqualRect(&wa, &wide));
  WinceUi_SetScreenSize(240, 320);
}

TEST(Shell, InputPanelIsAnnouncedToTopLevelWindowsAndShrinksTheVisibleDesktop) {
  HWND form = makeForm(u"Sip");
  SIPINFO si{};
  si.cbSize = 48;  // the phone's size of the record; here it is 56
  EXPECT_FALSE(SipGetInfo(&si));
  si.cbSize = sizeof(si);
  ASSERT_TRUE(SipGetInfo(&si));
  EXPECT_EQ(si.fdwFlags & SIPF_ON, 0u);
  EXPECT_EQ(si.rcVisibleDesktop.bottom, 294);
  g_log.clear();
  EXPECT_TRUE(SipShowIM(SIPF_ON));
  SipShowIM(SIPF_ON);  // no change: no second announcement
  pump();
  auto changes = messages(WM_SETTINGCHANGE);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].wParam, static_cast<WPARAM>(SPI_SETSIPINFO));
  ASSERT_TRUE(SipGetInfo(&si));
  EXPECT_EQ(si.fdwFlags & SIPF_ON, static_cast<DWORD>(SIPF_ON));
  RECT panel{0, 214, 240, 294};
  EXPECT_TRUE(EqualRect(&si.rcSipRect, &panel));
  EXPECT_EQ(si.rcVisibleDesktop.top, 26);
  EXPECT_EQ(si.rcVisibleDesktop.bottom, 214);
  EXPECT_TRUE(WinceUi_Shell().sipShown);
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_EQ(f.at(0, 214), 0xD699);  // the panel's face over the form
  SipShowIM(SIPF_OFF);
  pump();
  EXPECT_EQ(messages(WM_SETTINGCHANGE).size(), 2u);
  EXPECT_EQ(WinceUi_ComposeScreen().at(0, 214), 0xFFFF);
  DestroyWindow(form);
}

TEST(Shell, RecordsAndSendingBackToTheFocusWindow) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_DATE_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  INITCOMMONCONTROLSEX bad{12, ICC_LISTVIEW_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  EXPECT_EQ(WinceUi_Shell().commonControls, static_cast<DWORD>(ICC_DATE_CLASSES));
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_TRUE(MessageBeep(MB_ICONASTERISK));
  EXPECT_EQ(WinceUi_Shell().beeps, (std::vector<UINT>{MB_OK, MB_ICONASTERISK}));
  HWND form = makeForm(u"F");
  HWND edit = CreateWindowExW(0, u"Vorn_NativeUI", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, form,
                              nullptr, nullptr, nullptr);
  SetFocus(edit);
  g_log.clear();
  SHSendBackToFocusWindow(WM_HOTKEY, 7, MAKELPARAM(0, VK_ESCAPE));
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].hwnd, edit);
  EXPECT_EQ(g_log[0].lParam, MAKELPARAM(0, VK_ESCAPE));
  SetFocus(nullptr);
  SHSendBackToFocusWindow(WM_HOTKEY, 7, 0);  // nobody has the focus: nothing
  EXPECT_EQ(g_log.size(), 1u);
  DestroyWindow(form);
}

// A field that hands the focus to the next one on DOWN, as a form's items do.
LRESULT CALLBACK fieldProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN && w == VK_DOWN) {
    if (HWND next = GetWindow(h, GW_HWNDNEXT)) SetFocus(next);
  }
  return formProc(h, m, w, l);
}

// Keys typed ahead, all in the queue before the program takes the first: each goes to the window
// that has the focus when the program takes it, so the keys after a DOWN reach the next field.
TEST(Input, KeysTypedAheadGoWhereTheEarlierKeysMovedTheFocus) {
  uitest::registerClass(u"InputField", fieldProc);
  HWND form = makeForm(u"Fields");
  HWND fields[3];
  for (int i = 0; i < 3; ++i) {
    fields[i] = CreateWindowExW(0, u"InputField", u"", WS_CHILD | WS_VISIBLE, 0, 20 * i, 50, 20, form, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(fields[i], nullptr);
  }
  SetFocus(fields[0]);
  g_log.clear();
  for (UINT vk : {UINT{'1'}, UINT{VK_DOWN}, UINT{'2'}, UINT{VK_DOWN}, UINT{'3'}}) EXPECT_TRUE(WinceUi_KeyPress(vk));
  EXPECT_TRUE(WinceUi_Char(u'x'));
  pump();
  const auto downs = messages(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 5u);
  const HWND expected[] = {fields[0], fields[0], fields[1], fields[1], fields[2]};
  for (size_t i = 0; i < downs.size(); ++i) EXPECT_EQ(downs[i].hwnd, expected[i]) << i;
  const auto chars = messages(WM_CHAR);
  ASSERT_FALSE(chars.empty());
  EXPECT_EQ(chars.back().hwnd, fields[2]);
  EXPECT_EQ(chars.back().wParam, static_cast<WPARAM>('x'));
  EXPECT_EQ(GetFocus(), fields[2]);
  DestroyWindow(form);
}

TEST(Input, KeysGoToTheFocusWindowWithThePlatformsRepeatAndReleaseBits) {
  HWND form = makeForm(u"Keys");
  HWND child = CreateWindowExW(0, u"Vorn_NativeUI", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, form,
                               nullptr, nullptr, nullptr);
  g_log.clear();
  WinceUi_KeyDown(VK_RETURN);  // to the focus window, the form
  pump();
  WinceUi_KeyDown(VK_RETURN);  // held: a repeat
  pump();
  WinceUi_KeyUp(VK_RETURN);
  pump();
  SetFocus(child);
  WinceUi_KeyPress('7');
  pump();
  EXPECT_TRUE(WinceUi_Char(u'\x00e9'));
  pump();
  ASSERT_EQ(g_log.size(), 9u);
  EXPECT_EQ(g_log[0].hwnd, form);
  EXPECT_EQ(g_log[0].lParam, 1);
  EXPECT_EQ(g_log[1].message, static_cast<UINT>(WM_CHAR));  // TranslateMessage made a character
  EXPECT_EQ(HIWORD(g_log[1].lParam), 0);                     // of a first press: flags 0
  EXPECT_EQ(g_log[2].lParam, 1 | (1 << 30));                 // the repeat: previous state set
  EXPECT_EQ(HIWORD(g_log[3].lParam) & 0x4000, 0x4000);      // its character shows it too
  EXPECT_EQ(g_log[4].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(static_cast<DWORD>(g_log[4].lParam), 1u | (1u << 30) | (1u << 31));
  EXPECT_EQ(g_log[5].hwnd, child);
  EXPECT_EQ(g_log[6].wParam, static_cast<WPARAM>('7'));  // before the release: the next message taken
  EXPECT_EQ(g_log[6].message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(g_log[7].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(g_log[8].wParam, static_cast<WPARAM>(0xE9));
  EXPECT_GE(GetKeyState(VK_RETURN), 0);

  // Taps: client coordinates of the window under the point, or of the capture.
  g_log.clear();
  WinceUi_PointerDown(10, 30);
  SetCapture(child);
  WinceUi_PointerMove(100, 200);
  ReleaseCapture();
  WinceUi_PointerUp(100, 200);
  pump();
  ASSERT_EQ(g_log.size(), 3u);
  EXPECT_EQ(g_log[0].hwnd, child);
  EXPECT_EQ(g_log[0].lParam, MAKELPARAM(10, 4));
  EXPECT_EQ(g_log[1].hwnd, child);
  EXPECT_EQ(g_log[1].lParam, MAKELPARAM(100, 174));
  EXPECT_EQ(g_log[2].hwnd, form);
  EXPECT_EQ(g_log[2].lParam, MAKELPARAM(100, 174));
  DestroyWindow(form);
  EXPECT_FALSE(WinceUi_KeyPress(VK_DOWN));  // nobody takes it
}

// ---- Menu bars ----

void setResources() {
  const WinceRes_MenuItem menu128[] = {{MF_STRING, 102, u" "},
                                       {MF_POPUP | MF_END, 0, u"Menu"},
                                       {MF_STRING | MF_END, 0xFFFF, u" "}};
  WinceRes_SetMenu(128, menu128, 3);
  const WinceRes_MenuBarButton bar128[] = {
      {I_IMAGENONE, 102, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, u" ", -1},
      {I_IMAGENONE, 103, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE | TBSTYLE_DROPDOWN, u"Menu", 1}};
  WinceRes_SetMenuBar(128, 128, bar128, 2);
  const WinceRes_MenuBarButton bar129[] = {
      {I_IMAGENONE, 102, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, u" ", -1},
      {I_IMAGENONE, 103, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, u" ", -1}};
  WinceRes_SetMenuBar(129, 0, bar129, 2);
}

HWND createBar(HWND form, UINT id) {
  SHMENUBARINFO mb{};
  mb.cbSize = sizeof(mb);
  mb.hwndParent = form;
  mb.nToolBarId = id;
  if (!SHCreateMenuBar(&mb)) return nullptr;
  return mb.hwndMB;
}

void setText(HWND bar, int id, const char16_t* text) {
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof(bi);
  bi.dwMask = TBIF_TEXT;
  bi.pszText = const_cast<LPWSTR>(text);
  ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&bi)));
}

TEST(MenuBar, SoftKeysSendTheButtonsAndTheRightOneOpensItsMenu) {
  uitest::Watchdog dog(30);
  setResources();
  HWND form = makeForm(u"Demo");
  HWND bar = createBar(form, 128);
  ASSERT_NE(bar, nullptr);
  RECT r;
  GetWindowRect(bar, &r);
  RECT bottom{0, 294, 240, 320};
  EXPECT_TRUE(EqualRect(&r, &bottom));
  EXPECT_EQ(GetActiveWindow(), form);  // the bar never takes the activation
  // The dropdown button keeps its pop-up menu; the command manager empties and fills it.
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof(bi);
  bi.dwMask = TBIF_LPARAM;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 103, reinterpret_cast<LPARAM>(&bi)), 1);
  HMENU menu = reinterpret_cast<HMENU>(bi.lParam);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSubMenu(reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0)), 1), menu);
  RemoveMenu(menu, 0, MF_BYPOSITION);
  AppendMenuW(menu, MF_STRING, 2, u"Back");
  AppendMenuW(menu, MF_STRING, 3, u"Help");
  setText(bar, 102, u"OK");
  bi.cbSize = 32;  // the phone's record size is refused
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 103, reinterpret_cast<LPARAM>(&bi)), -1);

  g_log.clear();
  WinceUi_KeyPress(VK_F1);
  WinceUi_KeyPress(VK_F2);  // opens the menu with "Back" highlighted
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  WinceUi_KeyPress(VK_F2);
  WinceUi_KeyPress(VK_ESCAPE);  // dismissed: nothing sent
  pump();
  auto cmds = messages(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].wParam, 102u);
  EXPECT_EQ(cmds[1].wParam, 3u);
  EXPECT_TRUE(messages(WM_KEYDOWN).empty());  // the soft keys went to the bar

  // The screen shows the two labels; a tap on the left one sends its command.
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_GT(countColor(f, {0, 295, 120, 320}, 0), 10);
  EXPECT_GT(countColor(f, {120, 295, 240, 320}, 0), 10);
  g_log.clear();
  WinceUi_Tap(30, 305);
  pump();
  cmds = messages(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].wParam, 102u);
  // A grey (indeterminate) button does nothing.
  bi = TBBUTTONINFOW{};
  bi.cbSize = sizeof(bi);
  bi.dwMask = TBIF_STATE;
  bi.fsState = TBSTATE_INDETERMINATE;
  SendMessageW(bar, TB_SETBUTTONINFOW, 102, reinterpret_cast<LPARAM>(&bi));
  g_log.clear();
  WinceUi_KeyPress(VK_F1);
  pump();
  EXPECT_TRUE(messages(WM_COMMAND).empty());
  DestroyWindow(form);  // the bar goes with its owner, and its menu with it
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_FALSE(IsMenu(menu));
}

TEST(MenuBar, OverriddenKeysReachTheParentAsHotKeysWithTheirRelease) {
  setResources();
  HWND form = makeForm(u"Demo");
  HWND b128 = createBar(form, 128);
  HWND b129 = createBar(form, 129);
  ASSERT_NE(b129, nullptr);
  SHMENUBARINFO missing{};
  missing.cbSize = sizeof(missing);
  missing.hwndParent = form;
  missing.nToolBarId = 777;
  EXPECT_FALSE(SHCreateMenuBar(&missing));
  for (HWND b : {b128, b129})
    SendMessageW(b, SHCMBM_OVERRIDEKEY, VK_ESCAPE, MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
  SendMessageW(b129, SHCMBM_OVERRIDEKEY, VK_F1, 0x30003);
  SendMessageW(b129, SHCMBM_OVERRIDEKEY, VK_F2, 0x30003);
  ShowWindow(b128, SW_HIDE);  // bar 129 is the visible one
  g_log.clear();
  WinceUi_KeyPress(VK_F1);
  WinceUi_KeyPress(VK_ESCAPE);
  WinceUi_KeyPress(VK_DOWN);  // not overridden: to the focus window
  pump();
  auto hot = messages(WM_HOTKEY);
  ASSERT_EQ(hot.size(), 4u);
  EXPECT_EQ(hot[0].lParam, MAKELPARAM(0, VK_F1));
  EXPECT_EQ(hot[1].lParam, MAKELPARAM(MOD_KEYUP, VK_F1));
  EXPECT_EQ(hot[2].lParam, MAKELPARAM(0, VK_ESCAPE));
  EXPECT_TRUE(messages(WM_COMMAND).empty());  // no default action
  auto keys = messages(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_DOWN));
  // A bar of size zero (full screen) still takes its keys; a hidden one does not.
  MoveWindow(b129, 0, 0, -1, -1, FALSE);
  g_log.clear();
  WinceUi_KeyPress(VK_F2);
  pump();  // the bar takes a key when the thread takes it from the queue
  ShowWindow(b129, SW_HIDE);
  WinceUi_KeyPress(VK_F2);
  pump();
  EXPECT_EQ(messages(WM_HOTKEY).size(), 2u);
  EXPECT_EQ(messages(WM_KEYDOWN).size(), 1u);  // with no bar shown F2 reaches the window
  DestroyWindow(form);
}

// ---- The screen PNG ----

bool readPng(const std::string& path, WinceUi_Frame* out) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, fp);
    png_read_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      std::vector<png_byte> row(static_cast<size_t>(out->width) * 3);
      out->pixels.clear();
      for (int y = 0; y < out->height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < out->width; ++x)
          out->pixels.push_back(static_cast<uint16_t>(((row[x * 3] >> 3) << 11) |
                                                      ((row[x * 3 + 1] >> 2) << 5) | (row[x * 3 + 2] >> 3)));
      }
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return ok;
}

TEST(ScreenPng, TaskBarFormItemsScrollBarAndSoftKeysReachThePicture) {
  setResources();
  HWND form = makeForm(u"Demo");
  HWND item = CreateWindowExW(0, u"STATIC", u"Label", WS_CHILD | WS_VISIBLE | WS_BORDER, 3, 5, 100,
                              24, form, nullptr, nullptr, nullptr);
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, -5, 600, 268, 0, 0};
  SetScrollInfo(form, SB_VERT, &si, TRUE);
  HWND bar = createBar(form, 129);
  setText(bar, 102, u"Exit");
  setText(bar, 103, u"Menu");
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_EQ(f.at(0, 0), kNavy);                                 // task bar
  EXPECT_GT(countColor(f, {0, 0, 120, 26}, kWhite), 20);         // "Demo"
  EXPECT_EQ(f.at(3, 31), 0);                                    // the item's border
  EXPECT_GT(countColor(f, {4, 32, 102, 54}, 0), 10);             // its text
  int cx = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(countColor(f, {240 - cx, 26, 240, 294}, 0xFFFF), 0);  // the scroll bar, no background
  EXPECT_GT(countColor(f, {0, 295, 120, 320}, 0), 10);           // "Exit"
  std::string path = "/tmp/wince_screen_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WinceUi_WritePng(path.c_str(), nullptr));
  WinceUi_Frame back;
  ASSERT_TRUE(readPng(path, &back));
  std::remove(path.c_str());
  EXPECT_EQ(back.width, 240);
  EXPECT_EQ(back.height, 320);
  EXPECT_EQ(back.pixels, f.pixels);
  (void)item;
  DestroyWindow(form);
}

}  // namespace
