// The program's user-interface resources: menu templates, menu-bar definitions and dialog
// templates, kept by id.
#include "wince_ui_resources.h"

#include "winsys_internal.h"

#include <map>

namespace winsys {
namespace {

std::mutex g_resLock;
std::map<UINT, std::vector<MenuTemplateItem>>& menus() {
  static auto* m = new std::map<UINT, std::vector<MenuTemplateItem>>;
  return *m;
}
std::map<UINT, MenuBarTemplate>& menuBars() {
  static auto* m = new std::map<UINT, MenuBarTemplate>;
  return *m;
}
std::map<UINT, DialogTemplate>& dialogs() {
  static auto* m = new std::map<UINT, DialogTemplate>;
  return *m;
}

template <typename T>
bool find(const std::map<UINT, T>& table, UINT id, T* out) {
  std::lock_guard<std::mutex> lk(g_resLock);
  auto it = table.find(id);
  if (it == table.end()) return false;
  if (out) *out = it->second;
  return true;
}

}  // namespace

bool findMenuTemplate(UINT id, std::vector<MenuTemplateItem>* out) { return find(menus(), id, out); }
bool findMenuBarTemplate(UINT id, MenuBarTemplate* out) { return find(menuBars(), id, out); }
bool findDialogTemplate(UINT id, DialogTemplate* out) { return find(dialogs(), id, out); }

}  // namespace winsys

using namespace winsys;

void WinceRes_SetMenu(UINT id, const WinceRes_MenuItem* items, size_t count) {
  std::vector<MenuTemplateItem> copy;
  for (size_t i = 0; items != nullptr && i < count; ++i)
    copy.push_back({items[i].flags, items[i].id, toU16(items[i].text)});
  std::lock_guard<std::mutex> lk(g_resLock);
  menus()[id] = std::move(copy);
}

void WinceRes_SetMenuBar(UINT id, UINT menuId, const WinceRes_MenuBarButton* buttons, size_t count) {
  MenuBarTemplate bar;
  bar.menuId = menuId;
  for (size_t i = 0; buttons != nullptr && i < count; ++i) {
    const WinceRes_MenuBarButton& b = buttons[i];
    bar.buttons.push_back({b.image, b.id, b.state, b.style, toU16(b.text), b.subMenu});
  }
  std::lock_guard<std::mutex> lk(g_resLock);
  menuBars()[id] = std::move(bar);
}

void WinceRes_SetDialog(UINT id, const WinceRes_Dialog& d) {
  DialogTemplate t;
  t.style = d.style;
  t.exStyle = d.exStyle;
  t.x = d.x;
  t.y = d.y;
  t.cx = d.cx;
  t.cy = d.cy;
  t.caption = toU16(d.caption);
  t.fontSize = d.fontSize;
  t.fontFace = toU16(d.fontFace);
  std::lock_guard<std::mutex> lk(g_resLock);
  dialogs()[id] = std::move(t);
}
