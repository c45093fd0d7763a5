// The MIDP text editors over the EDIT control: NativeTextBox (the TextBox screen, filling the form
// window) and NativeTextField (a Form item). TextEditorBaseT gives both the MIDP input
// constraints: the character filters of NUMERIC, DECIMAL and PHONENUMBER with the minus rule, a
// PASSWORD mode that keeps the real text apart and shows one '*' per character, UNEDITABLE, the
// maximum size, and the input panel while the editor has the focus. Every change of the text is
// pushed to Java at once (the TextBox and TextField text events).
//
// Java text breaks lines with "\n", the control with "\r\n": positions, lengths and the maximum
// size from Java count Java characters and are mapped onto the control's text, and text goes each
// way converted.
#pragma once

#include <windows.h>
#include <aygshell.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>

#include "kernel/ref.h"
#include "nativeui/native_item_impl.h"

namespace vorn::nativeui {

// MIDP constraints: the mode in the low 16 bits and the modifier bits used here.
enum TextConstraint : int32_t {
  kTextAny = 0,
  kTextEmailAddr = 1,
  kTextNumeric = 2,
  kTextPhoneNumber = 3,
  kTextUrl = 4,
  kTextDecimal = 5,
  kTextModeMask = 0xFFFF,
  kTextPassword = 0x10000,
  kTextUneditable = 0x20000,
};

// Java text ("\n") to control text ("\r\n"), and back (each "\r\n" one "\n").
std::u16string controlTextOf(const char16_t* chars, int32_t count);
std::u16string javaTextOf(const std::u16string& control);
// A position in Java characters as a position in the control text (clamped to its end), and a
// control position as Java characters (a position inside a "\r\n" counts as before it).
int32_t controlPositionOf(const std::u16string& control, int64_t javaPosition);
int32_t javaPositionOf(const std::u16string& control, int32_t controlPosition);
// Whether a whole text is valid in a mode: NUMERIC an optional leading '-' and digits, DECIMAL
// also at most one '.', PHONENUMBER digits and "+-()#*"; every text in the other modes.
bool textFitsMode(int32_t mode, const std::u16string& text);
// Line breaks are allowed in the modes without a filter and without PASSWORD.
inline bool isMultilineAllowed(int32_t constraints) {
  const int32_t mode = constraints & kTextModeMask;
  return mode != kTextNumeric && mode != kTextPhoneNumber && mode != kTextDecimal &&
         (constraints & kTextPassword) == 0;
}

// What the editors share, whatever their class: the form window's text operations use it.
class TextEditor {
 public:
  virtual ~TextEditor() = default;
  // The initial text (null: empty): with PASSWORD the mask, else the text; the caret at the end.
  virtual void setText(const char16_t* chars, int32_t count) = 0;
  // Replaces `length` Java characters from `position` (both clamped to the text) by the text.
  virtual void replaceText(int64_t position, int64_t length, const char16_t* chars, int32_t count) = 0;
  virtual void setConstraints(int32_t constraints) = 0;
  // The maximum size in Java characters (below 1: no limit of ours).
  virtual void setMaxSize(int32_t size) = 0;
  // The caret (the selection start) in Java characters.
  virtual int32_t caretPosition() const = 0;
  // The text as Java sees it.
  virtual std::u16string text() const = 0;
  // Pushes the text to Java; 1.
  virtual int32_t commit() = 0;
  virtual int32_t constraints() const = 0;
  // The text of the last commit, for tests and logs.
  const std::u16string& lastCommitted() const { return lastCommitted_; }

 protected:
  std::u16string lastCommitted_;
};

template <class T>
class TextEditorBaseT : public TextEditor {
 public:
  void setText(const char16_t* chars, int32_t count) override {
    if (chars == nullptr || count < 0) count = 0;
    if (isPassword()) {
      realText_.assign(chars == nullptr ? u"" : chars, static_cast<size_t>(count));
      showMasked(static_cast<int32_t>(realText_.size()));
      return;
    }
    const std::u16string shown = controlTextOf(chars, count);
    ::SetWindowTextW(hwnd(), shown.c_str());
    selectAndScroll(static_cast<int32_t>(shown.size()), static_cast<int32_t>(shown.size()));
  }

