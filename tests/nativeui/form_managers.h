// A form window's managers as the UI thread has them, for the widget tests that run on their own
// thread: the command manager (published as g_commandManager, with its three soft-key bars) and
// the item manager, made over a form window the test created at formRect().
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "tests/wince/ui_support.h"

namespace vorn::nativeui {

class FormManagersTest : public ::testing::Test {
 protected:
  // The form's place: the work area less the soft-key strip.
  static RECT formRect() {
    RECT wa{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    wa.bottom -= 26;
    return wa;
  }
  // Makes the managers over the form, then handles what their windows posted.
  void manage(HWND form) {
    commands_ = std::make_unique<CommandManager>(form);
    g_commandManager = commands_.get();
    items_ = std::make_unique<ItemManager>(form);
    uitest::pumpWaiting();
  }
  // Ends them, the item manager first (its windows are the form's children).
  void unmanage() {
    items_.reset();
    g_commandManager = nullptr;
    commands_.reset();
  }

  std::unique_ptr<CommandManager> commands_;
  std::unique_ptr<ItemManager> items_;
};

}  // namespace vorn::nativeui
