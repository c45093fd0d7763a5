// The LCDUI peer natives: showing displayables, their titles, tickers and commands, the canvas
// flush, the operations of the current Alert, List and TextBox and of form items, and the natives
// of the display manager. They run on the VM thread and reach the widgets only through the bridge.
#include <windows.h>

#include <cstdint>

#include "kernel/kni.h"
#include "kernel/object_model.h"
#include "nativeui/form_protocol.h"
#include "nativeui/item_manager.h"
#include "nativeui/java_peers.h"
#include "nativeui/native_form.h"
#include "nativeui/nativeui_posters.h"
#include "port/vorn_main_window.h"

using namespace vorn;
using namespace vorn::nativeui;

namespace {

// The displayable ids of shown Canvases, GameCanvases, Forms and Alerts (never reset), and the
// native ids of registered objects such as Commands. VM thread only. A show takes the counter's
// next value, so the first displayable is 1: the form window takes 0 for "no displayable" and
// would send the first Canvas no size change and no repaint.
int32_t g_showCounter = 0;
int32_t g_nativeId = 0;
constexpr int32_t kNativeIdAfterReset = 112;

// The ticker and commands of a displayable that is being shown.
void showHeader(ObjectHeader* displayable) {
  resolveJavaFields();
  if (ObjectHeader* ticker = displayableTicker(displayable)) nativeForm_setTicker(ticker);
  ObjectHeader* list = displayableCommandList(displayable);
  const int32_t count = commandCount(list);
  for (int32_t i = 0; i < count; ++i) nativeForm_addCommand(commandAt(list, i), i == count - 1 ? 1 : 0);
}

// The title comes last: once the task bar shows the new screen's title, the screen takes keys.
void showTitle(ObjectHeader* displayable) { nativeForm_setTitle(displayableTitle(displayable)); }

int32_t show(ObjectHeader* displayable, int32_t kind) {
  showHeader(displayable);
  const int32_t id = ++g_showCounter;
  nativeForm_setCurrent(id, kind);
  showTitle(displayable);
  return id;
}

int32_t showCanvasOfKind(ObjectHeader* canvas, int32_t kind) {
  const int32_t id = show(canvas, kind);
  nativeForm_setFullScreenMode(id, canvasFullScreen(canvas));
  return id;
}

// The item creation sequence: the peer, then the item's commands and its default command.
int32_t finishItem(ObjectHeader* item, uint32_t handle) {
  ObjectHeader* list = itemCommandList(item);
  const int32_t count = commandCount(list);
  for (int32_t i = 0; i < count; ++i) nativeForm_addItemCommand(handle, commandAt(list, i));
  nativeForm_setItemDefaultCommand(handle, itemDefaultCommand(item));
  if (ObjectHeader* label = itemLabel(item)) nativeForm_setItemLabel(handle, label);
  return static_cast<int32_t>(handle);
}

ObjectHeader* nonNull(ObjectHeader* object) {
  if (object == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  return object;
}

// The elements of a boolean[] (one byte each).
template <class Set>
void forEachFlag(ObjectHeader* flags, Set set) {
  auto* array = reinterpret_cast<ArrayObject*>(nonNull(flags));
  const uint8_t* values = array->elements<uint8_t>();
  for (int32_t i = 0; i < array->length; ++i) set(i, values[i] != 0 ? 1 : 0);
}

}  // namespace

extern "C" {

// ---- Displayables ----

int32_t jpl_nativeui_showCanvas(ClassObject*, ObjectHeader* canvas) { return showCanvasOfKind(canvas, kKindCanvas); }
int32_t jpl_nativeui_showGameCanvas(ClassObject*, ObjectHeader* canvas) {
  return showCanvasOfKind(canvas, kKindGameCanvas);
}
int32_t jpl_nativeui_showForm(ClassObject*, ObjectHeader* form) { return show(form, kKindForm); }

int32_t jpl_nativeui_showAlert(ClassObject*, ObjectHeader* alert) {
  showHeader(alert);
  nativeForm_createAlert(alert);
  const int32_t id = ++g_showCounter;
  nativeForm_setCurrent(id, kKindAlert);
  showTitle(alert);
  return id;
}

int32_t jpl_nativeui_showList(ClassObject*, ObjectHeader* list, ObjectHeader* flags) {
  showHeader(list);
  const uint32_t handle = nativeForm_createList(list, flags == nullptr ? 0 : wordFromPointer(flags));
  nativeForm_setCurrent(static_cast<int32_t>(handle), kKindList);
  showTitle(list);
  return static_cast<int32_t>(handle);
}

int32_t jpl_nativeui_showTextBox(ClassObject*, ObjectHeader* textBox, ObjectHeader* text) {
  showHeader(textBox);
  const uint32_t handle = nativeForm_createTextBox(textBox, text == nullptr ? 0 : wordFromPointer(text));
  nativeForm_setCurrent(static_cast<int32_t>(handle), kKindTextBox);
  showTitle(textBox);
  return static_cast<int32_t>(handle);
}

void jpl_nativeui_setTitle(ClassObject*, ObjectHeader* title) { nativeForm_setTitle(title); }

void jpl_nativeui_setTicker(ClassObject*, ObjectHeader* displayable, ObjectHeader* text) {
  ObjectHeader* ticker = displayableTicker(displayable);
  if (ticker == nullptr) return;
  setTickerText(ticker, text);
  nativeForm_setTicker(ticker);
}

int32_t jpl_nativeui_addCommand(ClassObject*, ObjectHeader* command) {
  nativeForm_addCommand(command, 1);
  return 1;
}

int32_t jpl_nativeui_removeCommand(ClassObject*, ObjectHeader* command) {
  nativeForm_removeCommand(command, 1);
  return 1;
}

// The displayable's commands as one batch: the soft keys are rebuilt once, with the last.
int32_t jpl_nativeui_setCommands(ClassObject*, ObjectHeader* displayable) {
  ObjectHeader* list = displayableCommandList(displayable);
  const int32_t count = commandCount(list);
  if (count == 0) return nativeForm_removeAllCommands();
  int32_t result = nativeForm_removeCommand(nullptr, 0);
  for (int32_t i = 0; i < count; ++i) result = nativeForm_addCommand(commandAt(list, i), i == count - 1 ? 1 : 0);
  return result;
}

int32_t jpl_nativeui_getDisplayWidth(ClassObject*) { return nativeForm_getDisplayWidth(0); }
int32_t jpl_nativeui_getDisplayHeight(ClassObject*) { return nativeForm_getDisplayHeight(0); }
int32_t jpl_nativeui_canvasGetWidth(ClassObject*, int32_t fullScreen) { return nativeForm_getDisplayWidth(fullScreen); }
// Below a shown ticker a Canvas has the rows left under its band (full screen shows none).
int32_t jpl_nativeui_canvasGetHeight(ClassObject*, int32_t fullScreen) {
  return nativeForm_getDisplayHeight(fullScreen) - (fullScreen != 0 ? 0 : nativeForm_getTickerBand());
}

// The whole target of a Graphics; nothing without a Graphics or a target.
void jpl_nativeui_flushGraphicsAll(ObjectHeader* graphics) {
  if (graphics == nullptr) return;
  ObjectHeader* image = graphicsTarget(graphics);
  if (image == nullptr) return;
  nativeForm_flushFromGraphics(graphics, 0, 0, imageWidth(image), imageHeight(image));
}

void jpl_nativeui_canvasFlushGraphics(ClassObject*, ObjectHeader* graphics, int32_t x, int32_t y, int32_t w,
                                      int32_t h) {
  if (graphics != nullptr) nativeForm_flushFromGraphics(graphics, x, y, w, h);
}
void jpl_nativeui_gameCanvasFlushGraphics(ClassObject* cls, ObjectHeader* graphics, int32_t x, int32_t y, int32_t w,
                                          int32_t h) {
  jpl_nativeui_canvasFlushGraphics(cls, graphics, x, y, w, h);
}
void jpl_nativeui_canvasFlushAll(ClassObject*, ObjectHeader* graphics) { jpl_nativeui_flushGraphicsAll(graphics); }
void jpl_nativeui_gameCanvasFlushAll(ClassObject*, ObjectHeader* graphics) { jpl_nativeui_flushGraphicsAll(graphics); }
void jpl_nativeui_flushAll(ClassObject*, ObjectHeader* graphics) { jpl_nativeui_flushGraphicsAll(graphics); }

int32_t jpl_nativeui_setFullScreenMode(ClassObject*, int32_t id, int32_t on) {
  nativeForm_setFullScreenMode(id, on);
  return 1;
}

// Canvas.getX and getY: where a canvas's picture starts on the form window, at its left edge and
// below a shown ticker's band.
int32_t jpl_nativeui_canvasStubZero19(ClassObject*) { return 0; }
int32_t jpl_nativeui_canvasGetY(ClassObject*) { return nativeForm_getTickerBand(); }

// What the class library tells the peers and they take no action on: layout changes, preferred
// sizes, fonts, alternative texts, fit policies and alert types (the widgets lay themselves out
// and draw in the item font), and the display manager's and screens' own hooks.
void jpl_nativeui_itemNop14(ClassObject*) {}
void jpl_nativeui_itemNop15(ClassObject*) {}
void jpl_nativeui_stringItemNop17(ClassObject*) {}
void jpl_nativeui_imageItemNop16(ClassObject*) {}
void jpl_nativeui_choiceNop17(ClassObject*) {}
void jpl_nativeui_choiceNop18(ClassObject*) {}
void jpl_nativeui_listNop17(ClassObject*) {}
void jpl_nativeui_listNop18(ClassObject*) {}
void jpl_nativeui_alertNop16(ClassObject*) {}
void jpl_nativeui_alertNop21(ClassObject*) {}
void jpl_nativeui_alertNop24(ClassObject*) {}
void jpl_nativeui_displayableNop5(ClassObject*) {}
void jpl_nativeui_formNop18(ClassObject*) {}
void jpl_nativeui_displayNop1(ClassObject*) {}
void jpl_nativeui_displayNop2(ClassObject*) {}

// ---- Alert, Form, List, TextBox ----

int32_t jpl_nativeui_alertSetString(ClassObject*, ObjectHeader* value) { return nativeForm_alertSetString(value); }
int32_t jpl_nativeui_alertSetImage(ClassObject*, ObjectHeader* value) { return nativeForm_alertSetImage(value); }
void jpl_nativeui_alertSetIndicator(ClassObject*, int32_t, int32_t, ObjectHeader* gauge, int32_t flag) {
  if (flag != 0) nativeForm_alertSetIndicator(gauge);
}
int32_t jpl_nativeui_alertHasScrollBar(ClassObject*) { return nativeForm_alertHasScrollBar(0) & 0xFF; }

int32_t jpl_nativeui_formSetFocus(ClassObject*, int32_t item) { return nativeForm_setFocusItem(static_cast<uint32_t>(item)); }
void jpl_nativeui_formCommitItem(ClassObject*, int32_t, int32_t item) {
  if (item != 0) nativeForm_commitItem(static_cast<uint32_t>(item));
}
int32_t jpl_nativeui_formSetItem(ClassObject*, int32_t formPeer, int32_t item, int32_t index, int32_t count) {
  nativeForm_setItem(static_cast<uint32_t>(formPeer), static_cast<uint32_t>(item), index, count);
  return 0;
}

int32_t jpl_nativeui_listSetSelectCommand(ClassObject*, ObjectHeader* command) {
  nativeForm_listSetSelectCommand(command);
  return 1;
}
int32_t jpl_nativeui_listSetSelectedIndex(ClassObject*, int32_t index, int32_t selected) {
  nativeForm_listSetSelected(index, selected);
  return 1;
}
void jpl_nativeui_listSetSelectedFlags(ClassObject*, ObjectHeader* flags) {
  forEachFlag(flags, [](int32_t i, int32_t on) { nativeForm_listSetSelected(i, on); });
}
int32_t jpl_nativeui_listUpdateElement(ClassObject*, ObjectHeader* string, ObjectHeader* image, int32_t index,
                                       int32_t count) {
  nativeForm_listUpdateElement(string, image, index, count);
  return 1;
}
int32_t jpl_nativeui_listStubMinusOne(ClassObject*) { return -1; }

int32_t jpl_nativeui_textBoxReplaceText(ClassObject*, int32_t peer, int32_t position, int32_t length,
                                        ObjectHeader* string) {
  nativeForm_textBoxReplaceText(static_cast<uint32_t>(peer), position, length, string);
  return 1;
}
int32_t jpl_nativeui_textBoxSetConstraints(ClassObject*, int32_t peer, int32_t value) {
  nativeForm_textBoxSetConstraints(static_cast<uint32_t>(peer), value);
  return 1;
}
int32_t jpl_nativeui_textBoxOp2(ClassObject*, int32_t peer, int32_t value) {
  nativeForm_textBoxOp2(static_cast<uint32_t>(peer), value);
  return 1;
}
int32_t jpl_nativeui_textBoxSetMaxSize(ClassObject*, int32_t peer, int32_t value) {
  nativeForm_textBoxSetMaxSize(static_cast<uint32_t>(peer), value);
  return 1;
}
int32_t jpl_nativeui_textBoxGetCaretPosition(ClassObject*, int32_t peer) {
  return nativeForm_textBoxGetCaretPosition(static_cast<uint32_t>(peer));
}
// TextBox.isValid and TextField.isValid: the platform accepts every text the class library does.
int32_t jpl_nativeui_textBoxStubOne(ClassObject*) { return 1; }
int32_t jpl_nativeui_textFieldStubOne(ClassObject*) { return 1; }
int32_t jpl_nativeui_textFieldReplaceText(ClassObject*, int32_t item, int32_t position, int32_t length,
                                          ObjectHeader* string) {
  nativeForm_textFieldReplaceText(static_cast<uint32_t>(item), position, length, string);
  return 1;
}
int32_t jpl_nativeui_textFieldSetConstraints(ClassObject*, int32_t item, int32_t value) {
  nativeForm_textFieldSetConstraints(static_cast<uint32_t>(item), value);
  return 1;
}
int32_t jpl_nativeui_textFieldOp2(ClassObject*, int32_t item, int32_t value) {
  nativeForm_textFieldOp2(static_cast<uint32_t>(item), value);
  return 1;
}
int32_t jpl_nativeui_textFieldSetMaxSize(ClassObject*, int32_t item, int32_t value) {
  nativeForm_textFieldSetMaxSize(static_cast<uint32_t>(item), value);
  return 1;
}
int32_t jpl_nativeui_textFieldGetCaretPosition(ClassObject*, int32_t item) {
  return nativeForm_textFieldGetCaretPosition(static_cast<uint32_t>(item));
}

// ---- Items ----

int32_t jpl_nativeui_createStringItem(ClassObject*, ObjectHeader* item) {
  return finishItem(item, nativeForm_createStringItem(item));
}
int32_t jpl_nativeui_createImageItem(ClassObject*, ObjectHeader* item) {
  return finishItem(item, nativeForm_createImageItem(item));
}
int32_t jpl_nativeui_createGauge(ClassObject*, ObjectHeader* item) { return finishItem(item, nativeForm_createGauge(item)); }
int32_t jpl_nativeui_createChoiceGroup(ClassObject*, ObjectHeader* item, ObjectHeader* flags) {
  return finishItem(item, nativeForm_createChoiceGroup(item, flags == nullptr ? 0 : wordFromPointer(flags)));
}
int32_t jpl_nativeui_choiceUpdateElement(ClassObject*, int32_t peer, ObjectHeader* string, ObjectHeader* image,
                                         int32_t index, int32_t count) {
  nativeForm_choiceUpdateElement(static_cast<uint32_t>(peer), string, image, index, count);
  return 1;
}
int32_t jpl_nativeui_choiceSetSelectedIndex(ClassObject*, int32_t peer, int32_t index, int32_t selected) {
  nativeForm_choiceSetSelected(static_cast<uint32_t>(peer), index, selected);
  return 1;
}
void jpl_nativeui_choiceSetSelectedFlags(ClassObject*, int32_t peer, ObjectHeader* flags) {
  forEachFlag(flags, [peer](int32_t i, int32_t on) { nativeForm_choiceSetSelected(static_cast<uint32_t>(peer), i, on); });
}
int32_t jpl_nativeui_createTextField(ClassObject*, ObjectHeader* item, ObjectHeader* text) {
  return finishItem(item, nativeForm_createTextField(item, text == nullptr ? 0 : wordFromPointer(text)));
}
int32_t jpl_nativeui_createDateField(ClassObject*, ObjectHeader* item, int32_t w1, int32_t w2, int32_t w3) {
  return finishItem(item, nativeForm_createDateField(item, static_cast<uint32_t>(w1), static_cast<uint32_t>(w2),
                                                     static_cast<uint32_t>(w3)));
}
int32_t jpl_nativeui_createCustomItem(ClassObject*, ObjectHeader* item, int32_t w1, int32_t w2, int32_t w3, int32_t w4) {
  return finishItem(item, nativeForm_createCustomItem(item, static_cast<uint32_t>(w1), static_cast<uint32_t>(w2),
                                                      static_cast<uint32_t>(w3), static_cast<uint32_t>(w4)));
}
int32_t jpl_nativeui_createSpacer(ClassObject*, ObjectHeader* item) {
  return static_cast<int32_t>(nativeForm_createSpacer(item));
}

int32_t jpl_nativeui_itemAddCommand(ClassObject*, int32_t item, ObjectHeader* command) {
  return nativeForm_addItemCommand(static_cast<uint32_t>(item), command);
}
int32_t jpl_nativeui_itemRemoveCommand(ClassObject*, int32_t item, ObjectHeader* command) {
  return nativeForm_removeItemCommand(static_cast<uint32_t>(item), command);
}
int32_t jpl_nativeui_itemSetDefaultCommand(ClassObject*, int32_t item, ObjectHeader* command) {
  return nativeForm_setItemDefaultCommand(static_cast<uint32_t>(item), command);
}
int32_t jpl_nativeui_itemSetLabel(ClassObject*, int32_t item, ObjectHeader* label) {
  return nativeForm_setItemLabel(static_cast<uint32_t>(item), label);
}
int32_t jpl_nativeui_stringItemSetText(ClassObject*, int32_t item, ObjectHeader* text) {
  return nativeForm_setStringItemText(static_cast<uint32_t>(item), text);
}
int32_t jpl_nativeui_imageItemSetImage(ClassObject*, int32_t item, ObjectHeader* image) {
  return nativeForm_setImageItemImage(static_cast<uint32_t>(item), image);
}
int32_t jpl_nativeui_spacerSetSize(ClassObject*, int32_t item, int32_t width, int32_t height) {
  return nativeForm_setSpacerSize(static_cast<uint32_t>(item), width, height);
}
int32_t jpl_nativeui_gaugeSetMaxAndValue(ClassObject*, int32_t item, int32_t max, int32_t value) {
  return nativeForm_gaugeSetMaxAndValue(static_cast<uint32_t>(item), max, value);
}
int32_t jpl_nativeui_gaugeSetValue(ClassObject*, int32_t item, int32_t value) {
  return nativeForm_gaugeSetValue(static_cast<uint32_t>(item), value);
}
int32_t jpl_nativeui_dateFieldSetModeAndDate(ClassObject*, int32_t item, int32_t mode, int32_t high, int32_t low) {
  return nativeForm_dateFieldSetModeAndDate(static_cast<uint32_t>(item), mode, high, low);
}
int32_t jpl_nativeui_dateFieldSetDate(ClassObject*, int32_t item, int32_t high, int32_t low) {
  return nativeForm_dateFieldSetDate(static_cast<uint32_t>(item), high, low);
}
int32_t jpl_nativeui_customItemRepaint(ClassObject*, int32_t item, ObjectHeader* graphics) {
  nativeForm_customItemRepaint(static_cast<uint32_t>(item), graphics);
  return 1;
}
int32_t jpl_nativeui_customItemRepaintRegion(ClassObject*, int32_t item, ObjectHeader* graphics, int32_t x, int32_t y,
                                             int32_t w, int32_t h) {
  const auto source = static_cast<int32_t>(graphics == nullptr ? 0 : wordFromPointer(graphics));
  nativeForm_customItemRepaintRegion(static_cast<uint32_t>(item), source, x, y, w, h);
  return 1;
}
// Java's answer to a traversal request: whether it traversed inside the item, and the direction.
int32_t jpl_nativeui_customItemOp2(ClassObject*, int32_t item, int32_t traversed, int32_t direction) {
  nativeForm_customItemOp2(static_cast<uint32_t>(item), traversed, direction);
  return 1;
}
// A size request: the item gets its new size, then Java hears of it (events 31 and 25) and the
// VM thread is woken to take the events.
int32_t jpl_nativeui_customItemSetSize(ClassObject*, int32_t item, int32_t minW, int32_t minH, int32_t prefW,
                                       int32_t prefH) {
  const auto handle = static_cast<uint32_t>(item);
  nativeForm_customItemSetSize(handle, minW, minH, prefW, prefH);
  const int32_t width = nativeForm_customItemGetWidth(handle);
  const int32_t height = nativeForm_customItemGetHeight(handle);
  jpl_nativeui_postEvent31(item, width, height);
  jpl_nativeui_postEvent25(item, width, height);
  return wakeVmThread();
}
int32_t jpl_nativeui_customItemGetWidth(ClassObject*, int32_t item) {
  return nativeForm_customItemGetWidth(static_cast<uint32_t>(item));
}
int32_t jpl_nativeui_customItemGetHeight(ClassObject*, int32_t item) {
  return nativeForm_customItemGetHeight(static_cast<uint32_t>(item));
}
int32_t jpl_nativeui_customItemGetWindow(ClassObject*, int32_t item) {
  return nativeForm_customItemGetWindow(static_cast<uint32_t>(item));
}
// Item.getMinimumWidth, getMinimumHeight, getPreferredWidth and getPreferredHeight of an item
// whose size is not locked: its label over its content as the form window lays them out now
// (itemSize), the width in the high word and the height in the low one.
int64_t jpl_nativeui_itemSize(ClassObject*, ObjectHeader* label, int32_t kind, ObjectHeader* text, int32_t appearance,
                              int32_t a, int32_t b) {
  const SIZE size = itemSize(nativeForm_getScreenWidth(), javaString(label), kind, javaString(text), appearance, a, b);
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(size.cx)) << 32) |
                              static_cast<uint32_t>(size.cy));
}

