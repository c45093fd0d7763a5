#include "nativeui/command_manager.h"

#include <aygshell.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/ref.h"
#include "nativeui/java_peers.h"
#include "nativeui/native_form.h"
#include "nativeui/nativeui_posters.h"
#include "port/jpl_ams.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os_locale.h"
#include "port/vorn_resources.h"

namespace vorn::nativeui {

CommandManager* g_commandManager = nullptr;

namespace {

constexpr UINT kBar128 = 128;
constexpr UINT kBar129 = 129;
constexpr UINT kBar130 = 130;
constexpr LPARAM kOverrideNotifyOnly = MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY);
constexpr int32_t kMaxButtonText = 259;
// List.SELECT_COMMAND as the list shows it: a SCREEN command with an empty label and priority 0.
constexpr int32_t kSelectCommandPriority = 0;

// Rank of each command type 0..8 on screen: OK 1, SCREEN 2, ITEM 3, CANCEL 4, BACK 5, STOP 6,
// HELP 7, EXIT 8, anything else 9.
constexpr std::array<int32_t, 9> kTypeRank = {9, 2, 5, 4, 1, 7, 6, 8, 3};
int32_t rankOf(int32_t type) { return type >= 0 && type < 9 ? kTypeRank[static_cast<size_t>(type)] : 9; }

// ---- The launcher table ----

struct LauncherMenuEntry {
  std::u16string label;
  int32_t priority = 0;
  int32_t menu = 3;  // 0 main menu, 1 first sub-menu, 2 second sub-menu, 3 none
  int32_t separatorAfter = 0;
};

struct LauncherTable {
  int32_t total = 0;
  int32_t first = 0;   // F: entries of the first sub-menu
  int32_t second = 0;  // G: entries of the second sub-menu
  int32_t launcher = 0;
  HMENU subMenu1 = nullptr;
  HMENU subMenu2 = nullptr;
  int32_t leftKeyCommand = -1;
  std::array<LauncherMenuEntry, kLauncherEntries> entries;
};
LauncherTable g_launcher;

bool launcherEntryMatches(const LauncherMenuEntry& entry, const CommandInfo& command) {
  return entry.label == command.label && entry.priority == command.priority;
}

// The entry in first .. end - 1 that this command matches, or -1.
int32_t matchingEntry(const CommandInfo& command, int32_t first, int32_t end) {
  for (int32_t k = std::max(first, 0); k < std::min(end, g_launcher.total); ++k) {
    if (launcherEntryMatches(g_launcher.entries[static_cast<size_t>(k)], command)) return k;
  }
  return -1;
}

// A string of the language resource module, or the fallback when the module does not have it.
std::u16string languageText(int64_t id, const char16_t* fallback) {
  char16_t buffer[kMaxButtonText + 1] = {};
  Vorn_loadLocalizedText(id, buffer, kMaxButtonText + 1);
  std::u16string text(buffer);
  return text.empty() || text == u"<unknown>" ? std::u16string(fallback) : text;
}

LPCWSTR wide(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

void emptyMenu(HMENU menu) {
  while (RemoveMenu(menu, 0, MF_BYPOSITION)) {
  }
}

// A menu that exists and is emptied, or a new one.
HMENU freshMenu(HMENU menu) {
  if (menu == nullptr || !IsMenu(menu)) return CreatePopupMenu();
  emptyMenu(menu);
  return menu;
}

void appendPlaceholders(HMENU menu, int32_t first, int32_t end) {
  for (int32_t k = first; k < end; ++k) {
    const LauncherMenuEntry& entry = g_launcher.entries[static_cast<size_t>(k)];
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(k), wide(entry.label));
    EnableMenuItem(menu, static_cast<UINT>(k), MF_BYCOMMAND | MF_GRAYED);
    if (entry.separatorAfter != 0) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
}

void applyCounts(int32_t total, int32_t first, int32_t second) {
  // The table has room for 20 entries: counts that do not fit it are refused.
  if (total < 0 || total > kLauncherEntries || first < 0 || second < 0 || first > total || second > total - first) {
    return;
  }
  g_launcher.total = total;
  g_launcher.first = first;
  g_launcher.second = second;
}

int32_t applyEntry(int32_t index, const char16_t* label, int32_t priority, int32_t menu, int32_t separatorAfter) {
  if (index < 0 || index >= g_launcher.total || index >= kLauncherEntries) return 0;
  const std::u16string text(label == nullptr ? u"" : label);
  LauncherMenuEntry& entry = g_launcher.entries[static_cast<size_t>(index)];
  if (index == 0 && entry.label == text) return 0;
  entry.label = text;
  entry.priority = priority;
  entry.menu = menu >= 0 && menu <= 3 ? menu : 3;
  entry.separatorAfter = separatorAfter != 0 ? 1 : 0;
  return 1;
}

// The launcher natives run on the VM thread; the table belongs to the UI thread, which applies
// each change inside a sent message of this hidden window.
constexpr UINT kMsgLauncherCounts = WM_APP + 1;
constexpr UINT kMsgLauncherEntry = WM_APP + 2;
struct EntryChange {
  int32_t index;
  const char16_t* label;
  int32_t priority;
  int32_t menu;
  int32_t separatorAfter;
};
HWND g_launcherWindow = nullptr;

LRESULT CALLBACK launcherWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgLauncherCounts) {
    const auto* counts = reinterpret_cast<const int32_t*>(lParam);
    applyCounts(counts[0], counts[1], counts[2]);
    return 0;
  }
  if (message == kMsgLauncherEntry) {
    const auto* c = reinterpret_cast<const EntryChange*>(lParam);
    return applyEntry(c->index, c->label, c->priority, c->menu, c->separatorAfter);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeLauncherWindow(HWND parent) {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = launcherWindowProc;
    wc.lpszClassName = u"VornLauncherMenu";
    return RegisterClassW(&wc);
  }();
  if (atom == 0) return nullptr;
  return CreateWindowExW(0, MAKEINTATOM(atom), nullptr, WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

void sinkCounts(int32_t total, int32_t first, int32_t second) { nativeForm_setLauncherMenuCounts(total, first, second); }
int32_t sinkEntry(int32_t index, const char16_t* label, int32_t priority, int32_t menu, int32_t separatorAfter) {
  return nativeForm_setLauncherMenuEntry(index, label, priority, menu, separatorAfter);
}
const LauncherMenuSink kLauncherSink = {sinkCounts, sinkEntry};

}  // namespace

void nativeForm_setLauncherMenuCounts(int32_t total, int32_t first, int32_t second) {
  int32_t counts[3] = {total, first, second};
  if (g_launcherWindow != nullptr) {
    SendMessageW(g_launcherWindow, kMsgLauncherCounts, 0, reinterpret_cast<LPARAM>(counts));
  } else {
    applyCounts(total, first, second);
  }
}

int32_t nativeForm_setLauncherMenuEntry(int32_t index, const char16_t* label, int32_t priority, int32_t menu,
                                        int32_t separatorAfter) {
  if (g_launcherWindow == nullptr) return applyEntry(index, label, priority, menu, separatorAfter);
  EntryChange change{index, label, priority, menu, separatorAfter};
  return static_cast<int32_t>(SendMessageW(g_launcherWindow, kMsgLauncherEntry, 0, reinterpret_cast<LPARAM>(&change)));
}

int32_t nativeForm_isLauncherMode() { return g_launcher.launcher; }

void nativeForm_resetLauncherMenuForTesting() {
  const HMENU sub1 = g_launcher.subMenu1;
  const HMENU sub2 = g_launcher.subMenu2;
  g_launcher = LauncherTable{};
  g_launcher.subMenu1 = sub1;
  g_launcher.subMenu2 = sub2;
}

// ---- Order ----

bool commandLess(const CommandInfo& a, const CommandInfo& b) {
  const int32_t ra = rankOf(a.type);
  const int32_t rb = rankOf(b.type);
  if (ra != rb) return ra < rb;
  return a.priority < b.priority;  // compared, not subtracted: no overflow at the ends of int
}

void sortCommands(std::vector<CommandInfo>& commands) {
  std::stable_sort(commands.begin(), commands.end(), commandLess);
}

bool commandListsEqual(const std::vector<CommandInfo>& a, const std::vector<CommandInfo>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const CommandInfo& x, const CommandInfo& y) { return x.id == y.id; });
}

