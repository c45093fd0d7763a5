// The four simple widgets: the ticker (a line of text running across the top of a screen), the
// spacer (an empty area), the string item (also every item label and an Alert's text) and the
// image item (also an Alert's image). They paint themselves; the string and image items size
// their windows to their content and leave placement to the item manager.
#pragma once

#include <windows.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include <cstdint>
#include <string>

#include "nativeui/native_item_impl.h"

namespace vorn::nativeui {

// Appearance modes of string and image items; kLabel is an item's label.
enum Appearance : int32_t { kPlain = 0, kHyperlink = 1, kButton = 2, kLabel = 3 };

// The frame a button's content stands in, on every side.
inline constexpr int32_t kButtonFrame = 3;

// A string item's text as it shows (its NULs as '?'), broken into lines of at most maxWidth in
// the font selected into dc (words wider than a line where the line is full); the size of its
// window's client area: the lines' extent, 2 x 2 for no text, and a button's frame around either.
SIZE layOutItemText(HDC dc, const std::u16string& text, int32_t maxWidth, int32_t appearance, std::u16string* shown);
// The font a string item of this appearance draws in over its window's font: bold for a label,
// underlined for a link; null for the others (they draw in the window's).
HFONT makeAppearanceFont(HFONT base, int32_t appearance);

inline constexpr UINT_PTR kTickerTimerId = 713;
inline constexpr UINT kTickerIntervalMs = 100;
inline constexpr int32_t kTickerStepPixels = 2;

using TickerTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_BORDER, 0>;
using SpacerTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE, 0>;
using ItemTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0>;

class NativeTicker final : public SimpleItemImpl<NativeTicker, WTL::CStatic, TickerTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kTicker;

  BEGIN_MSG_MAP_EX(NativeTicker)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_TIMER(OnTimer)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_DESTROY(OnDestroy)
  END_MSG_MAP()

  // The text, each line break a space; it runs from `position` (-1, or restart: from the right
  // edge). The running position stays here: nothing is written into Java from the timer.
  void setText(const char16_t* chars, int32_t count, int32_t position, bool restart);
  int32_t offset() const { return offset_; }
  const std::u16string& text() const { return text_; }
  // Full screen hides the ticker (height 0) and shows it again at its rectangle.
  void setHidden(bool hidden);
  bool hidden() const { return hidden_; }
  // The form's width changed (the display turned): the band runs across the new one.
  void setWidth(int32_t width);

 private:
  int OnCreate(LPCREATESTRUCTW create);
  void OnTimer(UINT_PTR id);
  void OnPaint(HDC);
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  void OnDestroy();

  std::u16string text_;
  RECT client_{};
  RECT created_{};
  int32_t offset_ = 0;
  bool created_flag_ = false;
  bool hidden_ = false;
};

class NativeSpacer final : public SimpleItemImpl<NativeSpacer, ATL::CWindow, SpacerTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kSpacer;
  DECLARE_WND_CLASS(nullptr)

  BEGIN_MSG_MAP_EX(NativeSpacer)
    MSG_WM_PAINT(OnPaint)
  END_MSG_MAP()

 private:
  void OnPaint(HDC);
};

class NativeStringItem final : public CommonItemImpl<NativeStringItem, ATL::CWindow, ItemTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kStringItem;
  DECLARE_WND_CLASS(nullptr)
  using Common = CommonItemImpl<NativeStringItem, ATL::CWindow, ItemTraits>;

  BEGIN_MSG_MAP_EX(NativeStringItem)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_SETFONT(OnSetFont)
    MSG_WM_GETFONT(OnGetFont)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  void setAppearance(int32_t appearance) { appearance_ = appearance; }
  int32_t appearance() const { return appearance_; }
  void setMaxWidth(int32_t width) { maxWidth_ = width; }
  // The text wrapped anew at another width, the window sized to it.
  void rewrap(int32_t width) {
    maxWidth_ = width;
    layoutText();
  }
  // Replaces the text and sizes the window to it.
  void setText(const char16_t* chars, int32_t count);
  const std::u16string& text() const { return text_; }
  // The text with the line breaks the layout put in.
  const std::u16string& displayText() const { return displayText_; }
  // Breaks the text into lines of at most the maximum width and sizes the window to it.
  void layoutText();

 private:
  void OnPaint(HDC);
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  void OnSetFont(HFONT font, BOOL redraw);
  HFONT OnGetFont() { return font_; }
  void OnLButtonDown(UINT flags, POINT p);

  int32_t appearance_ = kPlain;
  int32_t maxWidth_ = 0;
  std::u16string text_;
  std::u16string displayText_;
  HFONT font_ = nullptr;
};

class NativeImageItem final : public CommonItemImpl<NativeImageItem, WTL::CStatic, ItemTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kImageItem;
  using Common = CommonItemImpl<NativeImageItem, WTL::CStatic, ItemTraits>;

  BEGIN_MSG_MAP_EX(NativeImageItem)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  void setAppearance(int32_t appearance) { appearance_ = appearance; }
  // The image's bitmap (borrowed: the Java Image keeps it) and size; sizes the window to it.
  void setImage(HBITMAP bitmap, int32_t width, int32_t height);

 private:
  void OnPaint(HDC);
  BOOL OnEraseBkgnd(HDC) { return TRUE; }

  int32_t appearance_ = kPlain;
  HBITMAP bitmap_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Moves a window to its content size (client w x h plus its frame) where it stands.
void sizeWindowToClient(HWND hwnd, int32_t width, int32_t height);

}  // namespace vorn::nativeui
