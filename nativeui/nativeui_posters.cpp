#include "nativeui/nativeui_posters.h"

#include <windows.h>

#include "port/jpl_nativeui_queue.h"
#include "port/vorn_main_window.h"

using namespace vorn::nativeui;

int32_t vorn::nativeui::wakeVmThread() {
  if (g_mainWindow == nullptr) return 0;
  return static_cast<int32_t>(::SendMessageW(g_mainWindow, WM_KEYDOWN, VK_RETURN, 0));
}

extern "C" {

int32_t jpl_nativeui_postCommand(int32_t displayable, int32_t commandId) {
  return jpl_nativeui_post("iii", kEventCommand, displayable, commandId);
}
int32_t jpl_nativeui_postItemCommand(int32_t item, int32_t commandId) {
  return jpl_nativeui_post("iii", kEventItemCommand, item, commandId);
}
int32_t jpl_nativeui_postItemFocus(int32_t displayable, int32_t item) {
  return jpl_nativeui_post("iii", kEventItemFocus, displayable, item);
}
// The text events declare a fourth integer; it is always 0.
int32_t jpl_nativeui_postTextBoxText(int32_t textBox, const char16_t* chars, int32_t count) {
  return jpl_nativeui_post("iisi", kEventTextBoxText, textBox, chars, count, 0);
}
int32_t jpl_nativeui_postListSelect(int32_t list, int32_t index, int32_t selected) {
  return jpl_nativeui_post("iiii", kEventListSelect, list, index, selected);
}
int32_t jpl_nativeui_postListFocus(int32_t list, int32_t index) {
  return jpl_nativeui_post("iii", kEventListFocus, list, index);
}
int32_t jpl_nativeui_postTextFieldText(int32_t textField, const char16_t* chars, int32_t count) {
  return jpl_nativeui_post("iisi", kEventTextFieldText, textField, chars, count, 0);
}
int32_t jpl_nativeui_postDateFieldValue(int32_t dateField, int32_t dateHigh, int32_t dateLow) {
  return jpl_nativeui_post("iiii", kEventDateFieldValue, dateField, dateHigh, dateLow);
}
int32_t jpl_nativeui_postGaugeValue(int32_t gauge, int32_t value) {
  return jpl_nativeui_post("iii", kEventGaugeValue, gauge, value);
}
int32_t jpl_nativeui_postChoiceSelect(int32_t choiceGroup, int32_t index, int32_t selected) {
  return jpl_nativeui_post("iiii", kEventChoiceSelect, choiceGroup, index, selected);
}
int32_t jpl_nativeui_postRepaint(int32_t displayable) { return jpl_nativeui_post("ii", kEventRepaint, displayable); }
int32_t jpl_nativeui_postKey(int32_t displayable, int32_t keyCode, int32_t how) {
  return jpl_nativeui_post("iiii", kEventKey, displayable, keyCode, how);
}
int32_t jpl_nativeui_postPointer(int32_t displayable, int32_t x, int32_t y, int32_t how) {
  return jpl_nativeui_post("iiiii", kEventPointer, displayable, x, y, how);
}
int32_t jpl_nativeui_postSizeChanged(int32_t displayable, int32_t width, int32_t height) {
  return jpl_nativeui_post("iiii", kEventSizeChanged, displayable, width, height);
}
int32_t jpl_nativeui_postEvent25(int32_t customItem, int32_t width, int32_t height) {
  return jpl_nativeui_post("iiii", kEventCustomItemSize2, customItem, width, height);
}
int32_t jpl_nativeui_postCustomItemKey(int32_t customItem, int32_t keyCode, int32_t how) {
  return jpl_nativeui_post("iiii", kEventCustomItemKey, customItem, keyCode, how);
}
int32_t jpl_nativeui_postCustomItemPointer(int32_t customItem, int32_t x, int32_t y, int32_t how) {
  return jpl_nativeui_post("iiiii", kEventCustomItemPointer, customItem, x, y, how);
}
int32_t jpl_nativeui_postEvent31(int32_t customItem, int32_t width, int32_t height) {
  return jpl_nativeui_post("iiii", kEventCustomItemSize1, customItem, width, height);
}
int32_t jpl_nativeui_postGeometry(int32_t customItem, int32_t direction, int32_t screenWidth, int32_t screenHeight,
                                  int32_t x, int32_t y, int32_t width, int32_t height) {
  return jpl_nativeui_post("iiiiiiiii", kEventGeometry, customItem, direction, screenWidth, screenHeight, x, y, width,
                           height);
}
int32_t jpl_nativeui_postEvent33(int32_t customItem) {
  return jpl_nativeui_post("ii", kEventCustomItemFocusLost, customItem);
}

}  // extern "C"
