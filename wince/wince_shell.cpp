// The Windows Mobile shell of the stand-in: the task bar with the active window's title, the
// work area, the menu bars (soft keys) with their buttons, pop-up menus and key overrides, full
// screen, the input panel, shell dialogs, and the records of common-control initialisation and
// message beeps.
#include <aygshell.h>
#include <commctrl.h>

#include "wince_ui_testing.h"
#include "winsys_internal.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace winsys {

const char16_t kMenuBarClass[] = u"menu_worker";

namespace {

struct Button {
  int id = 0;
  int image = I_IMAGENONE;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = 0;
  std::u16string text;
  DWORD_PTR lParam = 0;  // a dropdown button's pop-up menu
};

struct MenuBar {
  HWND parent = nullptr;
  HMENU menu = nullptr;  // the bar's menu, destroyed with the bar
  std::vector<Button> buttons;
  std::map<UINT, UINT> overrides;  // virtual key -> SHMBOF_ bits
};

struct ShellRecord {
  std::map<HWND, MenuBar> bars;
  std::map<HWND, DWORD> fullScreen;  // SHFS_HIDE* bits by window
  std::map<HWND, bool> doneButton;   // dialogs with a Done button
  bool sipShown = false;
  DWORD commonControls = 0;
  std::vector<UINT> beeps;
};

std::mutex g_shellLock;
ShellRecord& shell() {
  static auto* r = new ShellRecord;
  return *r;
}

int scale() { return GetSystemMetrics(SM_CXSCREEN) > 320 ? 2 : 1; }
int sipHeight() { return 80 * scale(); }

RECT workArea() {
  return {0, shellBarHeight(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT sipRect() {
  RECT wa = workArea();
  int bottom = wa.bottom - shellBarHeight();
  return {0, bottom - sipHeight(), wa.right, bottom};
}

// The input panel's keyboard: 4 rows of 10 keys, each typing its character (as WM_CHAR to the
// focus window, the way an input panel types); backspace types 8.
constexpr int kSipColumns = 10;
constexpr int kSipRows = 4;
constexpr char16_t kSipKeys[kSipRows][kSipColumns + 1] = {
    u"1234567890",
    u"qwertyuiop",
    u"asdfghjkl\b",
    u"zxcvbnm,. ",
};
static_assert(sizeof kSipKeys / sizeof kSipKeys[0] == kSipRows);

// What a key shows: its character, an arrow for backspace and an open box for the space.
char16_t sipLabel(char16_t key) { return key == u'\b' ? u'\u2190' : key == u' ' ? u'\u2423' : key; }

// The face of key (row, column) inside the panel's rectangle.
RECT sipKeyRect(const RECT& panel, int row, int column) {
  const int s = scale();
  const int kw = (panel.right - panel.left) / kSipColumns, kh = (panel.bottom - panel.top) / kSipRows;
  return {panel.left + column * kw + s, panel.top + row * kh + s, panel.left + (column + 1) * kw - s,
          panel.top + (row + 1) * kh - s};
}

// The character of the key at a screen point, 0 for none.
char16_t sipKeyAt(POINT p) {
  const RECT panel = sipRect();
  for (int row = 0; row < kSipRows; ++row) {
    for (int column = 0; column < kSipColumns; ++column) {
      const RECT key = sipKeyRect(panel, row, column);
      if (PtInRect(&key, p)) return kSipKeys[row][column];
    }
  }
  return 0;
}

// The pen came down on the shell (the task bar, the input panel): its moves and release are the
// shell's too.
std::atomic<bool> g_shellHasPen{false};

bool taskBarShownLocked(HWND active) {
  auto it = shell().fullScreen.find(active);
  return it == shell().fullScreen.end() || !(it->second & SHFS_HIDETASKBAR);
}

// The "ok" button of a dialog with a Done button, at the right end of the task bar.
RECT doneRect() {
  int h = shellBarHeight();
  return {GetSystemMetrics(SM_CXSCREEN) - 2 * h, 0, GetSystemMetrics(SM_CXSCREEN), h};
}

// ---- Menu bar ----

MenuBar* barLocked(HWND hwnd) {
  auto it = shell().bars.find(hwnd);
  return it == shell().bars.end() ? nullptr : &it->second;
}

void paintBar(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  std::vector<Button> buttons;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    if (MenuBar* bar = barLocked(hwnd)) buttons = bar->buttons;
  }
  FillRect(hdc, &rc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RECT line{rc.left, rc.top, rc.right, rc.top + 1};
  FillRect(hdc, &line, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
  HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  SetBkMode(hdc, TRANSPARENT);
  int half = (rc.right - rc.left) / 2;
  for (size_t i = 0; i < buttons.size() && i < 2; ++i) {
    const Button& b = buttons[i];
    if (b.state & TBSTATE_HIDDEN) continue;
    bool active = (b.state & TBSTATE_ENABLED) && !(b.state & TBSTATE_INDETERMINATE);
    SetTextColor(hdc, GetSysColor(active ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT r{rc.left + static_cast<LONG>(i) * half, rc.top, rc.left + static_cast<LONG>(i + 1) * half, rc.bottom};
    if (i > 0) {
      RECT sep{r.left, r.top + 4 * scale(), r.left + 1, r.bottom - 4 * scale()};
      FillRect(hdc, &sep, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
    }
    DrawTextW(hdc, b.text.c_str(), static_cast<int>(b.text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, old);
  EndPaint(hwnd, &ps);
}

// The action of a button: a dropdown button opens its menu, any other sends its command.
void pressButton(HWND hwnd, size_t index) {
  Button b;
  HWND parent;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    MenuBar* bar = barLocked(hwnd);
    if (bar == nullptr || index >= bar->buttons.size()) return;
    b = bar->buttons[index];
    parent = bar->parent;
  }
  if (!(b.state & TBSTATE_ENABLED) || (b.state & (TBSTATE_INDETERMINATE | TBSTATE_HIDDEN))) return;
  if ((b.style & TBSTYLE_DROPDOWN) && b.lParam != 0) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    bool right = index > 0;
    UINT id = trackMenu(reinterpret_cast<HMENU>(b.lParam),
                        TPM_BOTTOMALIGN | (right ? TPM_RIGHTALIGN : TPM_LEFTALIGN),
                        right ? rc.right : rc.left, rc.top, parent, true);
    if (id != 0) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return;
  }
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(b.id, 0), 0);
}

void onKey(HWND hwnd, UINT vk, bool down) {
  HWND parent;
  UINT flags;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    MenuBar* bar = barLocked(hwnd);
    if (bar == nullptr) return;
    parent = bar->parent;
    auto it = bar->overrides.find(vk);
    flags = it == bar->overrides.end() ? 0 : it->second;
  }
  if (flags & SHMBOF_NOTIFY)
    PostMessageW(parent, WM_HOTKEY, vk, MAKELPARAM(down ? 0 : MOD_KEYUP, vk));
  if (!down || (flags & SHMBOF_NODEFAULT)) return;
  if (vk == VK_F1) pressButton(hwnd, 0);
  if (vk == VK_F2) pressButton(hwnd, 1);
}

// TB_GETBUTTONINFOW / TB_SETBUTTONINFOW.
LRESULT buttonInfo(HWND hwnd, UINT msg, WPARAM wParam, TBBUTTONINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof(TBBUTTONINFOW)) return msg == TB_GETBUTTONINFOW ? -1 : FALSE;
  std::lock_guard<std::mutex> lk(g_shellLock);
  MenuBar* bar = barLocked(hwnd);
  if (bar == nullptr) return msg == TB_GETBUTTONINFOW ? -1 : FALSE;
  size_t index = bar->buttons.size();
  if (info->dwMask & TBIF_BYINDEX) {
    index = static_cast<size_t>(wParam);
  } else {
    for (size_t i = 0; i < bar->buttons.size(); ++i)
      if (bar->buttons[i].id == static_cast<int>(wParam)) index = i;
  }
  if (index >= bar->buttons.size()) return msg == TB_GETBUTTONINFOW ? -1 : FALSE;
  Button& b = bar->buttons[index];
  DWORD mask = info->dwMask;
  if (msg == TB_GETBUTTONINFOW) {
    if (mask & TBIF_COMMAND) info->idCommand = b.id;
    if (mask & TBIF_IMAGE) info->iImage = b.image;
    if (mask & TBIF_STATE) info->fsState = b.state;
    if (mask & TBIF_STYLE) info->fsStyle = b.style;
    if (mask & TBIF_LPARAM) info->lParam = b.lParam;
    if ((mask & TBIF_TEXT) && info->pszText != nullptr && info->cchText > 0) {
      size_t n = std::min<size_t>(b.text.size(), static_cast<size_t>(info->cchText) - 1);
      std::copy_n(b.text.data(), n, info->pszText);
      info->pszText[n] = 0;
    }
    return static_cast<LRESULT>(index);
  }
  if (mask & TBIF_COMMAND) b.id = info->idCommand;
  if (mask & TBIF_IMAGE) b.image = info->iImage;
  if (mask & TBIF_STATE) b.state = info->fsState;
  if (mask & TBIF_STYLE) b.style = info->fsStyle;
  if (mask & TBIF_LPARAM) b.lParam = info->lParam;
  if (mask & TBIF_TEXT) b.text = toU16(info->pszText);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

}  // namespace

int shellBarHeight() { return 26 * scale(); }

LRESULT CALLBACK menuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      paintBar(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
      onKey(hwnd, static_cast<UINT>(wParam), msg == WM_KEYDOWN);
      return 0;
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      int x = static_cast<SHORT>(LOWORD(lParam));
      pressButton(hwnd, x < rc.right / 2 ? 0 : 1);
      return 0;
    }
    case SHCMBM_OVERRIDEKEY: {
      std::lock_guard<std::mutex> lk(g_shellLock);
      MenuBar* bar = barLocked(hwnd);
      if (bar == nullptr) return FALSE;
      UINT mask = LOWORD(lParam), flags = HIWORD(lParam);
      UINT& bits = bar->overrides[static_cast<UINT>(wParam)];
      bits = (bits & ~mask) | (flags & mask);
      return TRUE;
    }
    case SHCMBM_GETMENU: {
      std::lock_guard<std::mutex> lk(g_shellLock);
      MenuBar* bar = barLocked(hwnd);
      return bar ? reinterpret_cast<LRESULT>(bar->menu) : 0;
    }
    case SHCMBM_GETSUBMENU: {
      std::lock_guard<std::mutex> lk(g_shellLock);
      MenuBar* bar = barLocked(hwnd);
      if (bar == nullptr) return 0;
      for (const Button& b : bar->buttons)
        if (b.id == static_cast<int>(lParam)) return static_cast<LRESULT>(b.lParam);
      return 0;
    }
    case TB_BUTTONCOUNT: {
      std::lock_guard<std::mutex> lk(g_shellLock);
      MenuBar* bar = barLocked(hwnd);
      return bar ? static_cast<LRESULT>(bar->buttons.size()) : 0;
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW:
      return buttonInfo(hwnd, msg, wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam));
    case WM_NCDESTROY: {
      HMENU menu = nullptr;
      {
        std::lock_guard<std::mutex> lk(g_shellLock);
        if (MenuBar* bar = barLocked(hwnd)) menu = bar->menu;
        shell().bars.erase(hwnd);
      }
      if (menu) DestroyMenu(menu);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

HWND menuBarForKey(UINT vk) {
  HWND active = GetActiveWindow();
  if (active == nullptr) return nullptr;
  std::vector<TopLevelView> tops = visibleTopLevels();
  std::lock_guard<std::mutex> lk(g_shellLock);
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    MenuBar* bar = barLocked(it->hwnd);
    if (bar == nullptr || bar->parent != active) continue;
    if (vk == VK_F1 || vk == VK_F2) return it->hwnd;
    auto o = bar->overrides.find(vk);
    if (o != bar->overrides.end() && o->second != 0) return it->hwnd;
  }
  return nullptr;
}

// A press on the input panel types its key, unless a pop-up above the shell (a menu) is there.
bool sipPress(POINT p) {
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    if (!shell().sipShown) return false;
  }
  const RECT panel = sipRect();
  if (!PtInRect(&panel, p)) return false;
  HWND over = WindowFromPoint(p);
  if (over != nullptr && (GetWindowLongW(over, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) return false;
  if (const char16_t key = sipKeyAt(p)) postInput(WM_CHAR, key, 1);
  return true;
}

bool shellPress(POINT p) {
  if (sipPress(p)) return true;
  HWND active = GetActiveWindow();
  bool done;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    if (!taskBarShownLocked(active) || p.y >= shellBarHeight() || p.y < 0) return false;
    auto it = shell().doneButton.find(active);
    done = it != shell().doneButton.end() && it->second;
  }
  RECT ok = doneRect();
  if (done && PtInRect(&ok, p)) postInput(WM_COMMAND, IDOK, 0, nullptr, active);
  return true;
}

void drawShellOverlays(HDC hdc, int width, int height) {
  HWND active = GetActiveWindow();
  bool bar, done, sip;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    bar = taskBarShownLocked(active);
    auto it = shell().doneButton.find(active);
    done = it != shell().doneButton.end() && it->second;
    sip = shell().sipShown;
  }
  int s = scale();
  if (sip) {
    RECT r = sipRect();
    FillRect(hdc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    LOGFONTW lf{};
    lf.lfHeight = -11 * s;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    for (int row = 0; row < kSipRows; ++row) {
      for (int column = 0; column < kSipColumns; ++column) {
        RECT k = sipKeyRect(r, row, column);
        FillRect(hdc, &k, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        const char16_t label = sipLabel(kSipKeys[row][column]);
        DrawTextW(hdc, &label, 1, &k, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
      }
    }
    SelectObject(hdc, old);
    DeleteObject(font);
  }
  if (!bar) return;
  RECT strip{0, 0, width, std::min(height, shellBarHeight())};
  FillRect(hdc, &strip, reinterpret_cast<HBRUSH>(COLOR_ACTIVECAPTION + 1));
  LOGFONTW lf{};
  lf.lfHeight = -13 * s;
  lf.lfWeight = FW_BOLD;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
  std::u16string title = active ? storedWindowText(active) : u"";
  RECT text{4 * s, 0, width - (done ? 2 * shellBarHeight() : 0), strip.bottom};
  DrawTextW(hdc, title.c_str(), static_cast<int>(title.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  if (done) {
    RECT ok = doneRect();
    DrawTextW(hdc, u"ok", 2, &ok, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, old);
  DeleteObject(font);
}

}  // namespace winsys

using namespace winsys;

// ---- Menu bar ----

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(info->hwndParent))
    return FALSE;
  MenuBar bar;
  bar.parent = info->hwndParent;
  if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
    MenuBarTemplate t;
    if (!findMenuBarTemplate(info->nToolBarId, &t)) return FALSE;
    if (t.menuId != 0) bar.menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(t.menuId));
    for (const MenuBarButtonTemplate& bt : t.buttons) {
      Button b;
      b.id = bt.id;
      b.image = bt.image;
      b.state = bt.state;
      b.style = bt.style;
      b.text = bt.text;
      if (bar.menu != nullptr && bt.subMenu >= 0)
        b.lParam = reinterpret_cast<DWORD_PTR>(GetSubMenu(bar.menu, bt.subMenu));
      bar.buttons.push_back(b);
    }
  }
  int h = shellBarHeight(), sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE, kMenuBarClass, u"", WS_POPUP, 0, sh - h, sw, h,
                              info->hwndParent, nullptr, info->hInstRes, nullptr);
  if (hwnd == nullptr) {
    if (bar.menu) DestroyMenu(bar.menu);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    shell().bars[hwnd] = std::move(bar);
  }
  if (!(info->dwFlags & SHCMBF_HIDDEN)) ShowWindow(hwnd, SW_SHOWNA);
  info->hwndMB = hwnd;
  return TRUE;
}

// ---- Full screen, dialogs, focus ----

BOOL SHFullScreen(HWND hwnd, DWORD state) {
  if (!IsWindow(hwnd)) return FALSE;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    DWORD& hidden = shell().fullScreen[hwnd];
    static const DWORD kPairs[3][2] = {{SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR},
                                       {SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON},
                                       {SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON}};
    for (const auto& pair : kPairs) {
      if (state & pair[0]) hidden &= ~pair[1];
      if (state & pair[1]) hidden |= pair[1];
    }
  }
  noteScreenChanged();
  return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (info == nullptr || !IsWindow(info->hDlg)) return FALSE;
  if (!(info->dwMask & SHIDIM_FLAGS)) return TRUE;
  DWORD f = info->dwFlags;
  if (f & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN)) {
    RECT wa = workArea();
    if (!(f & SHIDIF_FULLSCREENNOMENUBAR)) wa.bottom -= shellBarHeight();
    MoveWindow(info->hDlg, wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top, TRUE);
  }
  if (f & SHIDIF_SIPDOWN) SipShowIM(SIPF_OFF);
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    shell().doneButton[info->hDlg] = (f & SHIDIF_DONEBUTTON) != 0;
  }
  noteScreenChanged();
  return TRUE;
}

void SHSendBackToFocusWindow(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (HWND focus = GetFocus()) SendMessageW(focus, msg, wParam, lParam);
}

// ---- Input panel and work area ----

BOOL SipGetInfo(SIPINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return FALSE;
  bool on;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    on = shell().sipShown;
  }
  RECT wa = workArea(), sip = sipRect();
  info->fdwFlags = SIPF_DOCKED | (on ? SIPF_ON : 0);
  info->rcSipRect = sip;
  info->rcVisibleDesktop = {wa.left, wa.top, wa.right, on ? sip.top : sip.bottom};
  info->dwImDataSize = 0;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  bool on = (flags & SIPF_ON) != 0, changed;
  {
    std::lock_guard<std::mutex> lk(g_shellLock);
    changed = shell().sipShown != on;
    shell().sipShown = on;
  }
  if (changed) {
    noteScreenChanged();
    PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  }
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT) {
  if (value == nullptr) return FALSE;
  switch (action) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(value) = workArea();
      return TRUE;
    case SPI_GETOEMINFO: {
      // The maker's text of the model device: its name, as the network knows it too.
      static const char16_t kOemInfo[] = u"vorn-device";
      const UINT units = sizeof kOemInfo / sizeof kOemInfo[0];
      if (param < units) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::copy(kOemInfo, kOemInfo + units, static_cast<WCHAR*>(value));
      return TRUE;
    }
    case SPI_GETSIPINFO:
      return SipGetInfo(static_cast<SIPINFO*>(value));
    default:
      return FALSE;
  }
}

