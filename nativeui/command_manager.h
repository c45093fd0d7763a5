// The command manager of the form window: the commands of the current displayable and of the
// focused item, the soft keys and the menu built from them, and the command events they send to
// Java. This is the interface the form window calls; the soft-key bars and menus are built by
// the command manager proper.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/object_model.h"
#include "nativeui/native_item.h"

namespace vorn::nativeui {

// The native record of a MIDP Command: its native id, type, priority and label.
struct CommandInfo {
  int32_t id = 0;
  int32_t type = 0;
  int32_t priority = 0;
  std::u16string label;

  // Read from a Java Command (null gives an empty record with id -1).
  static CommandInfo fromCommand(ObjectHeader* command);
  bool operator==(const CommandInfo& o) const {
    return id == o.id && type == o.type && priority == o.priority && label == o.label;
  }
};

class CommandManager {
 public:
  explicit CommandManager(HWND parent);
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;

  // The displayable's command list changed (added, removed, or the form cleared).
  void setScreenCommands(const std::vector<CommandInfo>& list);
  // An item's commands (0x8071, 0x8072); 1.
  int32_t addItemCommand(NativeItem* item, ObjectHeader* command);
  int32_t removeItemCommand(NativeItem* item, ObjectHeader* command);
  // WM_COMMAND's id as a command event for Java.
  void onCommand(int32_t id);
  // Any command on screen; more than one (a menu).
  bool hasCommands() const;
  bool hasMenu() const;
  void showMenuBar(int32_t flag);
  void setMenuOnly(int32_t flag);
  int32_t menuBarShown() const { return menuBarShown_; }
  int32_t menuOnly() const { return menuOnly_; }
  const std::vector<CommandInfo>& screenCommands() const { return screenCommands_; }
  bool isScreenCommand(int32_t id) const;

  // The current displayable's id (0x8067), the first word of its events.
  int32_t displayablePeer = 0;

 private:
  HWND parent_;
  std::vector<CommandInfo> screenCommands_;
  int32_t menuBarShown_ = 0;
  int32_t menuOnly_ = 0;
};

// The form window's command manager (null until the window exists).
extern CommandManager* g_commandManager;

}  // namespace vorn::nativeui
