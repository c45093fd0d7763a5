// The posters of native-UI upcall events (type 600): the form window, the command manager and the
// widgets turn the user's actions into events for the Java display manager, on the UI thread.
// Each posts one event whose first argument is the event code; nothing is posted while no queue
// is open or no handler is registered. Each returns 1 when the event was posted, else 0.
#pragma once

#include <cstdint>

namespace vorn::nativeui {

enum NativeUiEvent : int32_t {
  kEventCommand = 1,
  kEventItemCommand = 2,
  kEventItemFocus = 4,
  kEventTextBoxText = 8,
  kEventListSelect = 11,
  kEventListFocus = 12,
  kEventTextFieldText = 13,
  kEventDateFieldValue = 14,
  kEventGaugeValue = 15,
  kEventChoiceSelect = 17,
  kEventRepaint = 18,
  kEventKey = 20,
  kEventPointer = 21,
  kEventSizeChanged = 24,
  kEventCustomItemSize2 = 25,
  kEventCustomItemKey = 27,
  kEventCustomItemPointer = 28,
  kEventCustomItemSize1 = 31,
  kEventGeometry = 32,
  kEventCustomItemFocusLost = 33,
};

// How a key or the pointer changed.
inline constexpr int32_t kPressed = 0;
inline constexpr int32_t kRepeated = 1;  // keys; for the pointer: dragged
inline constexpr int32_t kReleased = 2;

// Wakes the VM thread to take the events posted: a SELECT key-down through the main window (the
// event loop only looks at the queue when the main window has something for it). Nothing before
// the main window exists. Returns what the main window answered.
int32_t wakeVmThread();

}  // namespace vorn::nativeui

extern "C" {
int32_t jpl_nativeui_postCommand(int32_t displayable, int32_t commandId);
int32_t jpl_nativeui_postItemCommand(int32_t item, int32_t commandId);
int32_t jpl_nativeui_postItemFocus(int32_t displayable, int32_t item);
int32_t jpl_nativeui_postTextBoxText(int32_t textBox, const char16_t* chars, int32_t count);
int32_t jpl_nativeui_postListSelect(int32_t list, int32_t index, int32_t selected);
int32_t jpl_nativeui_postListFocus(int32_t list, int32_t index);
int32_t jpl_nativeui_postTextFieldText(int32_t textField, const char16_t* chars, int32_t count);
int32_t jpl_nativeui_postDateFieldValue(int32_t dateField, int32_t dateHigh, int32_t dateLow);
int32_t jpl_nativeui_postGaugeValue(int32_t gauge, int32_t value);
int32_t jpl_nativeui_postChoiceSelect(int32_t choiceGroup, int32_t index, int32_t selected);
int32_t jpl_nativeui_postRepaint(int32_t displayable);
int32_t jpl_nativeui_postKey(int32_t displayable, int32_t keyCode, int32_t how);
int32_t jpl_nativeui_postPointer(int32_t displayable, int32_t x, int32_t y, int32_t how);
int32_t jpl_nativeui_postSizeChanged(int32_t displayable, int32_t width, int32_t height);
int32_t jpl_nativeui_postEvent25(int32_t customItem, int32_t width, int32_t height);
int32_t jpl_nativeui_postCustomItemKey(int32_t customItem, int32_t keyCode, int32_t how);
int32_t jpl_nativeui_postCustomItemPointer(int32_t customItem, int32_t x, int32_t y, int32_t how);
int32_t jpl_nativeui_postEvent31(int32_t customItem, int32_t width, int32_t height);
int32_t jpl_nativeui_postGeometry(int32_t customItem, int32_t direction, int32_t screenWidth, int32_t screenHeight,
                                  int32_t x, int32_t y, int32_t width, int32_t height);
int32_t jpl_nativeui_postEvent33(int32_t customItem);
}