// ---- CommandInfo ----

CommandInfo CommandInfo::fromCommand(ObjectHeader* command) {
  CommandInfo info;
  info.id = commandId(command);
  if (command == nullptr) return info;
  info.label = javaString(commandLabel(command));
  info.type = commandType(command);
  info.priority = commandPriority(command);
  return info;
}

void NativeItem::setDefaultCommand(ObjectHeader* command) {
  defaultCommandId = command == nullptr ? 0 : commandId(command);
}

// ---- CommandManager ----

CommandManager::CommandManager(HWND parent) : parent_(parent) {
  HINSTANCE resources = Vorn_programModule();
  auto makeBar = [&](UINT id, bool softKeysToo) -> HWND {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = parent;
    mbi.nToolBarId = id;
    mbi.hInstRes = resources;
    if (!SHCreateMenuBar(&mbi)) return nullptr;
    SendMessageW(mbi.hwndMB, SHCMBM_OVERRIDEKEY, VK_ESCAPE, kOverrideNotifyOnly);
    if (softKeysToo) {
      SendMessageW(mbi.hwndMB, SHCMBM_OVERRIDEKEY, VK_F2, kOverrideNotifyOnly);
      SendMessageW(mbi.hwndMB, SHCMBM_OVERRIDEKEY, VK_F1, kOverrideNotifyOnly);
    }
    return mbi.hwndMB;
  };
  bar128_ = makeBar(kBar128, false);
  bar129_ = makeBar(kBar129, true);
  bar130_ = makeBar(kBar130, true);
  if (bar128_ != nullptr) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_LPARAM;
    if (SendMessageW(bar128_, TB_GETBUTTONINFOW, kRightSoftKeyId, reinterpret_cast<LPARAM>(&info)) >= 0) {
      auto* menu = reinterpret_cast<HMENU>(info.lParam);
      if (commandMenu_ != nullptr && commandMenu_ != menu) DestroyMenu(commandMenu_);
      commandMenu_ = menu;
      if (commandMenu_ != nullptr) RemoveMenu(commandMenu_, 0, MF_BYPOSITION);  // the placeholder
    }
  }
  if (bar130_ != nullptr) ShowWindow(bar130_, SW_HIDE);
  if (bar128_ != nullptr) ShowWindow(bar128_, SW_HIDE);
  launcherWindow_ = makeLauncherWindow(parent);
  g_launcherWindow = launcherWindow_;
  jpl_ams_setLauncherMenuSink(&kLauncherSink);
  buildSoftkeys();
}

