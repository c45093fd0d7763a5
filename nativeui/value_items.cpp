#include "nativeui/value_items.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>

#include "kernel/ref.h"
#include "nativeui/item_manager.h"
#include "nativeui/nativeui_posters.h"

namespace vorn::nativeui {
namespace {

// Milliseconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr int64_t kEpochDifferenceMs = 11'644'473'600'000;
constexpr int64_t kTicksPerMs = 10'000;

constexpr char16_t kPlaceholderFormat[] = u"?'-'?'-'?";
constexpr char16_t kDateFormat[] = u"d'-'M'-'yyyy";
constexpr char16_t kTimeFormat[] = u"H':'mm':'ss";
constexpr char16_t kDateTimeFormat[] = u"d'-'M'-'yyyy' 'H':'mm':'ss";

constexpr int32_t kNoMaximum = INT32_MIN;

int32_t handleOf(const NativeItem* item) { return static_cast<int32_t>(wordFromPointer(item)); }

}  // namespace

bool millisToSystemTime(int64_t millis, SYSTEMTIME* out) {
  int64_t since1601 = 0;
  int64_t ticks = 0;
  if (__builtin_add_overflow(millis, kEpochDifferenceMs, &since1601) || since1601 < 0 ||
      __builtin_mul_overflow(since1601, kTicksPerMs, &ticks)) {
    return false;
  }
  FILETIME ft{};
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&ft, &st)) return false;
  *out = st;
  return true;
}

bool systemTimeToMillis(const SYSTEMTIME& time, int64_t* out) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&time, &ft)) return false;
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (ticks > static_cast<uint64_t>(INT64_MAX)) return false;
  *out = static_cast<int64_t>(ticks) / kTicksPerMs - kEpochDifferenceMs;
  return true;
}

// ---- Date field ----

void NativeDateField::reset(int32_t mode, int64_t millis, bool hasValue) {
  mode_ = mode;
  millis_ = millis;
  hasValue_ = hasValue || mode == kDateModeTime;
  if (m_hWnd != nullptr) {
    applyTimeStyle();
    if (hasValue_) showDate();
    applyFormat();
  }
}

int NativeDateField::OnCreate(LPCREATESTRUCTW) {
  const LRESULT created = DefWindowProc();
  if (created == -1) return -1;
  if (mode_ == kDateModeTime) hasValue_ = true;
  applyTimeStyle();
  if (hasValue_) showDate();
  applyFormat();
  return static_cast<int>(created);
}

void NativeDateField::applyTimeStyle() {
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  const LONG wanted = mode_ == kDateModeTime ? (style | kDateTimeStyleBit) : (style & ~kDateTimeStyleBit);
  if (wanted != style) ::SetWindowLongW(m_hWnd, GWL_STYLE, wanted);
}

void NativeDateField::setInputMode(int32_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  if (mode_ == kDateModeTime && !hasValue_) {
    // A time field always shows a time: the picker's own until Java gives one.
    hasValue_ = true;
  }
  if (m_hWnd != nullptr) applyTimeStyle();
  applyFormat();
}

void NativeDateField::setDate(int64_t millis) {
  millis_ = millis;
  const bool had = hasValue_;
  hasValue_ = true;
  if (m_hWnd == nullptr) return;
  showDate();
  if (!had) applyFormat();
}

