// The widgets that keep a value of their own: the date field (over the date-time picker) and the
// gauge (over the progress bar, drawing its own label and arrows when interactive and its own
// blinking shapes when indefinite). Both report their value to Java with a native-UI event.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include <cstdint>

#include "nativeui/native_item_impl.h"

namespace vorn::nativeui {

// Milliseconds since 1970-01-01 00:00 UTC and the picker's SYSTEMTIME, through FILETIME, with no
// time-zone shift. False (and nothing written) for a time outside what FILETIME and SYSTEMTIME
// hold (before 1601, or so late that the arithmetic would overflow).
bool millisToSystemTime(int64_t millis, SYSTEMTIME* out);
bool systemTimeToMillis(const SYSTEMTIME& time, int64_t* out);

enum DateMode : int32_t { kDateModeDate = 1, kDateModeTime = 2, kDateModeDateTime = 3 };
// The picker style bit that marks a time-only field.
inline constexpr LONG kDateTimeStyleBit = 0x0008;

using DateFieldTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0>;

class NativeDateField final
    : public CommonItemImpl<NativeDateField, WTL::CDateTimePickerCtrl, DateFieldTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kDateField;
  static constexpr bool kRepaintOnFocus = false;
  using Common = CommonItemImpl<NativeDateField, WTL::CDateTimePickerCtrl, DateFieldTraits>;

  BEGIN_MSG_MAP_EX(NativeDateField)
    MSG_WM_CREATE(OnCreate)
    REFLECTED_NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  // The state a new (or pooled) field starts with; a TIME field always has a value.
  void reset(int32_t mode, int64_t millis, bool hasValue);
  // Changes the mode (DATE, TIME, DATE_TIME) and applies its format.
  void setInputMode(int32_t mode);
  // A date from Java: the field has a value from now on and shows it in its mode's format.
  void setDate(int64_t millis);
  // Sets the picker's format for the state (the placeholder while there is no value) and, once
  // there is a value, reports it.
  void applyFormat();
  // Posts the picker's value (event 14); nothing while the field has no value.
  void fireStateChanged() override;

  int32_t mode() const { return mode_; }
  int64_t millis() const { return millis_; }
  bool hasValue() const { return hasValue_; }
  // The format the picker was last given (for the tests and the screen).
  const char16_t* format() const { return format_; }

 private:
  int OnCreate(LPCREATESTRUCTW create);
  LRESULT OnDateTimeChange(int, LPNMHDR, BOOL&);
  void showDate();
  void applyTimeStyle();

  int32_t mode_ = kDateModeDate;
  int64_t millis_ = 0;
  bool hasValue_ = false;
  const char16_t* format_ = nullptr;
};

// Indefinite gauges: their maximum, and the states their value carries.
inline constexpr int32_t kGaugeIndefinite = -1;
enum GaugeState : int32_t {
  kContinuousIdle = 0,
  kIncrementalIdle = 1,
  kContinuousRunning = 2,
  kIncrementalUpdating = 3,
};
inline constexpr UINT_PTR kGaugeTimerId = 1;
inline constexpr UINT kGaugeBlinkMs = 200;
inline constexpr UINT kGaugeCreatedBlinkMs = 250;
inline constexpr int32_t kGaugeFrames = 8;

using GaugeTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP | PBS_SMOOTH, 0>;

class NativeGauge final : public CommonItemImpl<NativeGauge, WTL::CProgressBarCtrl, GaugeTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kGauge;
  using Common = CommonItemImpl<NativeGauge, WTL::CProgressBarCtrl, GaugeTraits>;

  BEGIN_MSG_MAP_EX(NativeGauge)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_TIMER(OnTimer)
    MESSAGE_HANDLER_EX(WM_GETDLGCODE, OnGetDlgCode)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_SETFONT(OnSetFont)
    MSG_WM_GETFONT(OnGetFont)
    MSG_WM_DESTROY(OnDestroy)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  // The state a new (or pooled) gauge starts with, before its maximum and value are set.
  void reset(bool interactive);
  // The form's width changed (the display turned): a definite gauge takes two thirds of it anew.
  void followWidth() { resize(); }
  // A new maximum (-1 INDEFINITE) resizes the gauge and gives the bar its range.
  void setMaxValue(int32_t maximum);
  // A definite gauge's value, or an indefinite gauge's state.
  void setValue(int32_t value);
  // Posts the value of an interactive gauge (event 15); a non-interactive one posts nothing.
  void fireStateChanged() override;

  bool interactive() const { return interactive_; }
  int32_t maxValue() const { return maximum_; }
  int32_t value() const { return value_; }
  int32_t frame() const { return frame_; }
  bool indefinite() const { return maximum_ == kGaugeIndefinite; }
  // The value a tap at x (client coordinates) of a client area `width` wide stands for; 64-bit,
  // so a maximum in the billions times a few hundred pixels cannot overflow.
  static int32_t tapValue(int32_t x, int32_t width, int32_t maximum);

 private:
  int OnCreate(LPCREATESTRUCTW create);
  BOOL OnEraseBkgnd(HDC dc);
  void OnTimer(UINT_PTR id);
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM lParam);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnLButtonDown(UINT flags, POINT p);
  void OnPaint(HDC);
  void OnSetFont(HFONT font, BOOL) { font_ = font; }
  HFONT OnGetFont() { return font_; }
  void OnDestroy();
  void resize();
  // A value the user chose: fired when it differs from the bar's, then shown.
  void userValue(int32_t value);
  void paintDefiniteOverlay(HDC dc, const RECT& rc) const;
  void paintIndefinite(HDC dc, const RECT& rc) const;

  bool interactive_ = false;
  int32_t maximum_ = 100;
  int32_t value_ = 0;
  int32_t frame_ = 0;
  HFONT font_ = nullptr;
};

}  // namespace vorn::nativeui
