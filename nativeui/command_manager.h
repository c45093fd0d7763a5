// The command manager of the form window: the commands of the current displayable and of the
// focused item, merged and sorted, on the two soft keys and in the right soft key's menu, and the
// command events they send to Java. Three soft-key bars: 128 (left key and a "Menu" drop-down),
// 129 (two plain keys) and 130 (the full-screen bar). In launcher mode (the application manager's
// own screen) the menu follows the launcher table that the application manager declares.
// UI thread only; the launcher table's writers reach it through the UI thread too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/object_model.h"
#include "nativeui/native_item.h"

namespace vorn::nativeui {

// The order of commands on screen: by type rank (OK, SCREEN, ITEM, CANCEL, BACK, STOP, HELP,
// EXIT, others), then by priority (lower first). A strict weak order for every int priority.
bool commandLess(const CommandInfo& a, const CommandInfo& b);
// The merged list's order: stable, so equal commands keep screen-then-item insertion order.
void sortCommands(std::vector<CommandInfo>& commands);
// Same count and the same ids position by position (labels are not compared).
bool commandListsEqual(const std::vector<CommandInfo>& a, const std::vector<CommandInfo>& b);

// Ids of the soft-key buttons and of the launcher's toggle entry.
inline constexpr int32_t kLeftSoftKeyId = 102;
inline constexpr int32_t kRightSoftKeyId = 103;
inline constexpr int32_t kMenuToggleId = 46666;
// A command with this priority switches the menus to the launcher layout.
inline constexpr int32_t kLauncherPriority = 666666;
// The launcher table's room.
inline constexpr int32_t kLauncherEntries = 20;

// What a command choice becomes: a screen command event (1) for the displayable, an item command
// event (2) for the focused item, or nothing (0).
struct CommandEvent {
  int32_t event = 0;
  int32_t target = 0;
  int32_t id = 0;
  bool operator==(const CommandEvent& o) const { return event == o.event && target == o.target && id == o.id; }
};

class CommandManager {
 public:
  explicit CommandManager(HWND parent);
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;
  ~CommandManager();

  // The displayable's command list changed (added, removed, or the form cleared).
  void setScreenCommands(const std::vector<CommandInfo>& list);
  // The focused item and its commands (null, empty: none).
  void setItemCommands(NativeItem* item, const std::vector<CommandInfo>& list);
  // An item got or lost the focus (the window gaining it).
  void onItemFocus(NativeItem* item);
  void onItemKillFocus(NativeItem* item, HWND gaining);
  // An item's commands (0x8071, 0x8072); 1.
  int32_t addItemCommand(NativeItem* item, ObjectHeader* command);
  int32_t removeItemCommand(NativeItem* item, ObjectHeader* command);
  int32_t addItemCommand(NativeItem* item, const CommandInfo& command);
  int32_t removeItemCommand(NativeItem* item, int32_t id);
  // WM_COMMAND's id (a soft key, a menu choice, an item's default command) as a command event.
  void onCommand(int32_t id);
  CommandEvent resolveCommand(int32_t id) const;
  // The launcher's pop-up menu at a screen point (launcher mode only).
  void trackPopupMenu(POINT point);
  // Any command on screen; more than one (a menu).
  bool hasCommands() const { return !merged_.empty(); }
  bool hasMenu() const { return merged_.size() > 1; }
  void showMenuBar(int32_t flag);
  void setMenuOnly(int32_t flag);
  int32_t menuBarShown() const { return menuBarShown_; }
  int32_t menuOnly() const { return menuOnly_; }
  const std::vector<CommandInfo>& screenCommands() const { return screenCommands_; }
  const std::vector<CommandInfo>& itemCommands() const { return itemCommands_; }
  const std::vector<CommandInfo>& merged() const { return merged_; }
  NativeItem* focusedItem() const { return focusedItem_; }
  bool isScreenCommand(int32_t id) const;
  HWND bar(int32_t which) const;  // 128, 129 or 130
  HMENU commandMenu() const { return commandMenu_; }
  // Rebuilds the merged list, the soft keys and the menus.
  void rebuildMenu();

  // The current displayable's id (0x8067), the first word of its events.
  int32_t displayablePeer = 0;
  // The displayable being shown became current with this id: the screen commands chosen while it
  // was on the screen without one reach Java now. A new screen drops those still held.
  void becameCurrent(int32_t id);
  // The form is cleared for another screen: no displayable, and nothing held for the one before.
  void forgetCurrent() {
    displayablePeer = 0;
    heldCommands_.clear();
  }

 private:
  void buildSoftkeys();
  void buildMenuOnly();
  void setButton(HWND bar, int32_t id, const std::u16string& text, int32_t state);

  HWND parent_;
  // Screen commands chosen between a show's first message and its id (ids of the merged list).
  std::vector<int32_t> heldCommands_;
  std::vector<CommandInfo> merged_;
  std::vector<CommandInfo> screenCommands_;
  std::vector<CommandInfo> itemCommands_;
  NativeItem* focusedItem_ = nullptr;
  int32_t menuBarShown_ = 0;
  int32_t menuOnly_ = 0;
  HWND bar128_ = nullptr;
  HWND bar129_ = nullptr;
  HWND bar130_ = nullptr;
  HMENU commandMenu_ = nullptr;
  HWND launcherWindow_ = nullptr;  // applies the launcher table's changes on this thread
};

// The form window's command manager (null until the window exists).
extern CommandManager* g_commandManager;

// The launcher table (the application manager's natives pass their values here, on any thread:
// the change is made on the UI thread). Out-of-range counts and indexes are refused.
void nativeForm_setLauncherMenuCounts(int32_t total, int32_t first, int32_t second);
int32_t nativeForm_setLauncherMenuEntry(int32_t index, const char16_t* label, int32_t priority, int32_t menu,
                                        int32_t separatorAfter);
int32_t nativeForm_isLauncherMode();
// Forgets the launcher table (tests).
void nativeForm_resetLauncherMenuForTesting();

}  // namespace vorn::nativeui
