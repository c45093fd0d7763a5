// The bridge of the form protocol, the state readers, the canvas flush's throttle and the UI
// thread's body.
#include "nativeui/native_form.h"

#include <commctrl.h>
#include <wince_com.h>
#include <wince_wtl.h>

#include <atomic>

#include "kernel/ref.h"
#include "kernel/vorn_assert.h"
#include "nativeui/form_protocol.h"
#include "nativeui/form_wnd.h"
#include "nativeui/java_peers.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_display.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"

HWND g_formWnd = nullptr;

namespace vorn::nativeui {

WTL::CAppModule& formModule() {
  static WTL::CAppModule module;
  return module;
}

namespace {

constexpr const char* kBridgeSource = "src/nativeui/nativeFormDlg";

int64_t monotonicClock() { return OPL_os_monotonicMillis(); }

// The flush throttle's clock and last flush (VM thread only).
int64_t (*g_clock)() = monotonicClock;
int64_t g_lastFlush = 0;

Word wordOf(ObjectHeader* object) { return object == nullptr ? 0 : wordFromPointer(object); }

// Sends one message of the protocol to the form window, which must exist.
LRESULT send(int line, UINT message, WPARAM wParam, LPARAM lParam) {
  VORN_ASSERT_AT(g_formWnd != nullptr, kBridgeSource, line, "g_formWnd");
  return SendMessageW(g_formWnd, message, wParam, lParam);
}

LPARAM blockParam(Word* block) { return reinterpret_cast<LPARAM>(block); }

int32_t int32Of(LRESULT r) { return static_cast<int32_t>(r); }

// The text operations of 0x806A and 0x8078 (the editor by its handle).
int32_t textOp(int line, UINT message, uint32_t editor, Word op, Word a, Word b = 0, Word c = 0) {
  Word block[4] = {op, a, b, c};
  return int32Of(send(line, message, editor, blockParam(block)));
}

int32_t caretOf(int line, UINT message, uint32_t editor) {
  Word block[2] = {4, static_cast<Word>(-1)};
  send(line, message, editor, blockParam(block));
  return static_cast<int32_t>(block[1]);
}

}  // namespace

int32_t nativeForm_setCurrent(int32_t target, int32_t kind) {
  return int32Of(send(__LINE__, kMsgSetCurrent, static_cast<WPARAM>(static_cast<uint32_t>(target)), kind));
}

int32_t nativeForm_setTitle(ObjectHeader* title) {
  VORN_ASSERT_AT(g_formWnd != nullptr, kBridgeSource, __LINE__, "g_formWnd");
  // The window's text is a copy of the title's characters; a missing or empty title shows "Java".
  const JavaText t = javaText(title);
  std::u16string text = t.isNull || t.count == 0 ? std::u16string(u"Java") : std::u16string(t.chars, t.count);
  return int32Of(SendMessageW(g_formWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int32_t nativeForm_setTicker(ObjectHeader* ticker) { return int32Of(send(__LINE__, kMsgSetTicker, 0, wordOf(ticker))); }

int32_t nativeForm_addCommand(ObjectHeader* command, int32_t last) {
  return int32Of(send(__LINE__, kMsgAddCommand, static_cast<WPARAM>(last), wordOf(command)));
}

int32_t nativeForm_removeCommand(ObjectHeader* command, int32_t refresh) {
  return int32Of(send(__LINE__, kMsgRemoveCommand, static_cast<WPARAM>(refresh), wordOf(command)));
}

int32_t nativeForm_removeAllCommands() { return nativeForm_removeCommand(nullptr, 1); }

int32_t nativeForm_clearForm() { return int32Of(send(__LINE__, kMsgClearForm, 0, 0)); }

int32_t nativeForm_setFullScreenMode(int32_t target, int32_t on) {
  return int32Of(send(__LINE__, kMsgSetFullScreenMode, static_cast<WPARAM>(static_cast<uint32_t>(target)), on));
}

// A flush less than 40 ms after the previous one is not sent: the main window's flush timer is
// armed for 40 ms after the previous flush instead, and its system event gives Java the occasion
// to flush again. The clock is the monotonic tick, so setting the clock of the day back cannot
// hold the flushes back; a time before the last flush (only an injected clock can give one)
// counts as a flush that is due.
void nativeForm_flushGraphics(ObjectHeader* image, int32_t x, int32_t y, int32_t w, int32_t h) {
  VORN_ASSERT_AT(g_formWnd != nullptr, kBridgeSource, __LINE__, "g_formWnd");
  const int64_t now = g_clock();
  const int64_t since = now - g_lastFlush;
  if (since >= 0 && since < kFlushIntervalMs) {
    Vorn_scheduleTimer(now, g_lastFlush + kFlushIntervalMs);
    return;
  }
  g_lastFlush = now;
  FlushBlock block{wordOf(image), x, y, w, h};
  send(__LINE__, kMsgFlushGraphics, 0, reinterpret_cast<LPARAM>(&block));
}

void nativeForm_flushFromGraphics(ObjectHeader* graphics, int32_t x, int32_t y, int32_t w, int32_t h) {
  VORN_ASSERT_AT(g_formWnd != nullptr, kBridgeSource, __LINE__, "g_formWnd");
  nativeForm_flushGraphics(graphicsTarget(graphics), x, y, w, h);
}

int32_t nativeForm_listSetSelectCommand(ObjectHeader* command) {
  Word block[2] = {0, wordOf(command)};
  return int32Of(send(__LINE__, kMsgListOp, 0, blockParam(block)));
}

int32_t nativeForm_listSetSelected(int32_t index, int32_t selected) {
  Word block[3] = {1, static_cast<Word>(index), static_cast<Word>(selected)};
  return int32Of(send(__LINE__, kMsgListOp, 0, blockParam(block)));
}

int32_t nativeForm_listUpdateElement(ObjectHeader* string, ObjectHeader* image, int32_t index, int32_t count) {
  Word block[5] = {2, wordOf(string), wordOf(image), static_cast<Word>(index), static_cast<Word>(count)};
  return int32Of(send(__LINE__, kMsgListOp, 0, blockParam(block)));
}

int32_t nativeForm_alertSetString(ObjectHeader* value) {
  return int32Of(send(__LINE__, kMsgAlertPart, kAlertString, wordOf(value)));
}
int32_t nativeForm_alertSetImage(ObjectHeader* value) {
  return int32Of(send(__LINE__, kMsgAlertPart, kAlertImage, wordOf(value)));
}
int32_t nativeForm_alertSetIndicator(ObjectHeader* gauge) {
  return int32Of(send(__LINE__, kMsgAlertPart, kAlertIndicator, wordOf(gauge)));
}
int32_t nativeForm_alertHasScrollBar(int32_t value) {
  return int32Of(send(__LINE__, kMsgAlertPart, kAlertHasScrollBar, value));
}

int32_t nativeForm_textBoxReplaceText(uint32_t peer, int32_t position, int32_t length, ObjectHeader* string) {
  return textOp(__LINE__, kMsgTextBoxOp, peer, 0, static_cast<Word>(position), static_cast<Word>(length),
                wordOf(string));
}
int32_t nativeForm_textBoxSetConstraints(uint32_t peer, int32_t c) {
  return textOp(__LINE__, kMsgTextBoxOp, peer, 1, static_cast<Word>(c));
}
int32_t nativeForm_textBoxOp2(uint32_t peer, int32_t v) { return textOp(__LINE__, kMsgTextBoxOp, peer, 2, static_cast<Word>(v)); }
int32_t nativeForm_textBoxSetMaxSize(uint32_t peer, int32_t size) {
  return textOp(__LINE__, kMsgTextBoxOp, peer, 3, static_cast<Word>(size));
}
int32_t nativeForm_textBoxGetCaretPosition(uint32_t peer) { return caretOf(__LINE__, kMsgTextBoxOp, peer); }
int32_t nativeForm_textFieldReplaceText(uint32_t item, int32_t position, int32_t length, ObjectHeader* string) {
  return textOp(__LINE__, kMsgTextFieldOp, item, 0, static_cast<Word>(position), static_cast<Word>(length),
                wordOf(string));
}
int32_t nativeForm_textFieldSetConstraints(uint32_t item, int32_t c) {
  return textOp(__LINE__, kMsgTextFieldOp, item, 1, static_cast<Word>(c));
}
int32_t nativeForm_textFieldOp2(uint32_t item, int32_t v) {
  return textOp(__LINE__, kMsgTextFieldOp, item, 2, static_cast<Word>(v));
}
int32_t nativeForm_textFieldSetMaxSize(uint32_t item, int32_t size) {
  return textOp(__LINE__, kMsgTextFieldOp, item, 3, static_cast<Word>(size));
}
int32_t nativeForm_textFieldGetCaretPosition(uint32_t item) { return caretOf(__LINE__, kMsgTextFieldOp, item); }

uint32_t nativeForm_createPeer(int32_t kind, LPARAM argument) {
  return static_cast<uint32_t>(send(__LINE__, kMsgCreatePeer, static_cast<WPARAM>(kind), argument));
}
uint32_t nativeForm_createList(ObjectHeader* list, uint32_t word) {
  Word block[2] = {wordOf(list), word};
  return nativeForm_createPeer(kPeerList, blockParam(block));
}
uint32_t nativeForm_createTextBox(ObjectHeader* textBox, uint32_t word) {
  Word block[2] = {wordOf(textBox), word};
  return nativeForm_createPeer(kPeerTextBox, blockParam(block));
}
uint32_t nativeForm_createAlert(ObjectHeader* alert) { return nativeForm_createPeer(kPeerAlert, wordOf(alert)); }
uint32_t nativeForm_createStringItem(ObjectHeader* item) { return nativeForm_createPeer(kPeerStringItem, wordOf(item)); }
uint32_t nativeForm_createTextField(ObjectHeader* item, uint32_t word) {
  Word block[2] = {wordOf(item), word};
  return nativeForm_createPeer(kPeerTextField, blockParam(block));
}
uint32_t nativeForm_createChoiceGroup(ObjectHeader* item, uint32_t word) {
  Word block[2] = {wordOf(item), word};
  return nativeForm_createPeer(kPeerChoiceGroup, blockParam(block));
}
uint32_t nativeForm_createDateField(ObjectHeader* item, uint32_t w1, uint32_t w2, uint32_t w3) {
  Word block[4] = {wordOf(item), w1, w2, w3};
  return nativeForm_createPeer(kPeerDateField, blockParam(block));
}
uint32_t nativeForm_createImageItem(ObjectHeader* item) { return nativeForm_createPeer(kPeerImageItem, wordOf(item)); }
uint32_t nativeForm_createGauge(ObjectHeader* item) { return nativeForm_createPeer(kPeerGauge, wordOf(item)); }
uint32_t nativeForm_createCustomItem(ObjectHeader* item, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  Word block[5] = {wordOf(item), w1, w2, w3, w4};
  return nativeForm_createPeer(kPeerCustomItem, blockParam(block));
}
uint32_t nativeForm_createSpacer(ObjectHeader* item) { return nativeForm_createPeer(kPeerSpacer, wordOf(item)); }

int32_t nativeForm_setItem(uint32_t formPeer, uint32_t item, int32_t index, int32_t count) {
  Word block[3] = {item, static_cast<Word>(index), static_cast<Word>(count)};
  return int32Of(send(__LINE__, kMsgSetItem, formPeer, blockParam(block)));
}
int32_t nativeForm_setFocusItem(uint32_t item) { return int32Of(send(__LINE__, kMsgSetFocusItem, item, 0)); }
int32_t nativeForm_addItemCommand(uint32_t item, ObjectHeader* command) {
  return int32Of(send(__LINE__, kMsgAddItemCommand, item, wordOf(command)));
}
int32_t nativeForm_removeItemCommand(uint32_t item, ObjectHeader* command) {
  return int32Of(send(__LINE__, kMsgRemoveItemCommand, item, wordOf(command)));
}
int32_t nativeForm_setItemDefaultCommand(uint32_t item, ObjectHeader* command) {
  return int32Of(send(__LINE__, kMsgSetItemDefaultCommand, item, wordOf(command)));
}
int32_t nativeForm_setStringItemText(uint32_t item, ObjectHeader* string) {
  return int32Of(send(__LINE__, kMsgSetStringItemText, item, wordOf(string)));
}
int32_t nativeForm_setImageItemImage(uint32_t item, ObjectHeader* image) {
  return int32Of(send(__LINE__, kMsgSetImageItemImage, item, wordOf(image)));
}
int32_t nativeForm_dateFieldSetModeAndDate(uint32_t item, int32_t mode, int32_t dateHigh, int32_t dateLow) {
  Word block[4] = {0, static_cast<Word>(mode), static_cast<Word>(dateHigh), static_cast<Word>(dateLow)};
  return int32Of(send(__LINE__, kMsgSetDateField, item, blockParam(block)));
}
int32_t nativeForm_dateFieldSetDate(uint32_t item, int32_t dateHigh, int32_t dateLow) {
  Word block[4] = {1, 0, static_cast<Word>(dateHigh), static_cast<Word>(dateLow)};
  return int32Of(send(__LINE__, kMsgSetDateField, item, blockParam(block)));
}
int32_t nativeForm_gaugeSetMaxAndValue(uint32_t item, int32_t max, int32_t value) {
  Word block[2] = {static_cast<Word>(max), static_cast<Word>(value)};
  return int32Of(send(__LINE__, kMsgSetGauge, item, blockParam(block)));
}
// The value alone: the maximum word says "keep" (-1 would make the gauge INDEFINITE).
int32_t nativeForm_gaugeSetValue(uint32_t item, int32_t value) {
  return nativeForm_gaugeSetMaxAndValue(item, kGaugeKeepMaximum, value);
}
int32_t nativeForm_customItemRepaint(uint32_t item, ObjectHeader* graphics) {
  Word block[2] = {0, wordOf(graphics)};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemRepaintRegion(uint32_t item, int32_t source, int32_t x, int32_t y, int32_t w, int32_t h) {
  Word block[6] = {1, static_cast<Word>(source), static_cast<Word>(x), static_cast<Word>(y), static_cast<Word>(w),
                   static_cast<Word>(h)};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemOp2(uint32_t item, int32_t a, int32_t b) {
  Word block[3] = {2, static_cast<Word>(a), static_cast<Word>(b)};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemSetSize(uint32_t item, int32_t minW, int32_t minH, int32_t prefW, int32_t prefH) {
  Word block[5] = {3, static_cast<Word>(minW), static_cast<Word>(minH), static_cast<Word>(prefW),
                   static_cast<Word>(prefH)};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemGetWidth(uint32_t item) {
  Word block[1] = {4};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemGetHeight(uint32_t item) {
  Word block[1] = {5};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_customItemGetWindow(uint32_t item) {
  Word block[1] = {6};
  return int32Of(send(__LINE__, kMsgCustomItemOp, item, blockParam(block)));
}
int32_t nativeForm_choiceUpdateElement(uint32_t item, ObjectHeader* string, ObjectHeader* image, int32_t index,
                                       int32_t count) {
  Word block[5] = {2, wordOf(string), wordOf(image), static_cast<Word>(index), static_cast<Word>(count)};
  return int32Of(send(__LINE__, kMsgChoiceOp, item, blockParam(block)));
}
int32_t nativeForm_choiceSetSelected(uint32_t item, int32_t index, int32_t selected) {
  Word block[3] = {1, static_cast<Word>(index), static_cast<Word>(selected)};
  return int32Of(send(__LINE__, kMsgChoiceOp, item, blockParam(block)));
}
int32_t nativeForm_commitItem(uint32_t item) { return int32Of(send(__LINE__, kMsgCommitItem, item, 0)); }
int32_t nativeForm_setSpacerSize(uint32_t item, int32_t w, int32_t h) {
  Word block[2] = {static_cast<Word>(w), static_cast<Word>(h)};
  return int32Of(send(__LINE__, kMsgSetSpacerSize, item, blockParam(block)));
}
int32_t nativeForm_setItemLabel(uint32_t item, ObjectHeader* label) {
  return int32Of(send(__LINE__, kMsgSetItemLabel, item, wordOf(label)));
}

// ---- State readers ----

int32_t nativeForm_getScreenWidth() { return formWindow().screenWidth(); }
int32_t nativeForm_getScreenHeight() { return formWindow().screenHeight(); }
int32_t nativeForm_getDisplayWidth(int32_t) { return formWindow().screenWidth(); }
int32_t nativeForm_getTickerBand() { return formWindow().tickerBand(); }

int32_t nativeForm_getDisplayHeight(int32_t fullScreen) {
  const FormWnd& form = formWindow();
  const int32_t height = form.screenHeight();
  if (fullScreen != 0) return height - form.sipHeight();
  if (jpl_deviceinfo_supportSoftKey() != 0) return height - form.barHeight() - form.barHeight2();
  if (Vorn_getProperty("TCKRunnerMIDP.URL") != nullptr) return height - form.sipHeight() - form.barHeight2();
  return height - form.barHeight() - form.barHeight2();
}

void nativeForm_setClockForTesting(int64_t (*clock)()) { g_clock = clock != nullptr ? clock : monotonicClock; }
void nativeForm_resetFlushForTesting() { g_lastFlush = 0; }

}  // namespace vorn::nativeui

using namespace vorn::nativeui;

extern "C" {

void nativeForm_setScreenSize(int32_t width, int32_t height) { formWindow().setScreenSize(width, height); }

// The window belongs to the UI thread, which destroys it when it handles the close.
void nativeForm_destroy() {
  if (g_formWnd != nullptr) SendMessageW(g_formWnd, WM_CLOSE, 0, 0);
}

void nativeForm_uiThreadMain(HINSTANCE instance, HANDLE ready) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  WTL::CAppModule& module = formModule();
  module.Init(nullptr, instance);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
  InitCommonControlsEx(&controls);
  WTL::CMessageLoop loop;
  module.AddMessageLoop(&loop);

  FormWnd& form = formWindow();
  RECT rect{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0);
  rect.bottom -= Vorn_softKeyBarHeight(GetSystemMetrics(SM_CXSCREEN));
  HWND hwnd = form.CreateEx(nullptr, &rect, WS_VISIBLE, 0);
  if (hwnd != nullptr) {
    g_formWnd = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  SetEvent(ready);
  if (hwnd != nullptr) loop.Run();
  module.RemoveMessageLoop();
  module.Term();
  CoUninitialize();
}

}  // extern "C"