CommandManager::~CommandManager() {
  jpl_ams_setLauncherMenuSink(nullptr);
  if (g_launcherWindow == launcherWindow_) g_launcherWindow = nullptr;
  if (launcherWindow_ != nullptr && IsWindow(launcherWindow_)) DestroyWindow(launcherWindow_);
  for (HWND bar : {bar128_, bar129_, bar130_}) {
    if (bar != nullptr && IsWindow(bar)) DestroyWindow(bar);
  }
}

HWND CommandManager::bar(int32_t which) const {
  switch (which) {
    case 128: return bar128_;
    case 129: return bar129_;
    case 130: return bar130_;
    default: return nullptr;
  }
}

void CommandManager::setScreenCommands(const std::vector<CommandInfo>& list) {
  if (commandListsEqual(list, screenCommands_)) return;
  screenCommands_ = list;
  rebuildMenu();
}

void CommandManager::setItemCommands(NativeItem* item, const std::vector<CommandInfo>& list) {
  focusedItem_ = item;
  if (commandListsEqual(list, itemCommands_)) return;
  itemCommands_ = list;
  rebuildMenu();
}

void CommandManager::onItemFocus(NativeItem* item) {
  setItemCommands(item, item->commands);
  jpl_nativeui_postItemFocus(displayablePeer, static_cast<int32_t>(wordFromPointer(item)));
  wakeVmThread();
}

