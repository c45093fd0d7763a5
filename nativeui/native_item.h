// The interface every native widget of a Form, List, TextBox or Alert offers the form window, the
// item manager and the command manager. Its address is the item's native handle: the Java peer
// keeps it as a 32-bit word and passes it back with every later operation, so every NativeItem
// lives in the low region (vorn::lowNew). The form window never follows a handle from Java before
// the item manager has found it among its live items (ItemManager::itemFromHandle), and it turns a
// live item into its widget class only through the item's kind (itemAs).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/object_model.h"

namespace vorn::nativeui {

// The native record of a MIDP Command: what the soft keys and menus show and the native id by
// which the command events name it.
struct CommandInfo {
  std::u16string label;
  std::u16string longLabel;  // kept, never shown
  int32_t type = 0;          // 1 SCREEN .. 8 ITEM
  int32_t priority = 0;
  int32_t id = 0;

  // Read from a Java Command (null gives an empty record with id -1).
  static CommandInfo fromCommand(ObjectHeader* command);
  bool operator==(const CommandInfo& o) const {
    return id == o.id && type == o.type && priority == o.priority && label == o.label;
  }
};

// The widget classes behind NativeItem, for the checked conversion from a live item.
enum class ItemKind : int32_t {
  kOther = 0,
  kTicker,
  kSpacer,
  kStringItem,
  kImageItem,
  kList,
  kChoiceGroup,
  kTextBox,
  kTextField,
  kDateField,
  kGauge,
  kCustomItem,
};

// Internal layout bits above MIDP's: no margins (the ticker), and the value of a window that fills
// the rest of the form (List, TextBox).
inline constexpr int32_t kLayoutNoMargins = 0x100000;
inline constexpr int32_t kLayoutFill = 0x200000;

class NativeItem {
 public:
  virtual ~NativeItem() = default;
  // The item window's rectangle in screen coordinates, grown over its label window.
  virtual void getItemRect(RECT* out) const;
  // Pushes the item's pending value to Java (its value event); nothing by default.
  virtual void fireStateChanged() {}
  // The item's window.
  virtual HWND getHwnd() const = 0;
  // Forgets the item's commands (the item goes back to its pool).
  virtual void clearCommands() { commands.clear(); }
  // The item's default command (a Java Command, or null): its id, 0 for none.
  virtual void setDefaultCommand(ObjectHeader* command);
  virtual ItemKind kind() const { return ItemKind::kOther; }

  HWND labelWindow = nullptr;
  int32_t defaultCommandId = 0;
  std::u16string label;
  std::vector<CommandInfo> commands;
  int32_t layout = 0;
};

// The item as its widget class, or null when it is of another kind.
template <class T>
T* itemAs(NativeItem* item) {
  return item != nullptr && item->kind() == T::kKind ? static_cast<T*>(item) : nullptr;
}

}  // namespace vorn::nativeui
