// The form window "Vorn_NativeUI": the one top-level window through which every MIDP displayable
// reaches the screen. A Canvas is painted straight into its client area from the screen image;
// the widgets of the screens are its children (item manager) and the soft keys its menu bars
// (command manager). It answers the form protocol of the VM thread, and turns keys, the pointer,
// scrolling, activation and the input panel into native-UI events for Java, each followed by the
// wake-up message to the main window.
//
// Everything here runs on the UI thread, except the plain reads of the screen geometry
// (atomic words) by the bridge's state readers.
#pragma once

#include <windows.h>
#include <wince_wtl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "nativeui/command_manager.h"
#include "nativeui/form_protocol.h"
#include "nativeui/item_manager.h"

namespace vorn::nativeui {

class NativeCustomItem;

// The characters that keys without a MIDP code produced, so that their release can name them.
class KeyCharMap {
 public:
  // A key press without MIDP code: its character follows as WM_CHAR.
  void setPending(uint16_t virtualKey) { pending_ = virtualKey; }
  // The first character of the pending key's press is remembered for it.
  void recordChar(uint16_t character);
  // The key's release: every pair of the key goes; the character of the first, or 0 for none.
  uint16_t takeChar(uint16_t virtualKey);
  int32_t pending() const { return pending_; }

 private:
  std::vector<std::pair<uint16_t, uint16_t>> pairs_;
  int32_t pending_ = 0;
};

// The form window's key map: virtual key to MIDP key code, 0 for none.
int32_t formKeyCode(UINT virtualKey);

class FormWnd : public WTL::CFrameWindowImpl<FormWnd>, public WTL::CMessageFilter {
 public:
  DECLARE_FRAME_WND_CLASS(u"Vorn_NativeUI", 128)  // the single-instance name (kInstanceName) too
  static LPCWSTR GetWndCaption() { return u"Vorn NativeUI"; }

  FormWnd();
  ~FormWnd() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  void OnFinalMessage(HWND) override {}

  BEGIN_MSG_MAP_EX(FormWnd)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_DESTROY(OnDestroy)
    MSG_WM_COMMAND(OnCommand)
    MSG_WM_HOTKEY(OnHotKey)
    MSG_WM_ACTIVATE(OnActivate)
    MSG_WM_VSCROLL(OnVScroll)
    MESSAGE_HANDLER_EX(WM_PAINT, OnPaint)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    MSG_WM_LBUTTONUP(OnLButtonUp)
    MSG_WM_MOUSEMOVE(OnMouseMove)
    MSG_WM_SETTINGCHANGE(OnSettingChangeMessage)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_KEYUP(OnKeyUp)
    MSG_WM_CHAR(OnChar)
    MSG_WM_COPYDATA(OnCopyData)
    MSG_WM_TIMER(OnTimer)
    MESSAGE_RANGE_HANDLER_EX(kFirstFormMessage, kLastFormMessage, OnFormMessage)
    MESSAGE_HANDLER_EX(WM_HELP, OnHelp)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(WTL::CFrameWindowImpl<FormWnd>)
  END_MSG_MAP()

  // What the state readers see.
  int32_t screenWidth() const { return screenWidth_.load(); }
  int32_t screenHeight() const { return screenHeight_.load(); }
  int32_t sipHeight() const { return sipHeight_.load(); }
  int32_t barHeight() const { return barHeight_; }
  int32_t barHeight2() const { return barHeight2_; }
  // The rows a shown ticker takes at the top of the form window (0 without one, or while full
  // screen hides it): a Canvas starts below them and has the height left.
  int32_t tickerBand() const { return tickerBand_.load(); }
  void setScreenSize(int32_t width, int32_t height);

  int32_t currentKind() const { return currentKind_; }
  int32_t fullScreen() const { return fullScreen_; }
  bool repeating() const { return repeating_ != 0; }
  CommandManager* commandManager() const { return commandManager_.get(); }
  ItemManager* itemManager() const { return itemManager_.get(); }
  const std::vector<CommandInfo>& screenCommands() const { return screenCommands_; }
  NativeItem* alertIndicator() const { return alertIndicator_; }

