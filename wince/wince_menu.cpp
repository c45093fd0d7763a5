// Menus and the modal pop-up menu.
//
// Menus live in a table of their own under one lock, never held while a window procedure runs.
// The pop-up menu is a set of top-level windows (one per open level) of the pop-up menu class,
// driven by a modal loop on the caller's thread that takes every key and tap while it runs.
#include "winsys_internal.h"

#include <algorithm>
#include <unordered_map>

namespace winsys {

const char16_t kPopupMenuClass[] = u"#32768";

namespace {

struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
};
struct Menu {
  std::vector<MenuItem> items;
};

constexpr UINT kKeptFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP;
constexpr int kMaxDepth = 16;  // sub-menu chains deeper than this are not followed (cycles)

std::mutex g_menuLock;
std::unordered_map<uintptr_t, std::shared_ptr<Menu>>& g_menus =
    *new std::unordered_map<uintptr_t, std::shared_ptr<Menu>>;
uintptr_t g_nextMenu = 0x00700000;

Menu* menuLocked(HMENU h) {
  auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HMENU newMenu() {
  std::lock_guard<std::mutex> lk(g_menuLock);
  HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
  g_nextMenu += 4;
  g_menus[reinterpret_cast<uintptr_t>(h)] = std::make_shared<Menu>();
  return h;
}

// An item named by position, or by command id in the menu or any of its sub-menus.
struct Found {
  Menu* menu = nullptr;
  size_t index = 0;
};
bool findLocked(Menu* m, UINT item, UINT flags, Found* out, int depth = 0) {
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = {m, item};
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (!(m->items[i].flags & MF_POPUP) && m->items[i].id == item) {
      *out = {m, i};
      return true;
    }
  }
  if (depth >= kMaxDepth) return false;
  for (MenuItem& it : m->items) {
    if (!(it.flags & MF_POPUP)) continue;
    auto sub = g_menus.find(reinterpret_cast<uintptr_t>(it.sub));
    if (sub != g_menus.end() && findLocked(sub->second.get(), item, flags & ~MF_BYPOSITION, out, depth + 1))
      return true;
  }
  return false;
}

void destroyLocked(HMENU h, int depth) {
  auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_menus.end()) return;
  auto menu = it->second;
  g_menus.erase(it);
  if (depth >= kMaxDepth) return;
  for (MenuItem& item : menu->items)
    if (item.flags & MF_POPUP) destroyLocked(item.sub, depth + 1);
}

MenuItem makeItem(UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  MenuItem item;
  item.flags = flags & kKeptFlags;
  if (flags & MF_POPUP) item.sub = reinterpret_cast<HMENU>(idOrSub);
  else item.id = static_cast<UINT>(idOrSub);
  if (!(flags & MF_SEPARATOR)) item.text = toU16(text);
  return item;
}

bool removeItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  Found f;
  if (m == nullptr || !findLocked(m, position, flags, &f)) return false;
  MenuItem item = f.menu->items[f.index];
  f.menu->items.erase(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index));
  if (destroySub && (item.flags & MF_POPUP)) destroyLocked(item.sub, 0);
  return true;
}

// Builds the menu of template items from `at` to the item with MF_END (or the end).
HMENU buildFromTemplate(const std::vector<MenuTemplateItem>& items, size_t* at, int depth) {
  HMENU menu = CreatePopupMenu();
  while (*at < items.size()) {
    const MenuTemplateItem& t = items[(*at)++];
    if ((t.flags & MF_POPUP) && depth < kMaxDepth) {
      HMENU sub = buildFromTemplate(items, at, depth + 1);
      AppendMenuW(menu, (t.flags & kKeptFlags) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
    } else {
      AppendMenuW(menu, t.flags & kKeptFlags & ~MF_POPUP, t.id, t.text.c_str());
    }
    if (t.flags & MF_END) break;
  }
  return menu;
}

}  // namespace
}  // namespace winsys

using namespace winsys;