void CommandManager::onItemKillFocus(NativeItem* item, HWND gaining) {
  // Focus going to another item is that item's business (its onItemFocus).
  if (gaining != nullptr && gaining == GetParent(item->getHwnd())) setItemCommands(nullptr, {});
}

int32_t CommandManager::addItemCommand(NativeItem* item, ObjectHeader* command) {
  return addItemCommand(item, CommandInfo::fromCommand(command));
}

int32_t CommandManager::addItemCommand(NativeItem* item, const CommandInfo& command) {
  item->commands.push_back(command);
  if (GetFocus() == item->getHwnd()) setItemCommands(item, item->commands);
  return 1;
}

int32_t CommandManager::removeItemCommand(NativeItem* item, ObjectHeader* command) {
  return removeItemCommand(item, command == nullptr ? -1 : commandId(command));
}

int32_t CommandManager::removeItemCommand(NativeItem* item, int32_t id) {
  auto& list = item->commands;
  auto at = std::find_if(list.begin(), list.end(), [id](const CommandInfo& c) { return c.id == id; });
  if (at != list.end()) list.erase(at);
  if (GetFocus() == item->getHwnd()) setItemCommands(item, list);
  if (id == item->defaultCommandId) item->defaultCommandId = 0;
  return 1;
}

bool CommandManager::isScreenCommand(int32_t id) const {
  return std::any_of(screenCommands_.begin(), screenCommands_.end(), [id](const CommandInfo& c) { return c.id == id; });
}