  // The input panel was shown or hidden (also on activation after a deactivation with it shown).
  void OnSettingChange();
  // The display turned: the window takes the new screen's place (the whole screen in full-screen
  // mode), the items follow its width and a shown canvas hears of its new size.
  void OnDisplayTurned();

 private:
  int OnCreate(LPCREATESTRUCTW create);
  void OnDestroy();
  void OnCommand(UINT code, int id, HWND control);
  void OnHotKey(int id, UINT modifiers, UINT key);
  void OnActivate(UINT state, BOOL minimized, HWND other);
  void OnVScroll(UINT code, UINT thumb, HWND scrollBar);
  LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam);
  void OnLButtonDown(UINT flags, POINT p);
  void OnLButtonUp(UINT flags, POINT p);
  void OnMouseMove(UINT flags, POINT p);
  void OnSettingChangeMessage(UINT flag, LPCWSTR section);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT character, UINT repeat, UINT flags);
  BOOL OnCopyData(HWND sender, PCOPYDATASTRUCT data);
  void OnTimer(UINT_PTR id);
  LRESULT OnHelp(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnFormMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The form protocol's handlers.
  LRESULT OnListOp(const Word* block);
  LRESULT OnCustomItemOp(NativeCustomItem* custom, const Word* block);
  LRESULT OnAlertPart(int32_t part, LPARAM value);
  LRESULT OnTextOp(NativeItem* editor, Word* block);
  void setAlertText(ObjectHeader* text);
  void setAlertImage(ObjectHeader* image);
  LRESULT OnAddCommand(int32_t last, ObjectHeader* command);
  LRESULT OnRemoveCommand(int32_t refresh, ObjectHeader* command);
  LRESULT OnClearForm();
  LRESULT OnCreatePeer(int32_t kind, LPARAM argument);
  LRESULT OnSetTicker(ObjectHeader* ticker);
  // Keeps where the shown ticker's text stands, for the next show of its Ticker.
  void rememberTicker();
  LRESULT OnSetFullScreenMode(int32_t target, int32_t on);
  // The ticker came, went, or was hidden or shown again: the band is measured anew, and a shown
  // Canvas whose height changed with it hears of its new size.
  void tickerBandChanged();
  LRESULT flushCanvas(const FlushBlock* block);

  bool canvasShown() const { return currentKind_ == kKindCanvas || currentKind_ == kKindGameCanvas; }
  int32_t peer() const { return commandManager_ ? commandManager_->displayablePeer : 0; }
  CommandManager& commands();
  // Wakes the VM thread after an event: a synthetic VK_RETURN to the main window.
  static void wakeVm();
  RECT frameRect() const;
  RECT clientRect() const;
  void applyFullScreenShell();
  bool hasVScroll() const;

  std::unique_ptr<CommandManager> commandManager_;
  std::vector<CommandInfo> screenCommands_;
  std::unique_ptr<ItemManager> itemManager_;
  int32_t currentKind_ = kKindNone;
  NativeItem* ticker_ = nullptr;
  NativeItem* list_ = nullptr;
  NativeItem* textBox_ = nullptr;
  NativeItem* alertImage_ = nullptr;
  NativeItem* alertText_ = nullptr;
  NativeItem* alertIndicator_ = nullptr;
  HWND savedFocus_ = nullptr;
  int32_t fullScreen_ = 0;
  std::atomic<int32_t> screenWidth_{0};
  std::atomic<int32_t> screenHeight_{0};
  int32_t barHeight_ = 26;
  int32_t barHeight2_ = 26;
  std::atomic<int32_t> sipHeight_{0};
  std::atomic<int32_t> tickerBand_{0};
  HDC memoryDC_ = nullptr;
  int32_t repeatKey_ = 0;
  int32_t sipWasVisible_ = 0;
  int32_t repeating_ = 0;
  DWORD lastDragTick_ = 0;
  std::unique_ptr<KeyCharMap> keyChars_;
  RECT tickerRect_{};
  // The native id of the shown ticker's Ticker, and the positions of the last tickers taken off.
  int32_t shownTickerId_ = 0;
  static constexpr size_t kRememberedTickers = 16;
  std::vector<std::pair<int32_t, int32_t>> tickerPositions_;
};

// The form window object of the UI thread.
FormWnd& formWindow();

}  // namespace vorn::nativeui
