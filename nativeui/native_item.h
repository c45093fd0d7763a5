// The interface every native widget of a Form, List, TextBox or Alert offers the form window. Its
// address is the item's native handle: the Java peer keeps it as a 32-bit word and passes it back
// with every later operation, so every NativeItem lives in the low region (vorn::lowNew). The form
// window never follows a handle from Java before the item manager has found it among its live
// items (ItemManager::itemFromHandle).
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn::nativeui {

class NativeItem {
 public:
  virtual ~NativeItem() = default;
  // The item's window.
  virtual HWND getHwnd() const = 0;
  // The item's default command (a Java Command, or null).
  virtual void setDefaultCommand(ObjectHeader* command) = 0;
  // Pushes the item's current value to Java (its value event).
  virtual void fireStateChanged() = 0;
  // Forgets the item's commands (the item goes back to its pool).
  virtual void clearCommands() = 0;
};

}  // namespace vorn::nativeui