  void replaceText(int64_t position, int64_t length, const char16_t* chars, int32_t count) override {
    if (chars == nullptr || count < 0) count = 0;
    const std::u16string java = text();
    const int64_t size = static_cast<int64_t>(java.size());
    const int64_t start = std::clamp<int64_t>(position, 0, size);
    const int64_t end = std::clamp<int64_t>(start + std::clamp<int64_t>(length, 0, size), start, size);
    if (isPassword()) {
      realText_.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
      realText_.insert(static_cast<size_t>(start), chars == nullptr ? u"" : chars, static_cast<size_t>(count));
      showMasked(static_cast<int32_t>(start + count));
      return;
    }
    const std::u16string control = controlText();
    selectAndScroll(controlPositionOf(control, start), controlPositionOf(control, end));
    const std::u16string inserted = controlTextOf(chars, count);
    ::SendMessageW(hwnd(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(inserted.c_str()));
  }

  void setConstraints(int32_t next) override {
    if (((next ^ constraints_) & kTextPassword) != 0) {
      const Selection s = selection();
      if ((next & kTextPassword) != 0) {
        realText_ = javaTextOf(controlText());
        constraints_ = next;
        showMasked(s.end);
        selectAndScroll(s.start, s.end);
      } else {
        const std::u16string shown = controlTextOf(realText_.data(), static_cast<int32_t>(realText_.size()));
        realText_.clear();
        displayText_.clear();
        constraints_ = next;
        ::SetWindowTextW(hwnd(), shown.c_str());
        selectAndScroll(controlPositionOf(shown, s.start), controlPositionOf(shown, s.end));
      }
    }
    constraints_ = next;
    LONG style = ::GetWindowLongW(hwnd(), GWL_STYLE);
    const int32_t mode = next & kTextModeMask;
    if (mode == kTextNumeric || mode == kTextPhoneNumber || mode == kTextDecimal) {
      style = mode == kTextNumeric ? (style | ES_NUMBER) : (style & ~ES_NUMBER);
      if (!textFitsMode(mode, text())) {
        realText_.clear();
        displayText_.clear();
        ::SetWindowTextW(hwnd(), u"");
      }
    } else if (mode == kTextAny || mode == kTextEmailAddr || mode == kTextUrl) {
      style &= ~ES_NUMBER;
    }
    style = (next & kTextPassword) != 0 ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD);
    ::SetWindowLongW(hwnd(), GWL_STYLE, style);
    ::SendMessageW(hwnd(), EM_SETREADONLY, (next & kTextUneditable) != 0 ? TRUE : FALSE, 0);
  }

  void setMaxSize(int32_t size) override { maxSize_ = size; }
  int32_t maxSize() const { return maxSize_; }

