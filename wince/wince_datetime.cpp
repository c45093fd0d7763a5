// The date and time picker: a SYSTEMTIME shown through a format of fields and literals, edited
// field by field with keys, and a drop-down calendar that a test answers.
#include "controls_internal.h"
#include "wince_ui_testing.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace winsys {
namespace {

constexpr int kMargin = 2;
constexpr int kMinYear = 1601;  // the first year a FILETIME holds
constexpr int kMaxYear = 9999;
constexpr DWORD kTimeFormatBit = 0x0008;  // DTS_TIMEFORMAT without the up-down bit

const char16_t* const kDayNames[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonthNames[] = {u"January", u"February", u"March", u"April",
                                       u"May", u"June", u"July", u"August",
                                       u"September", u"October", u"November", u"December"};

std::mutex g_pickLock;
std::optional<SYSTEMTIME>& g_pick = *new std::optional<SYSTEMTIME>;

enum class Kind { Literal, Day, Weekday, Month, Year, Hour12, Hour24, Minute, Second, AmPm };

struct Token {
  Kind kind;
  int count;  // letters in the format
  std::u16string literal;
  bool editable() const { return kind != Kind::Literal && kind != Kind::Weekday; }
};

struct Picker {
  SYSTEMTIME time{};
  bool none = false;  // DTS_SHOWNONE with no date chosen
  std::u16string format;
  std::vector<Token> tokens;
  int field = 0;  // index among the editable tokens
  int typed = 0;  // digits typed into the current field so far, and their count
  int typedDigits = 0;
  HFONT font = nullptr;
  bool made = false;
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Formats of the picker's styles when none is set, as the default locale writes them.
std::u16string defaultFormat(DWORD style) {
  if (style & kTimeFormatBit) return u"h:mm:ss tt";
  if (style & DTS_LONGDATEFORMAT) return u"dddd, MMMM dd, yyyy";
  return u"M/d/yyyy";
}

std::vector<Token> parseFormat(const std::u16string& f) {
  std::vector<Token> out;
  auto literal = [&out](char16_t c) {
    if (out.empty() || out.back().kind != Kind::Literal) out.push_back({Kind::Literal, 0, {}});
    out.back().literal.push_back(c);
  };
  for (size_t i = 0; i < f.size();) {
    char16_t c = f[i];
    if (c == u'\'') {
      // Quoted text; '' stands for a quote, inside quotes and outside them.
      if (i + 1 < f.size() && f[i + 1] == u'\'') {
        literal(u'\'');
        i += 2;
        continue;
      }
      ++i;
      while (i < f.size()) {
        if (f[i] == u'\'') {
          if (i + 1 < f.size() && f[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(f[i++]);
      }
      continue;
    }
    int maxRun;
    switch (c) {
      case u'd': case u'M': case u'y': maxRun = 4; break;
      case u'h': case u'H': case u'm': case u's': case u't': maxRun = 2; break;
      default: maxRun = 0; break;
    }
    if (maxRun == 0) {
      literal(c);
      ++i;
      continue;
    }
    int n = 0;
    while (i < f.size() && f[i] == c && n < maxRun) {
      ++n;
      ++i;
    }
    Kind k;
    switch (c) {
      case u'd': k = n >= 3 ? Kind::Weekday : Kind::Day; break;
      case u'M': k = Kind::Month; break;
      case u'y': k = Kind::Year; break;
      case u'h': k = Kind::Hour12; break;
      case u'H': k = Kind::Hour24; break;
      case u'm': k = Kind::Minute; break;
      case u's': k = Kind::Second; break;
      default: k = Kind::AmPm; break;
    }
    out.push_back({k, n, {}});
  }
  return out;
}

std::u16string number(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%0*d", width, v);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

std::u16string tokenText(const Token& t, const SYSTEMTIME& st) {
  switch (t.kind) {
    case Kind::Literal: return t.literal;
    case Kind::Day: return number(st.wDay, t.count);
    case Kind::Weekday: {
      std::u16string name = kDayNames[st.wDayOfWeek % 7];
      return t.count == 3 ? name.substr(0, 3) : name;
    }
    case Kind::Month: {
      if (t.count <= 2) return number(st.wMonth, t.count);
      std::u16string name = kMonthNames[(st.wMonth + 11) % 12];
      return t.count == 3 ? name.substr(0, 3) : name;
    }
    case Kind::Year:
      if (t.count == 1) return number(st.wYear % 10, 1);
      if (t.count == 2) return number(st.wYear % 100, 2);
      return number(st.wYear, 4);
    case Kind::Hour12: return number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, t.count);
    case Kind::Hour24: return number(st.wHour, t.count);
    case Kind::Minute: return number(st.wMinute, t.count);
    case Kind::Second: return number(st.wSecond, t.count);
    case Kind::AmPm: {
      std::u16string s = st.wHour < 12 ? u"AM" : u"PM";
      return t.count == 1 ? s.substr(0, 1) : s;
    }
  }
  return {};
}

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month + 11) % 12];
}

// A valid time of the picker's range, its day of the week filled in; false otherwise.
bool normalise(SYSTEMTIME* st) {
  if (st->wYear < kMinYear || st->wYear > kMaxYear || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > daysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return false;
  FILETIME ft;
  SYSTEMTIME back;
  if (!SystemTimeToFileTime(st, &ft) || !FileTimeToSystemTime(&ft, &back)) return false;
  st->wDayOfWeek = back.wDayOfWeek;
  return true;
}

std::vector<int> editableTokens(const Picker& p) {
  std::vector<int> out;
  for (size_t i = 0; i < p.tokens.size(); ++i)
    if (p.tokens[i].editable()) out.push_back(static_cast<int>(i));
  return out;
}

void setFormat(HWND hwnd, Picker& p, const std::u16string& format) {
  p.format = format;
  p.tokens = parseFormat(format);
  p.field = std::clamp(p.field, 0, std::max(0, static_cast<int>(editableTokens(p).size()) - 1));
  p.typed = p.typedDigits = 0;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void notifyChange(HWND hwnd, const Picker& p) {
  NMDATETIMECHANGE nm{};
  nm.dwFlags = p.none ? GDT_NONE : GDT_VALID;
  nm.st = p.time;
  notifyParent(hwnd, DTN_DATETIMECHANGE, &nm.nmhdr);
}

// A change the user made: kept when valid, redrawn and reported.
void userChange(HWND hwnd, Picker& p, SYSTEMTIME st) {
  st.wDay = static_cast<WORD>(std::min<int>(st.wDay, daysInMonth(st.wYear, st.wMonth)));
  if (!normalise(&st)) return;
  p.time = st;
  p.none = false;
  InvalidateRect(hwnd, nullptr, TRUE);
  notifyChange(hwnd, p);
}

int wrapInto(int v, int lo, int hi) {
  int span = hi - lo + 1;
  return lo + ((v - lo) % span + span) % span;
}

void step(HWND hwnd, Picker& p, int delta) {
  std::vector<int> fields = editableTokens(p);
  if (fields.empty()) return;
  const Token& t = p.tokens[static_cast<size_t>(fields[static_cast<size_t>(p.field)])];
  SYSTEMTIME st = p.time;
  switch (t.kind) {
    case Kind::Day: st.wDay = static_cast<WORD>(wrapInto(st.wDay + delta, 1, daysInMonth(st.wYear, st.wMonth))); break;
    case Kind::Month: st.wMonth = static_cast<WORD>(wrapInto(st.wMonth + delta, 1, 12)); break;
    case Kind::Year: st.wYear = static_cast<WORD>(wrapInto(st.wYear + delta, kMinYear, kMaxYear)); break;
    case Kind::Hour12:
    case Kind::Hour24: st.wHour = static_cast<WORD>(wrapInto(st.wHour + delta, 0, 23)); break;
    case Kind::Minute: st.wMinute = static_cast<WORD>(wrapInto(st.wMinute + delta, 0, 59)); break;
    case Kind::Second: st.wSecond = static_cast<WORD>(wrapInto(st.wSecond + delta, 0, 59)); break;
    case Kind::AmPm: st.wHour = static_cast<WORD>((st.wHour + 12) % 24); break;
    default: return;
  }
  p.typed = p.typedDigits = 0;
  userChange(hwnd, p, st);
}

// A digit typed into the current field: the digits typed so far make the value once it is valid;
// after as many digits as the field holds the next digit starts again.
void typeDigit(HWND hwnd, Picker& p, int digit) {
  std::vector<int> fields = editableTokens(p);
  if (fields.empty()) return;
  const Token& t = p.tokens[static_cast<size_t>(fields[static_cast<size_t>(p.field)])];
  int width = t.kind == Kind::Year && t.count > 2 ? 4 : 2;
  if (t.kind == Kind::AmPm) return;
  if (p.typedDigits >= width) p.typed = p.typedDigits = 0;
  p.typed = p.typed * 10 + digit;
  ++p.typedDigits;
  int v = p.typed;
  SYSTEMTIME st = p.time;
  bool ok = true;
  switch (t.kind) {
    case Kind::Day: ok = v >= 1 && v <= daysInMonth(st.wYear, st.wMonth); st.wDay = static_cast<WORD>(v); break;
    case Kind::Month: ok = v >= 1 && v <= 12; st.wMonth = static_cast<WORD>(v); break;
    case Kind::Year:
      if (width == 2) v += v < 30 ? 2000 : 1900;  // the two-digit year window 1930..2029
      ok = p.typedDigits == width && v >= kMinYear && v <= kMaxYear;
      st.wYear = static_cast<WORD>(v);
      break;
    case Kind::Hour12: {
      ok = v >= 1 && v <= 12;
      int pm = st.wHour >= 12 ? 12 : 0;
      st.wHour = static_cast<WORD>(v % 12 + pm);
      break;
    }
    case Kind::Hour24: ok = v <= 23; st.wHour = static_cast<WORD>(v); break;
    case Kind::Minute: ok = v <= 59; st.wMinute = static_cast<WORD>(v); break;
    case Kind::Second: ok = v <= 59; st.wSecond = static_cast<WORD>(v); break;
    default: ok = false; break;
  }
  if (ok) userChange(hwnd, p, st);
}

void typeAmPm(HWND hwnd, Picker& p, WCHAR c) {
  std::vector<int> fields = editableTokens(p);
  if (fields.empty() || p.tokens[static_cast<size_t>(fields[static_cast<size_t>(p.field)])].kind != Kind::AmPm) return;
  bool pm = c == u'p' || c == u'P';
  if (!pm && c != u'a' && c != u'A') return;
  if ((p.time.wHour >= 12) == pm) return;
  SYSTEMTIME st = p.time;
  st.wHour = static_cast<WORD>((st.wHour + 12) % 24);
  userChange(hwnd, p, st);
}

// The drop-down calendar chooses a date (the test's, else the one shown) and closes; the time of
// day stays.
void dropDown(HWND hwnd, Picker& p) {
  NMHDR hdr{};
  notifyParent(hwnd, DTN_DROPDOWN, &hdr);
  SYSTEMTIME st = p.time;
  {
    std::lock_guard<std::mutex> lk(g_pickLock);
    if (g_pick) {
      st.wYear = g_pick->wYear;
      st.wMonth = g_pick->wMonth;
      st.wDay = g_pick->wDay;
    }
  }
  if (normalise(&st)) {
    p.time = st;
    p.none = false;
    InvalidateRect(hwnd, nullptr, TRUE);
    notifyChange(hwnd, p);
  }
  NMHDR closed{};
  notifyParent(hwnd, DTN_CLOSEUP, &closed);
}

int buttonWidth(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::min<int>(rc.right / 2, rc.bottom);
}

// The x range of each token as painted (client coordinates).
std::vector<std::pair<int, int>> tokenSpans(HWND hwnd, const Picker& p, HDC hdc) {
  std::vector<std::pair<int, int>> spans;
  int x = kMargin;
  for (const Token& t : p.tokens) {
    std::u16string s = tokenText(t, p.time);
    SIZE sz{0, 0};
    GetTextExtentPoint32W(hdc, s.data(), static_cast<int>(s.size()), &sz);
    spans.emplace_back(x, x + sz.cx);
    x += sz.cx;
  }
  (void)hwnd;
  return spans;
}

void triangle(HDC hdc, POINT a, POINT b, POINT c) {
  POINT pts[] = {a, b, c};
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldBrush = SelectObject(hdc, brush), oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  Polygon(hdc, pts, 3);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(brush);
}

void paint(HWND hwnd, Picker& p) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc == nullptr) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(hdc, &rc, sysColorBrush(IsWindowEnabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE));
  std::optional<FontScope> fs(std::in_place, hdc, p.font);
  SetBkMode(hdc, TRANSPARENT);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  int y = (static_cast<int>(rc.bottom) - static_cast<int>(tm.tmHeight)) / 2;
  int bw = buttonWidth(hwnd);
  RECT textArea{0, 0, rc.right - bw, rc.bottom};
  std::vector<int> fields = editableTokens(p);
  int current = GetFocus() == hwnd && !fields.empty() ? fields[static_cast<size_t>(p.field)] : -1;
  auto spans = tokenSpans(hwnd, p, hdc);
  for (size_t i = 0; i < p.tokens.size(); ++i) {
    std::u16string s = tokenText(p.tokens[i], p.time);
    bool hot = static_cast<int>(i) == current;
    if (hot) {
      RECT band{spans[i].first, y, spans[i].second, y + tm.tmHeight};
      IntersectRect(&band, &band, &textArea);
      FillRect(hdc, &band, sysColorBrush(COLOR_HIGHLIGHT));
    }
    SetTextColor(hdc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ExtTextOutW(hdc, spans[i].first, y, ETO_CLIPPED, &textArea, s.data(), static_cast<UINT>(s.size()), nullptr);
  }
  // The button at the right: a drop-down arrow, or up and down arrows with DTS_UPDOWN.
  int cx = rc.right - bw / 2, mid = rc.bottom / 2, r = std::max(2, bw / 5);
  if (styleOf(hwnd) & DTS_UPDOWN) {
    triangle(hdc, {cx - r, mid - 2}, {cx + r + 1, mid - 2}, {cx, mid - 2 - r});
    triangle(hdc, {cx - r, mid + 2}, {cx + r + 1, mid + 2}, {cx, mid + 2 + r});
  } else {
    triangle(hdc, {cx - r, mid - r / 2}, {cx + r + 1, mid - r / 2}, {cx, mid + r / 2 + 1});
  }
  fs.reset();
  EndPaint(hwnd, &ps);
}

void tap(HWND hwnd, Picker& p, LPARAM lParam) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  int x = static_cast<SHORT>(LOWORD(lParam));
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (x >= rc.right - buttonWidth(hwnd)) {
    if (styleOf(hwnd) & DTS_UPDOWN) step(hwnd, p, static_cast<SHORT>(HIWORD(lParam)) < rc.bottom / 2 ? 1 : -1);
    else dropDown(hwnd, p);
    return;
  }
  HDC hdc = GetDC(hwnd);
  std::vector<std::pair<int, int>> spans;
  {
    FontScope fs(hdc, p.font);
    spans = tokenSpans(hwnd, p, hdc);
  }
  ReleaseDC(hwnd, hdc);
  std::vector<int> fields = editableTokens(p);
  for (size_t f = 0; f < fields.size(); ++f) {
    auto span = spans[static_cast<size_t>(fields[f])];
    if (x >= span.first && x < span.second) {
      p.field = static_cast<int>(f);
      p.typed = p.typedDigits = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return;
    }
  }
}

LRESULT keyDown(HWND hwnd, Picker& p, WPARAM vk, LPARAM lParam) {
  int n = static_cast<int>(editableTokens(p).size());
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
      if (n == 0) return 0;
      p.field = wrapInto(p.field + (vk == VK_LEFT ? -1 : 1), 0, n - 1);
      p.typed = p.typedDigits = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case VK_UP:
      step(hwnd, p, 1);
      return 0;
    case VK_DOWN:
      if (GetKeyState(VK_MENU) < 0 && !(styleOf(hwnd) & DTS_UPDOWN)) dropDown(hwnd, p);
      else step(hwnd, p, -1);
      return 0;
    case VK_F4:
      if (!(styleOf(hwnd) & DTS_UPDOWN)) dropDown(hwnd, p);
      return 0;
    default:
      return DefWindowProcW(hwnd, WM_KEYDOWN, vk, lParam);
  }
}

}  // namespace

LRESULT CALLBACK dateTimePickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Picker* s = controlState<Picker>(hwnd, msg);
  if (s == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Picker& p = *s;
  if (!p.made) {
    p.made = true;
    GetLocalTime(&p.time);
    p.time.wMilliseconds = 0;
    if (!normalise(&p.time)) p.time = SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, 0};
    setFormat(hwnd, p, defaultFormat(styleOf(hwnd)));
  }
  switch (msg) {
    case DTM_GETSYSTEMTIME: {
      auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
      if (st == nullptr) return GDT_ERROR;
      if (p.none) return GDT_NONE;
      *st = p.time;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      if (wParam == GDT_NONE) {
        if (!(styleOf(hwnd) & DTS_SHOWNONE)) return FALSE;
        p.none = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (wParam != GDT_VALID || st == nullptr) return FALSE;
      SYSTEMTIME t = *st;
      if (!normalise(&t)) return FALSE;
      p.time = t;
      p.none = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETFORMATW: {
      auto* f = reinterpret_cast<LPCWSTR>(lParam);
      setFormat(hwnd, p, f ? toU16(f) : defaultFormat(styleOf(hwnd)));
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // The text as shown.
      std::u16string text;
      for (const Token& t : p.tokens) text += tokenText(t, p.time);
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      return answerGetText(text, wParam, lParam);
    }
    case WM_SETFONT:
    case WM_GETFONT:
      return fontMessage(hwnd, p.font, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      p.typed = p.typedDigits = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      return keyDown(hwnd, p, wParam, lParam);
    case WM_CHAR:
      if (wParam >= u'0' && wParam <= u'9') typeDigit(hwnd, p, static_cast<int>(wParam - u'0'));
      else typeAmPm(hwnd, p, static_cast<WCHAR>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      tap(hwnd, p, lParam);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole client area
    case WM_PAINT:
      paint(hwnd, p);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace winsys

void WinceUi_SetCalendarPick(const SYSTEMTIME* date) {
  std::lock_guard<std::mutex> lk(winsys::g_pickLock);
  if (date) winsys::g_pick = *date;
  else winsys::g_pick.reset();
}
