// Shared by the common controls of the stand-in (list view, edit, date and time picker, progress
// bar): where a control keeps its state, its font, and how it tells its parent.
#pragma once

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "winsys_internal.h"

namespace winsys {

// The window procedures of the controls, registered by class name on first use.
LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK editControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK dateTimePickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK progressBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A control's state lives in a C++ object whose address is the first pointer of the extra window
// bytes (a superclass keeps them, so the control's procedure finds it under any class name). It is
// made at the first message and deleted at WM_NCDESTROY; null after that.
template <typename State>
State* controlState(HWND hwnd, UINT msg) {
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, 0));
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete s;
    return nullptr;
  }
  if (s == nullptr) {
    s = new State();
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  }
  return s;
}

inline HBRUSH sysColorBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(index + 1));
}

// Selects the control's font (the stock system font when it has none) into a DC for a scope.
class FontScope {
 public:
  FontScope(HDC hdc, HFONT font)
      : hdc_(hdc), old_(SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT))) {}
  ~FontScope() { SelectObject(hdc_, old_); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC hdc_;
  HGDIOBJ old_;
};

// Answers WM_GETTEXT with a control's text: as much as fits before the terminator, its length.
inline LRESULT answerGetText(const std::u16string& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (out == nullptr || size == 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// WM_SETFONT and WM_GETFONT of a control that keeps its font in `font`.
inline LRESULT fontMessage(HWND hwnd, HFONT& font, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(font);
  font = reinterpret_cast<HFONT>(wParam);
  if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

// Sends a WM_NOTIFY whose record starts with `hdr` to the control's parent after filling the
// header (sender, its id, the code).
inline LRESULT notifyParent(HWND hwnd, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  hdr->code = code;
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return 0;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

}  // namespace winsys