  int32_t caretPosition() const override {
    DWORD start = 0;
    ::SendMessageW(hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return isPassword() ? static_cast<int32_t>(start) : javaPositionOf(controlText(), static_cast<int32_t>(start));
  }

  std::u16string text() const override { return isPassword() ? realText_ : javaTextOf(controlText()); }
  int32_t constraints() const override { return constraints_; }
  const std::u16string& displayText() const { return displayText_; }

  int32_t commit() override {
    lastCommitted_ = text();
    T::postText(static_cast<int32_t>(wordFromPointer(static_cast<const NativeItem*>(static_cast<const T*>(this)))),
                lastCommitted_.data(), static_cast<int32_t>(lastCommitted_.size()));
    T::wakeVm();
    return 1;
  }

 protected:
  enum class CharAction { kSwallow, kConsume, kToControl };

  // A typed character: swallowed (no commit), consumed by the editor, or for the control; the
  // caller commits after the last two.
  CharAction onEditorChar(char16_t c) {
    const bool lineBreak = c == u'\r' || c == u'\n' || c == u'\t';
    if (lineBreak && !isMultilineAllowed(constraints_)) return CharAction::kSwallow;
    if ((constraints_ & kTextUneditable) != 0) return CharAction::kToControl;  // the control refuses
    const int32_t mode = constraints_ & kTextModeMask;
    const Selection s = selection();
    if (mode == kTextNumeric || mode == kTextDecimal || mode == kTextPhoneNumber) {
      if ((mode == kTextNumeric || mode == kTextDecimal) && c == u'-') {
        applyMinusRule();
        return CharAction::kConsume;
      }
      std::u16string rest = text();
      rest.erase(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
      if (!isCharAllowed(c, rest, s.start)) {
        ::MessageBeep(0xFFFFFFFF);
        return CharAction::kConsume;
      }
    }
    if (isPassword()) {
      typePassword(c, s);
      return CharAction::kConsume;
    }
    if (!isControlChar(c) || c == u'\r') {
      // The limit counts Java characters: a line break is one, however the control keeps it.
      const int64_t kept = static_cast<int64_t>(text().size()) - (s.end - s.start);
      if (maxSize_ > 0 && kept >= maxSize_) {
        ::MessageBeep(0xFFFFFFFF);
        return CharAction::kConsume;
      }
    }
    return CharAction::kToControl;
  }

  // A key-down: true when the editor consumed it (the control does not see it).
  bool onEditorKeyDown(UINT key, bool* changed) {
    *changed = false;
    if (!isMultilineAllowed(constraints_) && (key == VK_CONTROL || key == VK_RETURN || key == VK_TAB)) return true;
    if ((constraints_ & kTextUneditable) != 0) return false;
    const int32_t mode = constraints_ & kTextModeMask;
    if (key == VK_BACK && (mode == kTextNumeric || mode == kTextDecimal)) {
      const std::u16string current = text();
      if (selection().start == 2 && current.size() == 2 && current[0] == u'-') {
        realText_.clear();
        ::SetWindowTextW(hwnd(), u"");
        if (isPassword()) showMasked(0);
        *changed = true;
      }
      return true;  // the Backspace character deletes
    }
    if (key == VK_DELETE && isPassword()) {
      const Selection s = selection();
      if (s.start < static_cast<int32_t>(realText_.size())) {
        realText_.erase(static_cast<size_t>(s.start), static_cast<size_t>(std::max(s.end - s.start, 1)));
        showMasked(s.start);
        *changed = true;
      }
      return true;
    }
    if (key == VK_DELETE) {
      // The control deletes on the key-down; Java hears of it as of a typed character.
      const std::u16string before = controlText();
      static_cast<T*>(this)->DefWindowProc();
      *changed = controlText() != before;
      return true;
    }
    return false;
  }

  // The message handlers of both editors' maps. A character is committed whenever it was not
  // swallowed; a key-down that the editor consumed, when it changed the text; other keys go on
  // (the TextField's to the item traversal, the rest to the control).
  void OnEditorChar(UINT c, UINT, UINT) {
    const CharAction action = onEditorChar(static_cast<char16_t>(c));
    if (action == CharAction::kSwallow) return;
    if (action == CharAction::kToControl) static_cast<T*>(this)->DefWindowProc();
    commit();
  }
  void OnEditorKeyDown(UINT key, UINT, UINT) {
    bool changed = false;
    if (!onEditorKeyDown(key, &changed)) {
      static_cast<T*>(this)->SetMsgHandled(FALSE);
      return;
    }
    if (changed) commit();
  }
  // The input panel is shown while an editor has the focus.
  void OnEditorSetFocus(HWND) {
    SIPINFO info{};
    info.cbSize = sizeof info;
    if (!::SipGetInfo(&info) || (info.fdwFlags & SIPF_ON) == 0) ::SipShowIM(SIPF_ON);
    static_cast<T*>(this)->SetMsgHandled(FALSE);
  }
  void OnEditorKillFocus(HWND) {
    SIPINFO info{};
    info.cbSize = sizeof info;
    if (::SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) != 0) ::SipShowIM(SIPF_OFF);
    static_cast<T*>(this)->SetMsgHandled(FALSE);
  }

 private:
  struct Selection {
    int32_t start, end;  // in Java characters
  };

  HWND hwnd() const { return static_cast<const T*>(this)->m_hWnd; }
  bool isPassword() const { return (constraints_ & kTextPassword) != 0; }
  static bool isControlChar(char16_t c) { return std::iswcntrl(static_cast<wint_t>(c)) != 0; }

  std::u16string controlText() const {
    const int length = ::GetWindowTextLengthW(hwnd());
    std::u16string s(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int got = ::GetWindowTextW(hwnd(), s.data(), length + 1);
    s.resize(static_cast<size_t>(std::clamp(got, 0, length)));
    return s;
  }

  Selection selection() const {
    DWORD start = 0, end = 0;
    ::SendMessageW(hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (isPassword()) {
      const auto size = static_cast<DWORD>(realText_.size());
      return {static_cast<int32_t>(std::min(start, size)), static_cast<int32_t>(std::min(end, size))};
    }
    const std::u16string control = controlText();
    return {javaPositionOf(control, static_cast<int32_t>(start)), javaPositionOf(control, static_cast<int32_t>(end))};
  }

  // Control positions (the same as Java ones in PASSWORD mode).
  void selectAndScroll(int32_t start, int32_t end) {
    ::SendMessageW(hwnd(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    ::SendMessageW(hwnd(), EM_SCROLLCARET, 0, 0);
  }

  // The character filter of NUMERIC, DECIMAL and PHONENUMBER at a position of the text without
  // the selection ('-' is the minus rule's).
  bool isCharAllowed(char16_t c, const std::u16string& text, int32_t position) const {
    if (isControlChar(c)) return true;
    const bool digit = c >= u'0' && c <= u'9';
    const bool leadingMinus = !text.empty() && text[0] == u'-';
    switch (constraints_ & kTextModeMask) {
      case kTextNumeric:
        return digit && !(position == 0 && leadingMinus);
      case kTextPhoneNumber:
        return digit || std::u16string_view(u"+-()#*").find(c) != std::u16string_view::npos;
      case kTextDecimal:
        if (digit) return !(position == 0 && leadingMinus);
        if (c == u'.') return text.find(u'.') == std::u16string::npos && !(position == 0 && leadingMinus);
        return false;
      default:
        return true;
    }
  }

  // A typed '-': the text (not empty, no '-' yet) gets it in front; an empty text stays empty.
  void applyMinusRule() {
    if (isPassword()) {
      if (!realText_.empty() && realText_[0] != u'-') {
        realText_.insert(realText_.begin(), u'-');
        showMasked(static_cast<int32_t>(realText_.size()));
      }
      return;
    }
    std::u16string control = controlText();
    if (control.empty() || control[0] == u'-') return;
    control.insert(control.begin(), u'-');
    ::SetWindowTextW(hwnd(), control.c_str());
    selectAndScroll(static_cast<int32_t>(control.size()), static_cast<int32_t>(control.size()));
  }

  // A character typed in PASSWORD mode goes to the real text; the control only shows the mask.
  void typePassword(char16_t c, const Selection& s) {
    if (c == u'\r' || c == u'\n') return;
    const auto start = static_cast<size_t>(s.start);
    if (c == u'\b') {
      if (s.end > s.start) {
        realText_.erase(start, static_cast<size_t>(s.end - s.start));
        showMasked(s.start);
      } else if (s.start > 0) {
        realText_.erase(start - 1, 1);
        showMasked(s.start - 1);
      }
      return;
    }
    if (isControlChar(c)) return;
    if (s.end > s.start) {
      realText_.erase(start, static_cast<size_t>(s.end - s.start));
    } else if (maxSize_ > 0 && static_cast<int64_t>(realText_.size()) >= maxSize_) {
      ::MessageBeep(0xFFFFFFFF);
      return;
    }
    realText_.insert(start, 1, c);
    showMasked(s.start + 1);
  }

  // The mask: one '*' per character of the real text, the caret at `caret` (at most the end).
  void showMasked(int32_t caret) {
    displayText_.assign(realText_.size(), u'*');
    ::SetWindowTextW(hwnd(), displayText_.c_str());
    const int32_t at = std::clamp(caret, 0, static_cast<int32_t>(displayText_.size()));
    selectAndScroll(at, at);
  }

  int32_t constraints_ = 0;
  std::u16string realText_;     // the text as Java sees it, PASSWORD mode only
  std::u16string displayText_;  // the '*' row shown in PASSWORD mode
  int32_t maxSize_ = 0;
};

using TextBoxTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0>;
using TextFieldTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                                            ES_AUTOHSCROLL | ES_WANTRETURN,
                                        0>;

// The TextBox screen's editor: it fills the form window and leaves every other key to the control.
class NativeTextBox final : public SimpleItemImpl<NativeTextBox, WTL::CEdit, TextBoxTraits>,
                            public TextEditorBaseT<NativeTextBox> {
 public:
  static constexpr ItemKind kKind = ItemKind::kTextBox;
  DECLARE_WND_SUPERCLASS(u"VORN_TEXTBOX", WC_EDITW)

  BEGIN_MSG_MAP_EX(NativeTextBox)
    MSG_WM_CHAR(OnEditorChar)
    MSG_WM_KEYDOWN(OnEditorKeyDown)
    MSG_WM_SETFOCUS(OnEditorSetFocus)
    MSG_WM_KILLFOCUS(OnEditorKillFocus)
  END_MSG_MAP()

  void fireStateChanged() override { commit(); }
  static int32_t postText(int32_t peer, const char16_t* chars, int32_t count);
  static void wakeVm();
};

// A TextField of a Form. Its own map takes every character first, so Enter never runs the default
// command; Up and Down go on to the item traversal.
class NativeTextField final : public NeverFireItemImpl<NativeTextField, WTL::CEdit, TextFieldTraits>,
                              public TextEditorBaseT<NativeTextField> {
 public:
  static constexpr ItemKind kKind = ItemKind::kTextField;
  static constexpr bool kRepaintOnFocus = false;
  DECLARE_WND_SUPERCLASS(u"VORN_TEXTFIELD", WC_EDITW)
  using Base = NeverFireItemImpl<NativeTextField, WTL::CEdit, TextFieldTraits>;

  BEGIN_MSG_MAP_EX(NativeTextField)
    MSG_WM_CHAR(OnEditorChar)
    MSG_WM_KEYDOWN(OnEditorKeyDown)
    MSG_WM_SETFOCUS(OnEditorSetFocus)
    MSG_WM_KILLFOCUS(OnEditorKillFocus)
    CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  void fireStateChanged() override { commit(); }
  static int32_t postText(int32_t peer, const char16_t* chars, int32_t count);
  static void wakeVm();
};

// The editor behind a live item, or null when it is no TextBox or TextField.
TextEditor* textEditorOf(NativeItem* item);

}  // namespace vorn::nativeui