void NativeDateField::showDate() {
  SYSTEMTIME st{};
  // A date the picker cannot hold leaves it showing what it had.
  if (millisToSystemTime(millis_, &st)) {
    ::SendMessageW(m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
}

void NativeDateField::applyFormat() {
  if (m_hWnd == nullptr) return;
  const char16_t* format = format_;
  if (!hasValue_ && mode_ != kDateModeTime) {
    format = kPlaceholderFormat;
  } else if (mode_ == kDateModeDate) {
    format = kDateFormat;
  } else if (mode_ == kDateModeTime) {
    format = kTimeFormat;
  } else if (mode_ == kDateModeDateTime) {
    format = kDateTimeFormat;
  }
  if (format != nullptr && format != format_) {
    format_ = format;
    ::SendMessageW(m_hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format));
  }
  if (hasValue_) fireStateChanged();
}

void NativeDateField::fireStateChanged() {
  // Without a value the picker shows question marks; its own time is no value of the field.
  if (!hasValue_ || m_hWnd == nullptr) return;
  SYSTEMTIME st{};
  if (::SendMessageW(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID) return;
  int64_t millis = 0;
  if (!systemTimeToMillis(st, &millis)) return;
  millis_ = millis;
  const auto bits = static_cast<uint64_t>(millis);
  jpl_nativeui_postDateFieldValue(handleOf(this), static_cast<int32_t>(bits >> 32),
                                  static_cast<int32_t>(bits & 0xFFFFFFFFu));
}

LRESULT NativeDateField::OnDateTimeChange(int, LPNMHDR, BOOL&) {
  // The first pick gives the field its value: the mode's format replaces the placeholder and the
  // value goes to Java. Later changes are reported on commit.
  if (!hasValue_) {
    hasValue_ = true;
    applyFormat();
  }
  return 0;
}

// ---- Gauge ----

int32_t NativeGauge::tapValue(int32_t x, int32_t width, int32_t maximum) {
  if (width <= 0 || maximum <= 0) return 0;
  const int64_t v = static_cast<int64_t>(x) * maximum / width;
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, maximum));
}

void NativeGauge::reset(bool interactive) {
  interactive_ = interactive;
  if (m_hWnd != nullptr) ::KillTimer(m_hWnd, kGaugeTimerId);
  // No maximum yet, so the first setMaxValue always sizes the window and sets the bar's range
  // (a pooled window still has its last gauge's).
  maximum_ = kNoMaximum;
  value_ = 0;
  frame_ = 0;
}

int NativeGauge::OnCreate(LPCREATESTRUCTW) {
  const LRESULT created = DefWindowProc();
  if (created == -1) return -1;
  resize();
  if (indefinite() && value_ == kContinuousRunning) ::SetTimer(m_hWnd, kGaugeTimerId, kGaugeCreatedBlinkMs, nullptr);
  return static_cast<int>(created);
}

void NativeGauge::OnDestroy() {
  ::KillTimer(m_hWnd, kGaugeTimerId);
  SetMsgHandled(FALSE);
}

void NativeGauge::setMaxValue(int32_t maximum) {
  if (maximum == maximum_) return;
  const bool wasRunning = indefinite() && value_ == kContinuousRunning;
  maximum_ = maximum;
  if (wasRunning && !indefinite() && m_hWnd != nullptr) ::KillTimer(m_hWnd, kGaugeTimerId);
  resize();
}

void NativeGauge::resize() {
  if (m_hWnd == nullptr) return;
  const int32_t row = itemLineHeight();
  int32_t width = 0;
  int32_t height = 0;
  if (indefinite()) {
    width = height = 2 * row;
  } else {
    RECT client{};
    ::GetClientRect(::GetParent(m_hWnd), &client);
    width = (client.right - client.left) * 2 / 3;
    height = row;
  }
  RECT at{};
  ::GetWindowRect(m_hWnd, &at);
  ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&at), 2);
  ::MoveWindow(m_hWnd, at.left, at.top, width, height, TRUE);
  if (maximum_ >= 0) {
    // The 32-bit range message: the 16-bit one would cut a maximum above 65,535.
    ::SendMessageW(m_hWnd, PBM_SETRANGE32, 0, maximum_);
    ::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(value_), 0);
  }
}