int32_t jpl_nativeui_clampToScreenWidth(ClassObject*, int32_t value) {
  const int32_t width = nativeForm_getScreenWidth();
  return value < width ? value : width;
}
// The height's first word is not used.
int32_t jpl_nativeui_clampToScreenHeight(ClassObject*, int32_t, int32_t value) {
  const int32_t height = nativeForm_getScreenHeight();
  return value < height ? value : height;
}

// ---- The display manager ----

int32_t jpl_nativeui_getColor(ClassObject*, int32_t specifier) {
  static const int kColors[] = {COLOR_WINDOW,        COLOR_WINDOWTEXT,      COLOR_HIGHLIGHT,
                                COLOR_HIGHLIGHTTEXT, COLOR_INACTIVEBORDER, COLOR_ACTIVEBORDER};
  if (specifier < 0 || specifier > 5) return 0;
  const DWORD bgr = GetSysColor(kColors[specifier] | SYS_COLOR_INDEX_FLAG);
  return static_cast<int32_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

int32_t jpl_nativeui_getBorderStyle(ClassObject*, int32_t highlighted) { return highlighted != 0 ? 0 : 1; }
// Display.getBestImageWidth and getBestImageHeight: no size is best.
int32_t jpl_nativeui_displayStubMinusOne1(ClassObject*) { return -1; }
int32_t jpl_nativeui_displayStubMinusOne2(ClassObject*) { return -1; }

int32_t jpl_nativeui_playAlertSound(ClassObject*, int32_t type) {
  UINT beep;
  switch (type) {
    case 1: beep = MB_ICONASTERISK; break;
    case 2: beep = MB_ICONEXCLAMATION; break;
    case 3: beep = MB_ICONHAND; break;
    case 4: beep = MB_OK; break;
    case 5: beep = MB_ICONQUESTION; break;
    default: beep = 0xFFFFFFFF; break;  // the simple beep
  }
  MessageBeep(beep);
  return 1;
}

int32_t jpl_nativeui_resetForm(ClassObject*) {
  nativeForm_setFullScreenMode(0, 0);
  const int32_t result = nativeForm_clearForm();
  g_nativeId = kNativeIdAfterReset;
  return result;
}

int32_t jpl_nativeui_nextNativeId(ClassObject*) { return ++g_nativeId; }

}  // extern "C"