// ---- Records ----

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  std::lock_guard<std::mutex> lk(g_shellLock);
  shell().commonControls |= init->dwICC;
  return TRUE;
}

BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> lk(g_shellLock);
  shell().beeps.push_back(type);
  return TRUE;
}

WinceUi_ShellState WinceUi_Shell() {
  HWND active = GetActiveWindow();
  std::u16string title = active ? storedWindowText(active) : u"";
  std::lock_guard<std::mutex> lk(g_shellLock);
  WinceUi_ShellState st;
  st.taskBarShown = taskBarShownLocked(active);
  st.title = title;
  auto it = shell().doneButton.find(active);
  st.doneButton = it != shell().doneButton.end() && it->second;
  st.sipShown = shell().sipShown;
  st.commonControls = shell().commonControls;
  st.beeps = shell().beeps;
  return st;
}

DWORD WinceUi_FullScreenState(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_shellLock);
  auto it = shell().fullScreen.find(hwnd);
  return it == shell().fullScreen.end() ? 0 : it->second;
}

// ---- Input ----

namespace {

BOOL postKey(UINT msg, UINT vk, LPARAM lParam) { return postInput(msg, vk, lParam); }

BOOL postPointer(UINT msg, int x, int y) {
  POINT p{x, y};
  HWND target = GetCapture();
  if (target == nullptr) target = WindowFromPoint(p);
  if (target == nullptr) return FALSE;
  ScreenToClient(target, &p);
  return postInput(msg, msg == WM_LBUTTONUP ? 0 : 1 /* MK_LBUTTON */, MAKELPARAM(p.x, p.y), nullptr, target);
}

}  // namespace