void NativeGauge::setValue(int32_t value) {
  if (!indefinite()) {
    value_ = value;
    if (m_hWnd != nullptr) ::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    return;
  }
  if (value != value_) {
    const int32_t old = value_;
    value_ = value;
    frame_ = 0;
    if (m_hWnd != nullptr) {
      if (value == kContinuousRunning) {
        ::SetTimer(m_hWnd, kGaugeTimerId, kGaugeBlinkMs, nullptr);
      } else if (old == kContinuousRunning) {
        ::KillTimer(m_hWnd, kGaugeTimerId);
      }
    }
  } else if (value == kIncrementalUpdating) {
    frame_ = (frame_ + 1) % kGaugeFrames;
  }
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeGauge::fireStateChanged() {
  if (!interactive_) return;
  jpl_nativeui_postGaugeValue(handleOf(this), value_);
}

BOOL NativeGauge::OnEraseBkgnd(HDC) {
  if (indefinite()) return TRUE;
  SetMsgHandled(FALSE);
  return FALSE;
}

void NativeGauge::OnTimer(UINT_PTR id) {
  if (id != kGaugeTimerId) {
    SetMsgHandled(FALSE);
    return;
  }
  frame_ = (frame_ + 1) % kGaugeFrames;
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT NativeGauge::OnGetDlgCode(UINT, WPARAM, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (interactive_ && !indefinite() && msg != nullptr && msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
    return DLGC_WANTARROWS;
  }
  SetMsgHandled(FALSE);
  return 0;
}

void NativeGauge::userValue(int32_t value) {
  const auto shown = static_cast<int32_t>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0));
  value_ = value;
  if (value != shown) fireStateChanged();
  ::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void NativeGauge::OnKeyDown(UINT key, UINT repeat, UINT) {
  if (!interactive_ || indefinite() || (key != VK_LEFT && key != VK_RIGHT)) {
    SetMsgHandled(FALSE);
    return;
  }
  const int64_t step = std::max<UINT>(repeat, 1);
  if (key == VK_LEFT && value_ > 0) {
    userValue(static_cast<int32_t>(std::max<int64_t>(value_ - step, 0)));
  } else if (key == VK_RIGHT && value_ < maximum_) {
    userValue(static_cast<int32_t>(std::min<int64_t>(value_ + step, maximum_)));
  }
}

void NativeGauge::OnLButtonDown(UINT, POINT p) {
  if ((::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_TABSTOP) != 0 && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
  if (!interactive_ || indefinite()) return;
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  if (!::PtInRect(&rc, p)) return;
  userValue(tapValue(p.x - rc.left, rc.right - rc.left, maximum_));
}

void NativeGauge::OnPaint(HDC) {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  if (!indefinite()) {
    DefWindowProc();  // the bar paints itself
    if (!interactive_ && ::GetFocus() != m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    paintDefiniteOverlay(dc, rc);
    ::ReleaseDC(m_hWnd, dc);
    return;
  }
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  paintIndefinite(dc, rc);
  ::EndPaint(m_hWnd, &ps);
}

void NativeGauge::paintDefiniteOverlay(HDC dc, const RECT& rc) const {
  const bool focused = ::GetFocus() == m_hWnd;
  if (interactive_) {
    LOGFONTW lf{};
    HFONT base = font_ != nullptr ? font_ : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    ::GetObjectW(base, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    HFONT bold = ::CreateFontIndirectW(&lf);
    HGDIOBJ previous = ::SelectObject(dc, bold != nullptr ? bold : base);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", value_, maximum_);
    char16_t label[32] = {};
    for (size_t i = 0; text[i] != '\0'; ++i) label[i] = static_cast<char16_t>(text[i]);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    RECT box = rc;
    ::DrawTextW(dc, reinterpret_cast<LPCWSTR>(label), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    if (bold != nullptr) ::DeleteObject(bold);
    if (focused) {
      HGDIOBJ brush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_WINDOWTEXT));
      HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
      const int32_t mid = (rc.bottom - rc.top) / 2;
      if (value_ > 0) {
        const POINT left[3] = {{rc.left + 3, mid}, {rc.left + 6, mid - 3}, {rc.left + 6, mid + 3}};
        ::Polygon(dc, left, 3);
      }
      if (value_ < maximum_) {
        const POINT right[3] = {{rc.right - 3, mid}, {rc.right - 6, mid - 3}, {rc.right - 6, mid + 3}};
        ::Polygon(dc, right, 3);
      }
      ::SelectObject(dc, pen);
      ::SelectObject(dc, brush);
    }
  }
  if (focused) ::DrawFocusRect(dc, &rc);
}

void NativeGauge::paintIndefinite(HDC dc, const RECT& rc) const {
  ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOW));
  const bool running = value_ == kContinuousRunning || value_ == kIncrementalUpdating;
  if (value_ == kContinuousIdle) {
    HGDIOBJ brush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_3DDKSHADOW));
    ::Ellipse(dc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc, brush);
  } else if (value_ == kIncrementalIdle || (running && frame_ % 2 == 0)) {
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_3DDKSHADOW));
  } else if (running) {
    HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc, brush);
  }
  if (::GetFocus() == m_hWnd) ::DrawFocusRect(dc, &rc);
}

}  // namespace vorn::nativeui