HMENU CreateMenu() { return newMenu(); }
HMENU CreatePopupMenu() { return newMenu(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  if (menuLocked(menu) == nullptr) return FALSE;
  destroyLocked(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  return g_menus.count(reinterpret_cast<uintptr_t>(menu)) != 0;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  if (m == nullptr) return FALSE;
  m->items.push_back(makeItem(flags, idOrSub, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  if (m == nullptr) return FALSE;
  MenuItem item = makeItem(flags, idOrSub, text);
  if (flags & MF_BYPOSITION) {
    size_t at = std::min<size_t>(position, m->items.size());  // past the end (or -1): appended
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), item);
    return TRUE;
  }
  Found f;
  if (!findLocked(m, position, MF_BYCOMMAND, &f)) return FALSE;
  f.menu->items.insert(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index), item);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, false) ? TRUE : FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, true) ? TRUE : FALSE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  Found f;
  if (m == nullptr || !findLocked(m, item, check, &f)) return static_cast<DWORD>(-1);
  UINT& flags = f.menu->items[f.index].flags;
  DWORD before = flags & MF_CHECKED;
  flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  Found f;
  if (m == nullptr || !findLocked(m, item, enable, &f)) return -1;
  UINT& flags = f.menu->items[f.index].flags;
  BOOL before = static_cast<BOOL>(flags & (MF_GRAYED | MF_DISABLED));
  flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return before;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  if (m == nullptr) return FALSE;
  Found f;
  if (!findLocked(m, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MenuItem& it = f.menu->items[f.index];
  if (info->fMask & MIIM_STATE)
    info->fState = ((it.flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0) | (it.flags & MFS_CHECKED);
  if (info->fMask & MIIM_ID) info->wID = (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (it.flags & MF_POPUP) ? it.sub : nullptr;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & MIIM_TYPE) {
    info->fType = it.flags & MF_SEPARATOR;
    if (info->dwTypeData != nullptr && info->cch > 0) {
      size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
      std::copy_n(it.text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOW)) return FALSE;
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  Found f;
  if (m == nullptr || !findLocked(m, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &f)) return FALSE;
  MenuItem& it = f.menu->items[f.index];
  if (info->fMask & MIIM_STATE)
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED)) |
               (info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
  if (info->fMask & MIIM_ID) it.id = info->wID;
  if (info->fMask & MIIM_SUBMENU) {
    it.sub = info->hSubMenu;
    it.flags = info->hSubMenu ? (it.flags | MF_POPUP) : (it.flags & ~MF_POPUP);
  }
  if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
  if (info->fMask & MIIM_TYPE) {
    it.flags = (it.flags & ~MF_SEPARATOR) | (info->fType & MF_SEPARATOR);
    it.text = (info->fType & MF_SEPARATOR) ? u"" : toU16(info->dwTypeData);
  }
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lk(g_menuLock);
  Menu* m = menuLocked(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? it.sub : nullptr;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  std::vector<MenuTemplateItem> items;
  if (id == 0 || id >= 0x10000 || !findMenuTemplate(static_cast<UINT>(id), &items)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  size_t at = 0;
  return buildFromTemplate(items, &at, 0);
}

// ---- The pop-up menu ----

namespace winsys {
namespace {

struct Row {
  MenuItem item;
  int top = 0;
  int height = 0;
};

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  int selected = -1;
  std::vector<Row> rows;
  RECT rect{};  // screen rectangle of the window
};

class Tracker {
 public:
  explicit Tracker(HWND owner) : owner_(owner) {}
  UINT run(HMENU menu, UINT flags, int x, int y, bool firstSelected);
  void paint(HWND hwnd);

 private:
  bool open(HMENU menu, UINT flags, int x, int y, bool firstSelected);
  void closeLast();
  void key(UINT vk);
  void tap(HWND hwnd, POINT p);
  void activate(int row);
  void select(int row);
  int step(int from, int dir) const;
  void finish(UINT id) {
    result_ = id;
    done_ = true;
  }

  HWND owner_;
  std::vector<Level> levels_;
  UINT result_ = 0;
  bool done_ = false;
  int lineHeight_ = 0;
};

int scale() { return GetSystemMetrics(SM_CXSCREEN) > 320 ? 2 : 1; }

Tracker* trackerOf(HWND hwnd) {
  return reinterpret_cast<Tracker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }

bool Tracker::open(HMENU menu, UINT flags, int x, int y, bool firstSelected) {
  Level level;
  level.menu = menu;
  {
    std::lock_guard<std::mutex> lk(g_menuLock);
    Menu* m = menuLocked(menu);
    if (m == nullptr) return false;
    for (const MenuItem& it : m->items) level.rows.push_back({it, 0, 0});
  }
  const int s = scale();
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(screen, &tm);
  lineHeight_ = tm.tmHeight;
  int textWidth = 0, top = 0;
  for (Row& r : level.rows) {
    SIZE size{0, 0};
    if (!r.item.text.empty())
      GetTextExtentPoint32W(screen, r.item.text.c_str(), static_cast<int>(r.item.text.size()), &size);
    textWidth = std::max<int>(textWidth, size.cx);
    r.top = top;
    r.height = selectable(r.item) ? tm.tmHeight + 6 * s : 7 * s;
    top += r.height;
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  int border = GetSystemMetrics(SM_CXBORDER);
  int w = textWidth + 32 * s + 2 * border, h = std::max(top, 2 * s) + 2 * border;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (flags & TPM_RIGHTALIGN) x -= w;
  else if (flags & TPM_CENTERALIGN) x -= w / 2;
  if (flags & TPM_BOTTOMALIGN) y -= h;
  else if (flags & TPM_VCENTERALIGN) y -= h / 2;
  x = std::clamp(x, 0, std::max(0, sw - w));
  y = std::clamp(y, 0, std::max(0, sh - h));
  level.rect = {x, y, x + w, y + h};
  if (firstSelected) {
    for (size_t i = 0; i < level.rows.size() && level.selected < 0; ++i)
      if (selectable(level.rows[i].item)) level.selected = static_cast<int>(i);
  }
  levels_.push_back(std::move(level));
  HWND wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupMenuClass, u"",
                             WS_POPUP | WS_BORDER, x, y, w, h, owner_, nullptr, nullptr, nullptr);
  if (wnd == nullptr) {
    levels_.pop_back();
    return false;
  }
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  levels_.back().wnd = wnd;
  ShowWindow(wnd, SW_SHOWNA);
  return true;
}

void Tracker::closeLast() {
  if (levels_.empty()) return;
  HWND wnd = levels_.back().wnd;
  levels_.pop_back();
  if (wnd) DestroyWindow(wnd);
}

int Tracker::step(int from, int dir) const {
  const Level& l = levels_.back();
  int n = static_cast<int>(l.rows.size());
  for (int k = 1; k <= n; ++k) {
    int i = from < 0 ? (dir > 0 ? k - 1 : n - k) : ((from + dir * k) % n + n) % n;
    if (selectable(l.rows[static_cast<size_t>(i)].item)) return i;
  }
  return -1;
}

void Tracker::select(int row) {
  Level& l = levels_.back();
  if (l.selected == row) return;
  l.selected = row;
  InvalidateRect(l.wnd, nullptr, TRUE);
}

// Enter on a row, or a tap: a sub-menu opens, a plain item that is not grayed is chosen.
void Tracker::activate(int row) {
  Level& l = levels_.back();
  if (row < 0 || static_cast<size_t>(row) >= l.rows.size()) return;
  select(row);
  const MenuItem& it = l.rows[static_cast<size_t>(row)].item;
  if (!selectable(it) || (it.flags & (MF_GRAYED | MF_DISABLED))) return;
  if (it.flags & MF_POPUP) {
    RECT r = levels_.back().rect;
    int top = r.top + levels_.back().rows[static_cast<size_t>(row)].top;
    open(it.sub, TPM_LEFTALIGN, r.right - 2 * scale(), top, true);
    return;
  }
  finish(it.id);
}

void Tracker::key(UINT vk) {
  Level& l = levels_.back();
  switch (vk) {
    case VK_UP:
    case VK_DOWN: {
      int row = step(l.selected, vk == VK_DOWN ? 1 : -1);
      if (row >= 0) select(row);
      break;
    }
    case VK_RIGHT:
      if (l.selected >= 0 && (l.rows[static_cast<size_t>(l.selected)].item.flags & MF_POPUP))
        activate(l.selected);
      break;
    case VK_RETURN:
    case VK_ACTION:
      activate(l.selected);
      break;
    case VK_LEFT:
      if (levels_.size() > 1) closeLast();
      break;
    // Back (Escape on the platform, CLEAR on the keypad) goes back a level, out of the first
    // one; the soft keys and END close the whole menu.
    case VK_ESCAPE:
    case VK_BACK:
      if (levels_.size() > 1) closeLast();
      else finish(0);
      break;
    case VK_F1:
    case VK_F2:
    case VK_F4:
      finish(0);
      break;
    default:
      break;
  }
}

void Tracker::tap(HWND hwnd, POINT p) {
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (levels_[i].wnd != hwnd) continue;
    while (levels_.size() > i + 1) closeLast();
    for (size_t r = 0; r < levels_[i].rows.size(); ++r) {
      const Row& row = levels_[i].rows[r];
      if (p.y >= row.top && p.y < row.top + row.height) activate(static_cast<int>(r));
    }
    return;
  }
  finish(0);  // a tap outside the menu dismisses it
}

UINT Tracker::run(HMENU menu, UINT flags, int x, int y, bool firstSelected) {
  if (!open(menu, flags, x, y, firstSelected)) return 0;
  bool quit = false;
  WPARAM quitCode = 0;
  while (!done_) {
    MSG m;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = m.wParam;
      break;
    }
    switch (m.message) {
      case WM_KEYDOWN:
        key(static_cast<UINT>(m.wParam));
        continue;
      case WM_HOTKEY:
        if (!(LOWORD(m.lParam) & MOD_KEYUP)) finish(0);
        continue;
      case WM_KEYUP:
      case WM_CHAR:
      case WM_LBUTTONUP:
      case WM_MOUSEMOVE:
        continue;
      case WM_LBUTTONDOWN:
        tap(m.hwnd, {static_cast<SHORT>(LOWORD(m.lParam)), static_cast<SHORT>(HIWORD(m.lParam))});
        continue;
      default:
        DispatchMessageW(&m);
    }
  }
  while (!levels_.empty()) closeLast();
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result_;
}

void Tracker::paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  const Level* level = nullptr;
  for (const Level& l : levels_)
    if (l.wnd == hwnd) level = &l;
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, reinterpret_cast<HBRUSH>(COLOR_MENU + 1));
  if (level != nullptr) {
    const int s = scale();
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    for (size_t i = 0; i < level->rows.size(); ++i) {
      const Row& row = level->rows[i];
      RECT r{client.left, row.top, client.right, row.top + row.height};
      if (!selectable(row.item)) {
        RECT line{r.left + 2 * s, r.top + row.height / 2, r.right - 2 * s, r.top + row.height / 2 + 1};
        FillRect(hdc, &line, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
        continue;
      }
      bool sel = static_cast<int>(i) == level->selected;
      if (sel) FillRect(hdc, &r, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
      COLORREF color = (row.item.flags & (MF_GRAYED | MF_DISABLED)) ? GetSysColor(COLOR_GRAYTEXT)
                       : sel ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                             : GetSysColor(COLOR_MENUTEXT);
      SetTextColor(hdc, color);
      RECT text{r.left + 16 * s, r.top, r.right - 16 * s, r.bottom};
      DrawTextW(hdc, row.item.text.c_str(), static_cast<int>(row.item.text.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      HBRUSH mark = CreateSolidBrush(color);
      HGDIOBJ oldBrush = SelectObject(hdc, mark);
      HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
      int cy = (r.top + r.bottom) / 2;
      if (row.item.flags & MF_CHECKED) {
        POINT check[] = {{4 * s, cy}, {7 * s, cy + 3 * s}, {12 * s, cy - 3 * s}, {12 * s, cy - 1 * s},
                         {7 * s, cy + 5 * s}, {4 * s, cy + 2 * s}};
        Polygon(hdc, check, 6);
      }
      if (row.item.flags & MF_POPUP) {
        POINT arrow[] = {{r.right - 10 * s, cy - 4 * s}, {r.right - 6 * s, cy}, {r.right - 10 * s, cy + 4 * s}};
        Polygon(hdc, arrow, 3);
      }
      SelectObject(hdc, oldPen);
      SelectObject(hdc, oldBrush);
      DeleteObject(mark);
    }
    SelectObject(hdc, oldFont);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK popupMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      if (Tracker* t = trackerOf(hwnd)) {
        t->paint(hwnd);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

UINT trackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, bool firstSelected) {
  Tracker tracker(owner);
  return tracker.run(menu, flags, x, y, firstSelected);
}

}  // namespace winsys

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  UINT id = trackMenu(menu, flags, x, y, owner, false);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (id == 0) return FALSE;
  if (owner) SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