void CommandManager::rebuildMenu() {
  if (commandMenu_ != nullptr) emptyMenu(commandMenu_);
  merged_ = screenCommands_;
  merged_.insert(merged_.end(), itemCommands_.begin(), itemCommands_.end());
  sortCommands(merged_);
  g_launcher.launcher = 0;
  g_launcher.leftKeyCommand = -1;
  auto select = merged_.end();
  for (auto it = merged_.begin(); it != merged_.end(); ++it) {
    if (it->priority == kLauncherPriority) g_launcher.launcher = 1;
    if (it->priority == kSelectCommandPriority && it->label.empty()) select = it;
  }
  // The List's select command never shows on a soft key.
  if (select != merged_.end()) merged_.erase(select);

  if (g_launcher.launcher != 0) {
    const int32_t f = g_launcher.first;
    const int32_t g = g_launcher.second;
    const int32_t leftEntry = f + g;
    if (leftEntry < g_launcher.total) {
      const LauncherMenuEntry& entry = g_launcher.entries[static_cast<size_t>(leftEntry)];
      for (size_t i = 0; i < merged_.size(); ++i) {
        if (launcherEntryMatches(entry, merged_[i])) {
          g_launcher.leftKeyCommand = static_cast<int32_t>(i);
          break;
        }
      }
    }
    g_launcher.subMenu1 = freshMenu(g_launcher.subMenu1);
    g_launcher.subMenu2 = freshMenu(g_launcher.subMenu2);
    appendPlaceholders(g_launcher.subMenu1, 0, f);
    appendPlaceholders(g_launcher.subMenu2, f, f + g);
    if (commandMenu_ != nullptr) {
      AppendMenuW(commandMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(g_launcher.subMenu1),
                  wide(languageText(4633, u"Applications")));
      AppendMenuW(commandMenu_, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(commandMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(g_launcher.subMenu2),
                  wide(languageText(4235, u"Tools")));
      for (int32_t k = f + g; k < g_launcher.total; ++k) {
        if (g_launcher.entries[static_cast<size_t>(k)].menu != 3) appendPlaceholders(commandMenu_, k, k + 1);
      }
    }
  }
  if (menuOnly_ != 0) {
    buildMenuOnly();
  } else {
    buildSoftkeys();
  }
}

void CommandManager::setButton(HWND bar, int32_t id, const std::u16string& text, int32_t state) {
  if (bar == nullptr) return;
  std::u16string copy = text;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | (state >= 0 ? TBIF_STATE : 0);
  info.fsState = static_cast<BYTE>(state >= 0 ? state : 0);
  info.pszText = reinterpret_cast<LPWSTR>(copy.data());
  info.cchText = static_cast<int>(copy.size());
  SendMessageW(bar, TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
}

void CommandManager::buildSoftkeys() {
  const size_t count = merged_.size();
  const bool launcher = g_launcher.launcher != 0;
  if (count > 2) {
    if (launcher && g_launcher.first + g_launcher.second < g_launcher.total) {
      const auto& entry = g_launcher.entries[static_cast<size_t>(g_launcher.first + g_launcher.second)];
      setButton(bar128_, kLeftSoftKeyId, entry.label,
                g_launcher.leftKeyCommand != -1 ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE);
    } else {
      setButton(bar128_, kLeftSoftKeyId, merged_[0].label, TBSTATE_ENABLED);
    }
    setButton(bar128_, kRightSoftKeyId, languageText(4000, u"Menu"), -1);
    bool firstMenuUsed = false;
    const int32_t f = g_launcher.first;
    const int32_t g = g_launcher.second;
    for (size_t i = launcher ? 0 : 1; i < count && commandMenu_ != nullptr; ++i) {
      const CommandInfo& c = merged_[i];
      const int32_t k = launcher ? matchingEntry(c, 0, g_launcher.total) : -1;
      if (k < 0) {
        AppendMenuW(commandMenu_, MF_STRING, static_cast<UINT_PTR>(c.id), wide(c.label));
        continue;
      }
      const LauncherMenuEntry& entry = g_launcher.entries[static_cast<size_t>(k)];
      if (entry.menu == 3) continue;
      HMENU menu = entry.menu == 1 ? g_launcher.subMenu1 : entry.menu == 2 ? g_launcher.subMenu2 : commandMenu_;
      RemoveMenu(menu, static_cast<UINT>(k), MF_BYCOMMAND);
      int32_t seps = 0;
      for (int32_t j = 0; j < k; ++j) seps += g_launcher.entries[static_cast<size_t>(j)].separatorAfter;
      int32_t position = 0;
      if (entry.menu == 1) {
        position = k + seps;
        firstMenuUsed = true;
      } else if (entry.menu == 2) {
        position = k - f;
      } else {
        position = k - f - g + 2;
        if (k == g_launcher.total - 1) {
          const UINT checked = jpl_getMenuToggle() != 0 ? MF_CHECKED : MF_UNCHECKED;
          InsertMenuW(menu, static_cast<UINT>(std::max(position - 1, 0)), MF_BYPOSITION | MF_STRING | checked,
                      kMenuToggleId, wide(languageText(kMenuToggleId, u"Keep running")));
          position += 2;
        }
      }
      InsertMenuW(menu, static_cast<UINT>(std::max(position, 0)), MF_BYPOSITION | MF_STRING,
                  static_cast<UINT_PTR>(c.id), wide(c.label));
    }
    if (launcher && !firstMenuUsed && commandMenu_ != nullptr) EnableMenuItem(commandMenu_, 0, MF_BYPOSITION | MF_GRAYED);
    showMenuBar(1);
  } else {
    setButton(bar129_, kLeftSoftKeyId, u"", -1);
    setButton(bar129_, kRightSoftKeyId, u"", -1);
    if (count == 2) setButton(bar129_, kRightSoftKeyId, merged_[1].label, -1);
    if (count >= 1) setButton(bar129_, kLeftSoftKeyId, merged_[0].label, -1);
    showMenuBar(0);
  }
  if (bar130_ != nullptr) ShowWindow(bar130_, SW_HIDE);
}

void CommandManager::buildMenuOnly() {
  if (!merged_.empty()) {
    for (const CommandInfo& c : merged_) {
      if (commandMenu_ != nullptr) AppendMenuW(commandMenu_, MF_STRING, static_cast<UINT_PTR>(c.id), wide(c.label));
    }
    showMenuBar(1);
  }
  setButton(bar128_, kRightSoftKeyId, u"Menu", -1);
  setButton(bar128_, kLeftSoftKeyId, u"", -1);
  if (bar130_ != nullptr) ShowWindow(bar130_, SW_SHOWNORMAL);
}

void CommandManager::showMenuBar(int32_t flag) {
  menuBarShown_ = flag != 0 ? 1 : 0;
  if (bar128_ != nullptr) ShowWindow(bar128_, menuBarShown_ != 0 ? SW_SHOWNORMAL : SW_HIDE);
  if (bar129_ != nullptr) ShowWindow(bar129_, menuBarShown_ != 0 ? SW_HIDE : SW_SHOWNORMAL);
}

void CommandManager::setMenuOnly(int32_t flag) {
  menuOnly_ = flag != 0 ? 1 : 0;
  rebuildMenu();
  if (menuOnly_ == 0) {
    showMenuBar(menuBarShown_);
  } else {
    if (bar128_ != nullptr) ShowWindow(bar128_, SW_HIDE);
    if (bar129_ != nullptr) ShowWindow(bar129_, SW_HIDE);
  }
}

CommandEvent CommandManager::resolveCommand(int32_t id) const {
  if (id == kLeftSoftKeyId) {
    if (merged_.empty()) return {};
    const int32_t left = g_launcher.launcher != 0 ? g_launcher.leftKeyCommand : -1;
    id = left >= 0 && static_cast<size_t>(left) < merged_.size() ? merged_[static_cast<size_t>(left)].id : merged_[0].id;
  } else if (id == kRightSoftKeyId) {
    if (merged_.size() != 2) return {};  // with more, the right key opens the menu by itself
    id = merged_[1].id;
  }
  if (isScreenCommand(id)) return {kEventCommand, displayablePeer, id};
  if (focusedItem_ != nullptr) return {kEventItemCommand, static_cast<int32_t>(wordFromPointer(focusedItem_)), id};
  return {};  // neither list has it: dropped
}

void CommandManager::becameCurrent(int32_t id) {
  displayablePeer = id;
  if (id == 0 || heldCommands_.empty()) return;
  for (int32_t held : heldCommands_) jpl_nativeui_postCommand(id, held);
  heldCommands_.clear();
  wakeVmThread();
}

void CommandManager::onCommand(int32_t id) {
  if (id == kMenuToggleId && commandMenu_ != nullptr) {
    const DWORD was = CheckMenuItem(commandMenu_, kMenuToggleId, MF_BYCOMMAND | MF_UNCHECKED);
    const bool checked = was != static_cast<DWORD>(-1) && (was & MF_CHECKED) != 0;
    if (!checked) CheckMenuItem(commandMenu_, kMenuToggleId, MF_BYCOMMAND | MF_CHECKED);
    jpl_setMenuToggle(checked ? 0 : 1);
  }
  const CommandEvent event = resolveCommand(id);
  if (event.event == kEventCommand && event.target == 0) {
    // The screen shows its commands before it learns its id (a List's is its peer's handle): a
    // command chosen in between is the new displayable's and waits for its id.
    heldCommands_.push_back(event.id);
    return;
  }
  if (event.event == kEventCommand) {
    jpl_nativeui_postCommand(event.target, event.id);
  } else if (event.event == kEventItemCommand) {
    jpl_nativeui_postItemCommand(event.target, event.id);
  } else {
    return;
  }
  wakeVmThread();
}

void CommandManager::trackPopupMenu(POINT point) {
  if (g_launcher.launcher == 0) return;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (int32_t k = 0; k < g_launcher.first && k < g_launcher.total; ++k) {
    const LauncherMenuEntry& entry = g_launcher.entries[static_cast<size_t>(k)];
    auto match = std::find_if(merged_.begin(), merged_.end(),
                              [&](const CommandInfo& c) { return launcherEntryMatches(entry, c); });
    if (match != merged_.end()) {
      AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(match->id), wide(match->label));
    } else {
      AppendMenuW(menu, MF_STRING | MF_GRAYED, static_cast<UINT_PTR>(k), wide(entry.label));
    }
    if (entry.separatorAfter != 0) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  const int chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, g_mainWindow, nullptr);
  if (chosen != 0 && isScreenCommand(chosen)) onCommand(chosen);
  DestroyMenu(menu);
}

}  // namespace vorn::nativeui
