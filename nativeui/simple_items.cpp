#include "nativeui/simple_items.h"

#include <algorithm>

namespace vorn::nativeui {

namespace {

constexpr COLORREF kLinkColour = 0x00FF0000;  // blue
constexpr int32_t kEmptyTextSize = 2;

HFONT fontOrSystem(HFONT font) { return font != nullptr ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

void fillWindowColour(HDC dc, const RECT& rect) { FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW)); }

bool isBreakSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Text of the wide scripts (CJK and beyond) may break between any two characters.
bool isWideScript(char16_t c) { return c >= 0x2E80; }

}  // namespace

void sizeWindowToClient(HWND hwnd, int32_t width, int32_t height) {
  RECT window{};
  RECT client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  const int32_t frameW = (window.right - window.left) - (client.right - client.left);
  const int32_t frameH = (window.bottom - window.top) - (client.bottom - client.top);
  POINT origin{window.left, window.top};
  if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &origin);
  MoveWindow(hwnd, origin.x, origin.y, width + frameW, height + frameH, TRUE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- NativeTicker ----

int NativeTicker::OnCreate(LPCREATESTRUCTW) {
  SetMsgHandled(FALSE);  // the static control's own creation follows
  ::GetClientRect(m_hWnd, &client_);
  ::GetWindowRect(m_hWnd, &created_);
  POINT origin{created_.left, created_.top};
  ::ScreenToClient(::GetParent(m_hWnd), &origin);
  OffsetRect(&created_, origin.x - created_.left, origin.y - created_.top);
  created_flag_ = true;
  return 0;
}

void NativeTicker::setText(const char16_t* chars, int32_t count, int32_t position, bool restart) {
  text_.assign(chars != nullptr && count > 0 ? chars : u"", chars != nullptr && count > 0 ? static_cast<size_t>(count) : 0);
  std::replace(text_.begin(), text_.end(), u'\n', u' ');
  offset_ = !restart && position != -1 ? position : client_.right;
  ::SetTimer(m_hWnd, kTickerTimerId, kTickerIntervalMs, nullptr);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeTicker::setHidden(bool hidden) {
  hidden_ = hidden;
  if (hidden) {
    ::MoveWindow(m_hWnd, created_.left, created_.top, created_.right - created_.left, 0, TRUE);
  } else {
    ::MoveWindow(m_hWnd, created_.left, created_.top, created_.right - created_.left,
                 created_.bottom - created_.top, TRUE);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeTicker::setWidth(int32_t width) {
  created_.right = created_.left + std::max(width, 0);
  client_.right = client_.left + std::max(width, 0);
  ::MoveWindow(m_hWnd, created_.left, created_.top, created_.right - created_.left,
               hidden_ ? 0 : created_.bottom - created_.top, TRUE);
}

void NativeTicker::OnTimer(UINT_PTR id) {
  if (id != kTickerTimerId) {
    SetMsgHandled(FALSE);
    return;
  }
  offset_ -= kTickerStepPixels;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeTicker::OnPaint(HDC) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  fillWindowColour(dc, client);
  HGDIOBJ previous = SelectObject(dc, fontOrSystem(itemFont()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const auto* units = reinterpret_cast<LPCWSTR>(text_.c_str());
  const auto count = static_cast<UINT>(text_.size());
  ExtTextOutW(dc, client.left + offset_, client.top, ETO_CLIPPED, &client, units, count, nullptr);
  if (offset_ < 0) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, units, static_cast<int>(count), &extent);
    if (offset_ < -extent.cx) offset_ = client.right - client.left;  // gone on the left: in again from the right
  }
  SelectObject(dc, previous);
  ::EndPaint(m_hWnd, &ps);
}

void NativeTicker::OnDestroy() {
  ::KillTimer(m_hWnd, kTickerTimerId);
  SetMsgHandled(FALSE);
}

// ---- NativeSpacer ----

void NativeSpacer::OnPaint(HDC) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  ::EndPaint(m_hWnd, &ps);
}

// ---- NativeStringItem ----

HFONT makeAppearanceFont(HFONT base, int32_t appearance) {
  if (appearance != kLabel && appearance != kHyperlink) return nullptr;
  LOGFONTW lf{};
  if (GetObjectW(fontOrSystem(base), sizeof lf, &lf) == 0) return nullptr;
  if (appearance == kLabel) lf.lfWeight = FW_BOLD;
  if (appearance == kHyperlink) lf.lfUnderline = TRUE;
  return CreateFontIndirectW(&lf);
}

SIZE layOutItemText(HDC dc, const std::u16string& text, int32_t maxWidth, int32_t appearance, std::u16string* shown) {
  std::u16string& lines = *shown;
  lines = text;
  std::replace(lines.begin(), lines.end(), u'\0', u'?');
  const int32_t frame = appearance == kButton ? 2 * kButtonFrame : 0;
  if (lines.empty()) return SIZE{kEmptyTextSize + frame, kEmptyTextSize + frame};
  const int32_t width = std::max(maxWidth, 1);
  auto measure = [&]() {
    RECT r{0, 0, width, 0};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(lines.c_str()), static_cast<int>(lines.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return r;
  };
  // Words wider than the line are broken where the line is full; every pass breaks one such
  // line, at most one pass per 16 characters.
  size_t lineStart = 0;
  const size_t passes = text.size() / 16;
  for (size_t pass = 0; pass < passes && lineStart < lines.size(); ++pass) {
    const RECT r = measure();
    if (r.right - r.left <= width) break;
    int32_t sum = 0;
    size_t candidate = 0;
    size_t at = lineStart;
    for (; at < lines.size(); ++at) {
      const char16_t c = lines[at];
      if (c == u'\n') {  // a line of its own making: the next starts after it
        lineStart = at + 1;
        sum = 0;
        candidate = 0;
        continue;
      }
      SIZE extent{};
      if (GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(&lines[at]), 1, 0, nullptr, nullptr, &extent)) {
        sum += extent.cx;
      }
      if (sum > width) break;
      if (isBreakSpace(c)) candidate = at + 1;
      if (isWideScript(c)) candidate = at > lineStart ? at : at + 1;
    }
    if (at >= lines.size()) break;  // nothing overflows any more
    const size_t cut = candidate > lineStart ? candidate : std::max(at, lineStart + 1);
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(cut), u'\n');
    lineStart = cut + 1;
  }
  const RECT r = measure();  // the final text, always measured
  return SIZE{(r.right - r.left) + frame, (r.bottom - r.top) + frame};
}

void NativeStringItem::setText(const char16_t* chars, int32_t count) {
  if (chars == nullptr || count <= 0) {
    text_.clear();
  } else {
    text_.assign(chars, static_cast<size_t>(count));
  }
  layoutText();
}

void NativeStringItem::OnSetFont(HFONT font, BOOL redraw) {
  font_ = font;
  layoutText();
  if (redraw) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeStringItem::layoutText() {
  if (m_hWnd == nullptr) return;
  HDC dc = ::GetDC(m_hWnd);
  HFONT own = makeAppearanceFont(font_, appearance_);
  HGDIOBJ previous = SelectObject(dc, own != nullptr ? own : fontOrSystem(font_));
  const SIZE size = layOutItemText(dc, text_, maxWidth_, appearance_, &displayText_);
  SelectObject(dc, previous);
  if (own != nullptr) DeleteObject(own);
  ::ReleaseDC(m_hWnd, dc);
  sizeWindowToClient(m_hWnd, size.cx, size.cy);
}

void NativeStringItem::OnPaint(HDC) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  fillWindowColour(dc, client);
  HFONT own = makeAppearanceFont(font_, appearance_);
  HGDIOBJ previous = SelectObject(dc, own != nullptr ? own : fontOrSystem(font_));
  RECT text = client;
  if (appearance_ == kButton) {
    RECT frame = client;
    DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
    InflateRect(&text, -kButtonFrame, -kButtonFrame);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, appearance_ == kHyperlink ? kLinkColour : GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(displayText_.c_str()), static_cast<int>(displayText_.size()), &text,
            DT_WORDBREAK | DT_NOPREFIX);
  if (::GetFocus() == m_hWnd) DrawFocusRect(dc, &client);
  SelectObject(dc, previous);
  if (own != nullptr) DeleteObject(own);
  ::EndPaint(m_hWnd, &ps);
}

void NativeStringItem::OnLButtonDown(UINT, POINT) {
  if ((::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_TABSTOP) != 0 && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
  // A tap on a hyperlink or button runs its command.
  if (defaultCommandId != 0 && g_commandManager != nullptr) g_commandManager->onCommand(defaultCommandId);
}

// ---- NativeImageItem ----

void NativeImageItem::setImage(HBITMAP bitmap, int32_t width, int32_t height) {
  bitmap_ = bitmap;
  width_ = bitmap != nullptr ? std::max(width, 0) : 0;
  height_ = bitmap != nullptr ? std::max(height, 0) : 0;
  const int32_t frame = appearance_ == kButton ? 2 * kButtonFrame : 0;
  sizeWindowToClient(m_hWnd, width_ + frame, height_ + frame);
}

void NativeImageItem::OnPaint(HDC) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  fillWindowColour(dc, client);
  int32_t x = client.left;
  int32_t y = client.top;
  if (appearance_ == kButton) {
    RECT frame = client;
    DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
    x += kButtonFrame;
    y += kButtonFrame;
  }
  if (bitmap_ != nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap_);
    BitBlt(dc, x, y, width_, height_, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  if (::GetFocus() == m_hWnd) DrawFocusRect(dc, &client);
  ::EndPaint(m_hWnd, &ps);
}

}  // namespace vorn::nativeui
