// The class templates the native widgets are built from. Every widget class derives from a window
// implementation of the window framework and from NativeItem:
//   SimpleItemImpl<T, TBase, Traits>     the window handle, the item rectangle, and the end of the
//                                        object with its window (OnFinalMessage frees it from the
//                                        low region, where every item lives)
//   CommonItemImpl<T, TBase, Traits>     adds what focusable items share: the command manager
//                                        hears of focus changes, Enter commits the value and runs
//                                        the default command, Up and Down move between items
//   NeverFireItemImpl<T, TBase, Traits>  as CommonItemImpl, for editors whose own map takes the
//                                        characters first
// A widget's message map chains to its template's map, which runs for whatever the widget's own
// entries leave unhandled.
#pragma once

#include <windows.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include "kernel/low_memory.h"
#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "nativeui/native_item.h"

namespace vorn::nativeui {

template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class SimpleItemImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>, public NativeItem {
 public:
  HWND getHwnd() const override { return this->m_hWnd; }
  ItemKind kind() const override { return T::kKind; }
  // The window is gone: so is the item (it was made with lowNew).
  void OnFinalMessage(HWND) override { lowDelete(static_cast<T*>(this)); }
};

template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CommonItemImpl : public SimpleItemImpl<T, TBase, TWinTraits> {
 public:
  // Items that show their focus repaint when it comes and goes.
  static constexpr bool kRepaintOnFocus = true;

  BEGIN_MSG_MAP_EX(CommonItemImpl)
    MSG_WM_SETFOCUS(OnItemSetFocus)
    MSG_WM_KILLFOCUS(OnItemKillFocus)
    MESSAGE_HANDLER_EX(WM_GETDLGCODE, OnItemGetDlgCode)
    MSG_WM_CHAR(OnItemChar)
    MSG_WM_KEYDOWN(OnItemKeyDown)
  END_MSG_MAP()

 private:
  void OnItemSetFocus(HWND) {
    if (g_commandManager != nullptr) g_commandManager->onItemFocus(this);
    if (T::kRepaintOnFocus) ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
    SetMsgHandled(FALSE);
  }
  void OnItemKillFocus(HWND gaining) {
    if (g_commandManager != nullptr) g_commandManager->onItemKillFocus(this, gaining);
    if (T::kRepaintOnFocus) ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
    SetMsgHandled(FALSE);
  }
  LRESULT OnItemGetDlgCode(UINT, WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }
  void OnItemChar(UINT character, UINT, UINT) {
    if (character != 13) {
      SetMsgHandled(FALSE);
      return;
    }
    this->fireStateChanged();
    if (this->defaultCommandId != 0 && g_commandManager != nullptr) {
      g_commandManager->onCommand(this->defaultCommandId);
    }
  }
  void OnItemKeyDown(UINT key, UINT, UINT) {
    if (key != VK_UP && key != VK_DOWN) {
      SetMsgHandled(FALSE);
      return;
    }
    traverseFromItem(this, key);
  }
};

template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class NeverFireItemImpl : public CommonItemImpl<T, TBase, TWinTraits> {
 public:
  using Common = CommonItemImpl<T, TBase, TWinTraits>;
  BEGIN_MSG_MAP_EX(NeverFireItemImpl)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()
};

}  // namespace vorn::nativeui
