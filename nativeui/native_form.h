// The bridge from the VM thread to the form window on the UI thread. Each nativeForm_ operation
// packs its arguments and sends one message of the form protocol (nativeui/form_protocol.h)
// synchronously to g_formWnd; the handler's result is the operation's. The state readers only read
// fields of the form window; nativeForm_destroy asks the UI thread to close the window.
//
// Every sending operation first checks that the form window exists: a bridge call before the UI
// thread made it is a fault of the program, which stops with the "g_formWnd" assertion.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

// The form window, published by the UI thread once it exists; never cleared.
extern HWND g_formWnd;

namespace vorn::nativeui {

// Displayables.
int32_t nativeForm_setCurrent(int32_t target, int32_t kind);
int32_t nativeForm_setTitle(ObjectHeader* title);
int32_t nativeForm_setTicker(ObjectHeader* ticker);
int32_t nativeForm_addCommand(ObjectHeader* command, int32_t last);
int32_t nativeForm_removeCommand(ObjectHeader* command, int32_t refresh);
int32_t nativeForm_removeAllCommands();
int32_t nativeForm_clearForm();
int32_t nativeForm_setFullScreenMode(int32_t target, int32_t on);
// The canvas flush, throttled to one every 40 ms (see nativeForm_flushGraphics in the .cpp).
void nativeForm_flushGraphics(ObjectHeader* image, int32_t x, int32_t y, int32_t w, int32_t h);
void nativeForm_flushFromGraphics(ObjectHeader* graphics, int32_t x, int32_t y, int32_t w, int32_t h);

// Lists (the current List).
int32_t nativeForm_listSetSelectCommand(ObjectHeader* command);
int32_t nativeForm_listSetSelected(int32_t index, int32_t selected);
int32_t nativeForm_listUpdateElement(ObjectHeader* string, ObjectHeader* image, int32_t index, int32_t count);
// Alerts (the current Alert).
int32_t nativeForm_alertSetString(ObjectHeader* value);
int32_t nativeForm_alertSetImage(ObjectHeader* value);
int32_t nativeForm_alertSetIndicator(ObjectHeader* gauge);
int32_t nativeForm_alertHasScrollBar(int32_t value);
// Text boxes (by peer handle) and text fields (by item handle).
int32_t nativeForm_textBoxReplaceText(uint32_t peer, int32_t position, int32_t length, ObjectHeader* string);
int32_t nativeForm_textBoxSetConstraints(uint32_t peer, int32_t constraints);
int32_t nativeForm_textBoxOp2(uint32_t peer, int32_t value);
int32_t nativeForm_textBoxSetMaxSize(uint32_t peer, int32_t size);
int32_t nativeForm_textBoxGetCaretPosition(uint32_t peer);
int32_t nativeForm_textFieldReplaceText(uint32_t item, int32_t position, int32_t length, ObjectHeader* string);
int32_t nativeForm_textFieldSetConstraints(uint32_t item, int32_t constraints);
int32_t nativeForm_textFieldOp2(uint32_t item, int32_t value);
int32_t nativeForm_textFieldSetMaxSize(uint32_t item, int32_t size);
int32_t nativeForm_textFieldGetCaretPosition(uint32_t item);

// Peers: the new peer's handle (Alert: 1), 0 when nothing was created.
uint32_t nativeForm_createList(ObjectHeader* list, uint32_t word);
uint32_t nativeForm_createTextBox(ObjectHeader* textBox, uint32_t word);
uint32_t nativeForm_createAlert(ObjectHeader* alert);
uint32_t nativeForm_createStringItem(ObjectHeader* item);
uint32_t nativeForm_createTextField(ObjectHeader* item, uint32_t word);
uint32_t nativeForm_createChoiceGroup(ObjectHeader* item, uint32_t word);
uint32_t nativeForm_createDateField(ObjectHeader* item, uint32_t w1, uint32_t w2, uint32_t w3);
uint32_t nativeForm_createImageItem(ObjectHeader* item);
uint32_t nativeForm_createGauge(ObjectHeader* item);
uint32_t nativeForm_createCustomItem(ObjectHeader* item, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
uint32_t nativeForm_createSpacer(ObjectHeader* item);
// Sends 0x806E with a kind and an argument as it stands (tests; unknown kinds).
uint32_t nativeForm_createPeer(int32_t kind, LPARAM argument);

// Items.
int32_t nativeForm_setItem(uint32_t formPeer, uint32_t item, int32_t index, int32_t count);
int32_t nativeForm_setFocusItem(uint32_t item);
int32_t nativeForm_addItemCommand(uint32_t item, ObjectHeader* command);
int32_t nativeForm_removeItemCommand(uint32_t item, ObjectHeader* command);
int32_t nativeForm_setItemDefaultCommand(uint32_t item, ObjectHeader* command);
int32_t nativeForm_setStringItemText(uint32_t item, ObjectHeader* string);
int32_t nativeForm_setImageItemImage(uint32_t item, ObjectHeader* image);
int32_t nativeForm_dateFieldSetModeAndDate(uint32_t item, int32_t mode, int32_t dateHigh, int32_t dateLow);
int32_t nativeForm_dateFieldSetDate(uint32_t item, int32_t dateHigh, int32_t dateLow);
int32_t nativeForm_gaugeSetMaxAndValue(uint32_t item, int32_t max, int32_t value);
// The value alone (or an indefinite gauge's state); the maximum stays.
int32_t nativeForm_gaugeSetValue(uint32_t item, int32_t value);
int32_t nativeForm_customItemRepaint(uint32_t item, ObjectHeader* graphics);
int32_t nativeForm_customItemRepaintRegion(uint32_t item, int32_t source, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t nativeForm_customItemOp2(uint32_t item, int32_t a, int32_t b);
int32_t nativeForm_customItemSetSize(uint32_t item, int32_t minW, int32_t minH, int32_t prefW, int32_t prefH);
int32_t nativeForm_customItemGetWidth(uint32_t item);
int32_t nativeForm_customItemGetHeight(uint32_t item);
// The window of a custom item on the shown form (window handles have 32 significant bits), 0 for
// an item that has none.
int32_t nativeForm_customItemGetWindow(uint32_t item);
int32_t nativeForm_choiceUpdateElement(uint32_t item, ObjectHeader* string, ObjectHeader* image, int32_t index,
                                       int32_t count);
int32_t nativeForm_choiceSetSelected(uint32_t item, int32_t index, int32_t selected);
int32_t nativeForm_commitItem(uint32_t item);
int32_t nativeForm_setSpacerSize(uint32_t item, int32_t w, int32_t h);
int32_t nativeForm_setItemLabel(uint32_t item, ObjectHeader* label);

// State readers (no message).
int32_t nativeForm_getScreenWidth();
int32_t nativeForm_getScreenHeight();
int32_t nativeForm_getDisplayWidth(int32_t fullScreen);
int32_t nativeForm_getDisplayHeight(int32_t fullScreen);
// The rows a shown ticker takes at the top of the form window, 0 without one.
int32_t nativeForm_getTickerBand();

// Test hook: the clock of the flush throttle (null: the monotonic tick), and the last flush time.
void nativeForm_setClockForTesting(int64_t (*clock)());
void nativeForm_resetFlushForTesting();

}  // namespace vorn::nativeui

extern "C" {
// Stores the screen size into the form window and lets the item manager recompute its width.
void nativeForm_setScreenSize(int32_t width, int32_t height);
// Has the UI thread close the form window (its WM_DESTROY starts the shutdown of the UI thread).
void nativeForm_destroy();
// The UI thread's body once the main window exists: creates the form window, signals `ready` and
// runs the thread's message loop until WM_QUIT.
void nativeForm_uiThreadMain(HINSTANCE instance, HANDLE ready);
}