BOOL WinceUi_KeyDown(UINT vk) {
  bool wasDown = GetKeyState(static_cast<int>(vk)) < 0;
  WinceUi_SetKeyState(static_cast<int>(vk), true);
  return postKey(WM_KEYDOWN, vk, 1 | (wasDown ? (1 << 30) : 0));
}

BOOL WinceUi_KeyUp(UINT vk) {
  WinceUi_SetKeyState(static_cast<int>(vk), false);
  return postKey(WM_KEYUP, vk, static_cast<LPARAM>(1u | (1u << 30) | (1u << 31)));
}

BOOL WinceUi_KeyPress(UINT vk) {
  BOOL down = WinceUi_KeyDown(vk);
  BOOL up = WinceUi_KeyUp(vk);
  return down && up;
}

BOOL WinceUi_Char(WCHAR c) { return postInput(WM_CHAR, c, 1); }

BOOL WinceUi_PointerDown(int x, int y) {
  POINT p{x, y};
  g_shellHasPen = shellPress(p);
  if (g_shellHasPen) return TRUE;
  HWND target = GetCapture();
  if (target == nullptr) target = WindowFromPoint(p);
  if (target == nullptr) return FALSE;
  int hit = scrollHitAt(target, p);
  if (hit >= 0) {
    if (hit == SB_THUMBTRACK) return TRUE;  // dragging the thumb is not modelled
    postInput(WM_VSCROLL, MAKEWPARAM(hit, 0), 0, nullptr, target);
    return postInput(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0, nullptr, target);
  }
  return postPointer(WM_LBUTTONDOWN, x, y);
}

BOOL WinceUi_PointerMove(int x, int y) { return g_shellHasPen ? TRUE : postPointer(WM_MOUSEMOVE, x, y); }
BOOL WinceUi_PointerUp(int x, int y) { return g_shellHasPen.exchange(false) ? TRUE : postPointer(WM_LBUTTONUP, x, y); }

BOOL WinceUi_Tap(int x, int y) {
  BOOL down = WinceUi_PointerDown(x, y);
  BOOL up = WinceUi_PointerUp(x, y);
  return down && up;
}
