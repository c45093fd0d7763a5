// The EDIT control: text with a caret and a selection, laid out in lines (wrapped at words for a
// multi-line control without ES_AUTOHSCROLL), typed into, scrolled to follow the caret and painted.
#include "controls_internal.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace winsys {
namespace {

constexpr int kMargin = 2;  // pixels between the client edge and the text
// The starting text limit, in UTF-16 code units; replaceSelection cuts typed or replaced text so
// that the text does not grow past the limit.
constexpr size_t kDefaultLimit = 32767;
// EM_LIMITTEXT stores this when asked for 0 or for anything larger.
constexpr size_t kLargestLimit = 0x7FFFFFFE;

// One line on the screen: the characters [start, end) are shown; the next line starts at `next`
// (after the line break, or at end for a wrapped line).
struct Line {
  size_t start;
  size_t end;
  // For the text "ab\r\ncd" a multi-line control gets {0, 2, 4} and {4, 6, 6}: the "\r\n" is
  // hidden between end and next, while a wrapped line has next equal to end.
  size_t next;
};

// Per-window state got from controlState; `lines` stays valid only while the four laidOut fields
// match the current version, style bits, width and font.
struct Edit {
  std::u16string text;
  size_t anchor = 0;  // the selection runs from the anchor to the caret
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  HFONT font = nullptr;
  // Index into `lines` of the top line drawn; paint, hit testing and EM_GETFIRSTVISIBLELINE all
  // count from it.
  int firstLine = 0;
  int xOffset = 0;  // pixels scrolled sideways
  int goalX = -1;   // the x that Up and Down keep, -1 when the caret moved otherwise
  // Set by a left-button press and cleared on release; while it is set, mouse moves drag the caret
  // and keep the anchor, extending the selection.
  bool pressed = false;
  // The layout and what it was made for.
  std::vector<Line> lines;
  // Taken from tmHeight in layout and kept at least 1, because visibleLines and positionAtPoint
  // divide by it.
  int lineHeight = 1;
  // Raised by changed and WM_CREATE so that the next layout call sees the text as new.
  uint64_t version = 0;  // counts text changes
  // Starts at all ones, which version never equals at first, so the first layout call always
  // builds the lines.
  uint64_t laidOutVersion = ~uint64_t{0};
  DWORD laidOutStyle = 0;
  int laidOutWidth = -1;
  HFONT laidOutFont = nullptr;

  // The selection bounds do not depend on which end the caret is at; the anchor may lie before or
  // after it.
  size_t selStart() const { return std::min(anchor, caret); }
  size_t selEnd() const { return std::max(anchor, caret); }
};

// The style is read afresh on each call, so a change made by EM_SETREADONLY shows in the next
// keystroke or paint.
DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

RECT clientOf(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

bool multiline(DWORD style) { return (style & ES_MULTILINE) != 0; }
// Only a multi-line control without sideways scrolling wraps; all other lines run past the right
// edge and follow the caret through xOffset.
bool wraps(DWORD style) { return multiline(style) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL)); }

// What is drawn: the text, or one '*' per character (line breaks kept) with ES_PASSWORD.
std::u16string shownText(const Edit& e, DWORD style) {
  // Replacing characters one for one keeps the same length, so every index into the shown text is
  // also an index into the text.
  if (!(style & ES_PASSWORD)) return e.text;
  std::u16string s = e.text;
  for (char16_t& c : s)
    if (c != u'\r' && c != u'\n') c = u'*';
  return s;
}

// Width in pixels of shown[from, to) in the DC's font.
int extent(HDC hdc, const std::u16string& shown, size_t from, size_t to) {
  // An empty or reversed range measures 0 without calling GDI.
  if (to <= from) return 0;
  SIZE sz{0, 0};
  GetTextExtentPoint32W(hdc, shown.data() + from, static_cast<int>(to - from), &sz);
  return sz.cx;
}

// Splits shown[from, to) into lines no wider than `width` and appends them to `out`; only the last
// piece carries `next`, so the hidden line break belongs to the paragraph's final line.
void wrapParagraph(HDC hdc, const std::u16string& shown, size_t from, size_t to, size_t next,
                   int width, std::vector<Line>& out) {
  size_t pos = from;
  while (true) {
    // Reached for an empty paragraph, giving one empty line so a blank line still has a place, or
    // after a break that used up the last character.
    if (pos >= to) {
      out.push_back({pos, to, next});
      return;
    }
    int fit = 0;
    SIZE sz{0, 0};
    // `fit` is how many characters from pos fit in the width.
    GetTextExtentExPointW(hdc, shown.data() + pos, static_cast<int>(to - pos), width, &fit, nullptr, &sz);
    if (static_cast<size_t>(fit) >= to - pos) {
      out.push_back({pos, to, next});
      return;
    }
    // Break after the last blank that fits (a blank right at the edge hangs over it); a word
    // longer than the line is broken where it stops fitting, after at least one character.
    size_t brk = 0;
    // Scanning starts at index pos+fit, the first character that does not fit, so a blank there
    // still ends the line. For example, if "hello world" fits 5 characters, the blank at 5 gives
    // brk 6: "hello " then "world".
    for (size_t i = pos + static_cast<size_t>(fit) + 1; i > pos; --i) {
      if (i - 1 < to && (shown[i - 1] == u' ' || shown[i - 1] == u'\t')) {
        brk = i;
        break;
      }
    }
    // No blank was found, so the line is cut where it stops fitting; at least one character is
    // taken so that a character wider than the line still moves pos forward.
    if (brk <= pos) brk = pos + std::max<size_t>(1, static_cast<size_t>(fit));
    out.push_back({pos, brk, brk});
    pos = brk;
  }
}

void layout(HWND hwnd, Edit& e) {
  // Only the style bits that change the lines are kept, so toggling ES_READONLY does not force a
  // new layout.
  DWORD style = styleOf(hwnd) & (ES_MULTILINE | ES_PASSWORD | ES_AUTOHSCROLL | WS_HSCROLL);
  // At least 1 pixel, so a client area narrower than the margins still lays out.
  int width = std::max(1, static_cast<int>(clientOf(hwnd).right) - 2 * kMargin);
  if (e.laidOutVersion == e.version && e.laidOutStyle == style && e.laidOutWidth == width &&
      e.laidOutFont == e.font)
    return;
  e.laidOutVersion = e.version;
  e.laidOutStyle = style;
  e.laidOutWidth = width;
  e.laidOutFont = e.font;
  e.lines.clear();
  std::u16string shown = shownText(e, style);
  HDC hdc = GetDC(hwnd);
  {
    FontScope fs(hdc, e.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    e.lineHeight = std::max<int>(1, tm.tmHeight);
    if (!multiline(style)) {
      // A single-line control shows the whole text as one line, whatever characters it holds.
      e.lines.push_back({0, shown.size(), shown.size()});
    } else {
      size_t pos = 0;
      while (true) {
        size_t lf = shown.find(u'\n', pos);
        size_t end = lf == std::u16string::npos ? shown.size() : lf;
        // A "\r" just before the "\n" is left out of the shown range; a lone "\r" elsewhere stays
        // shown.
        size_t shownEnd = end > pos && shown[end - 1] == u'\r' ? end - 1 : end;
        size_t next = lf == std::u16string::npos ? shown.size() : lf + 1;
        if (wraps(style)) wrapParagraph(hdc, shown, pos, shownEnd, next, width, e.lines);
        else e.lines.push_back({pos, shownEnd, next});
        // Text that ends with a line break still gets a final empty line, and empty text gets one
        // empty line, so after layout `lines` always has at least one entry.
        if (lf == std::u16string::npos) break;
        pos = next;
      }
    }
  }
  ReleaseDC(hwnd, hdc);
}

// Returns the last line whose start is at or before pos, so a position at a wrap point belongs to
// the line below it. It reads `lines` as it stands, so the caller lays out first.
int lineOf(const Edit& e, size_t pos) {
  int line = 0;
  for (size_t i = 0; i < e.lines.size(); ++i)
    if (e.lines[i].start <= pos) line = static_cast<int>(i);
  return line;
}

// Pixel x of a position inside its line (text coordinates, before scrolling).
int xOf(HWND hwnd, Edit& e, size_t pos) {
  // The line is looked up in the current layout; a position beyond the line's end, such as inside
  // its line break, is measured at the end.
  const Line& l = e.lines[static_cast<size_t>(lineOf(e, pos))];
  std::u16string shown = shownText(e, styleOf(hwnd));
  HDC hdc = GetDC(hwnd);
  int x;
  {
    FontScope fs(hdc, e.font);
    x = extent(hdc, shown, l.start, std::min(pos, l.end));
  }
  ReleaseDC(hwnd, hdc);
  return x;
}

// The position in a line nearest to a pixel x (text coordinates).
size_t positionAtX(HWND hwnd, Edit& e, int line, int x) {
  // An out-of-range line is clamped to the first or last line.
  const Line& l = e.lines[static_cast<size_t>(std::clamp(line, 0, static_cast<int>(e.lines.size()) - 1))];
  // An empty line, or an x at or left of the text's start, gives the line's start without
  // measuring.
  if (l.end <= l.start || x <= 0) return l.start;
  std::u16string shown = shownText(e, styleOf(hwnd));
  std::vector<int> ends(l.end - l.start);
  HDC hdc = GetDC(hwnd);
  {
    FontScope fs(hdc, e.font);
    int fit = 0;
    SIZE sz{0, 0};
    // The loop below reads each ends[i] as the width of the line's first i+1 characters.
    GetTextExtentExPointW(hdc, shown.data() + l.start, static_cast<int>(ends.size()), 0, &fit,
                          ends.data(), &sz);
  }
  ReleaseDC(hwnd, hdc);
  int left = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    // The caret goes before character i when x lies left of that character's middle. If the
    // character spans 10 to 20, the middle is (10+20+1)/2 = 15, so x = 14 lands before it and x =
    // 15 after it.
    if (x < (left + ends[i] + 1) / 2) return l.start + i;
    left = ends[i];
  }
  return l.end;
}

int visibleLines(HWND hwnd, const Edit& e) {
  // Counts only lines shown in full, at least one: a client height of 50 with 16-pixel lines gives
  // 3.
  return std::max(1, static_cast<int>(clientOf(hwnd).bottom) / e.lineHeight);
}

// Scrolls so that the caret's line is visible, and for lines that do not wrap the caret's x.
void scrollToCaret(HWND hwnd, Edit& e) {
  layout(hwnd, e);
  int line = lineOf(e, e.caret);
  int vis = visibleLines(hwnd, e);
  int first = e.firstLine;
  if (line < first) first = line;
  else if (line >= first + vis) first = line - vis + 1;
  first = std::clamp(first, 0, std::max(0, static_cast<int>(e.lines.size()) - 1));
  int xOff = e.xOffset;
  if (!wraps(styleOf(hwnd))) {
    int width = std::max(1, static_cast<int>(clientOf(hwnd).right) - 2 * kMargin);
    int x = xOf(hwnd, e, e.caret);
    // When the caret leaves the view sideways, the view is scrolled so the caret sits a quarter
    // width in from the edge. For a width of 200, caret x 250 and offset 0, the offset becomes 250
    // - 200 + 50 = 100.
    if (x < xOff) xOff = std::max(0, x - width / 4);
    else if (x >= xOff + width) xOff = x - width + width / 4;
  } else {
    // Wrapped lines already fit the width, so they never scroll sideways.
    xOff = 0;
  }
  // The window is repainted only when the view actually moved.
  if (first != e.firstLine || xOff != e.xOffset) {
    e.firstLine = first;
    e.xOffset = xOff;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// The previous and next caret places: a "\r\n" line break is one step.
size_t prevPlace(const Edit& e, size_t pos) {
  // Stepping back over a whole "\r\n" pair lets Backspace and Left never leave half a line break.
  if (pos == 0) return 0;
  if (pos >= 2 && e.text[pos - 2] == u'\r' && e.text[pos - 1] == u'\n') return pos - 2;
  return pos - 1;
}
size_t nextPlace(const Edit& e, size_t pos) {
  if (pos >= e.text.size()) return e.text.size();
  if (pos + 1 < e.text.size() && e.text[pos] == u'\r' && e.text[pos + 1] == u'\n') return pos + 2;
  return pos + 1;
}

// The version is raised before scrollToCaret so that its layout call rebuilds the lines for the
// new text. Resetting goalX makes the next Up or Down measure the caret's x again.
void changed(HWND hwnd, Edit& e) {
  ++e.version;
  e.goalX = -1;
  InvalidateRect(hwnd, nullptr, TRUE);
  scrollToCaret(hwnd, e);
}

// Replaces the selection with `insert`, cut so that the text stays within the limit (never
// between the two characters of a line break). False when nothing of a non-empty insert fits.
bool replaceSelection(HWND hwnd, Edit& e, std::u16string insert) {
  size_t s = e.selStart(), t = e.selEnd();
  size_t kept = e.text.size() - (t - s);
  // room is how much may be inserted once the selection is gone. With limit 10, 8 characters and 2
  // selected, kept is 6 and room is 4, so "abcdef" becomes "abcd".
  size_t room = e.limit > kept ? e.limit - kept : 0;
  bool cut = insert.size() > room;
  if (cut) {
    insert.resize(room);
    // A cut that ends just after a "\r" drops it, so the limit never splits a "\r\n".
    if (!insert.empty() && insert.back() == u'\r') insert.pop_back();
  }
  // With nothing selected and nothing that fits, the text is left alone. With a selection, the
  // selection is still removed.
  if (cut && insert.empty() && s == t) return false;
  e.text.replace(s, t - s, insert);
  e.anchor = e.caret = s + insert.size();
  changed(hwnd, e);
  return !cut || !insert.empty();
}

void deleteRange(HWND hwnd, Edit& e, size_t from, size_t to) {
  // An empty range, such as Backspace at the start or Delete at the end, changes nothing and
  // repaints nothing.
  if (to <= from) return;
  e.text.erase(from, to - from);
  e.anchor = e.caret = from;
  changed(hwnd, e);
}

// `extend` keeps the anchor for Shift or mouse selection. `keepGoal` lets Up and Down keep their
// column across shorter lines.
void moveCaret(HWND hwnd, Edit& e, size_t pos, bool extend, bool keepGoal = false) {
  e.caret = std::min(pos, e.text.size());
  if (!extend) e.anchor = e.caret;
  if (!keepGoal) e.goalX = -1;
  InvalidateRect(hwnd, nullptr, FALSE);
  scrollToCaret(hwnd, e);
}

void typeChar(HWND hwnd, Edit& e, WCHAR c) {
  DWORD style = styleOf(hwnd);
  bool readOnly = (style & ES_READONLY) != 0;
  // VK_BACK equals the backspace character code that WM_CHAR delivers. Backspace removes the
  // selection if there is one, and otherwise the place before the caret.
  if (c == VK_BACK) {
    if (readOnly) return;
    if (e.anchor != e.caret) deleteRange(hwnd, e, e.selStart(), e.selEnd());
    else deleteRange(hwnd, e, prevPlace(e, e.caret), e.caret);
    return;
  }
  std::u16string insert;
  if (c == u'\r' || c == u'\n') {
    if (!multiline(style)) return;
    // Enter inserts a "\r\n" pair, matching the line breaks that layout looks for.
    insert = u"\r\n";
  } else if (c < 0x20 || c == 0x7F) {
    return;  // Tab, Escape and other control characters are not text
  } else {
    // ES_NUMBER takes only the digits 0 to 9 and beeps at anything else.
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
      MessageBeep(0xFFFFFFFF);
      return;
    }
    insert.assign(1, c);
  }
  // A read-only control beeps without calling replaceSelection; otherwise the control beeps when
  // nothing of the character fits within the limit.
  if (readOnly || !replaceSelection(hwnd, e, insert)) MessageBeep(0xFFFFFFFF);
}

LRESULT keyDown(HWND hwnd, Edit& e, WPARAM vk, LPARAM lParam) {
  // GetKeyState sets the high bit, which makes the value negative, while the key is down.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  DWORD style = styleOf(hwnd);
  // The lines are laid out first because lineOf and the line reference below index them.
  layout(hwnd, e);
  int line = lineOf(e, e.caret);
  const Line& l = e.lines[static_cast<size_t>(line)];
  switch (vk) {
    case VK_LEFT:
      // Left without Shift, while there is a selection, collapses the selection to its start
      // instead of moving.
      moveCaret(hwnd, e, e.anchor != e.caret && !shift ? e.selStart() : prevPlace(e, e.caret), shift);
      return 0;
    case VK_RIGHT:
      moveCaret(hwnd, e, e.anchor != e.caret && !shift ? e.selEnd() : nextPlace(e, e.caret), shift);
      return 0;
    case VK_HOME:
      // Home and End go to the start and end of the caret's line on screen, which for wrapped text
      // is a piece of a paragraph.
      moveCaret(hwnd, e, l.start, shift);
      return 0;
    case VK_END:
      moveCaret(hwnd, e, l.end, shift);
      return 0;
    case VK_UP:
    case VK_DOWN: {
      if (!multiline(style)) return 0;
      int target = line + (vk == VK_UP ? -1 : 1);
      // On the first or last line, Up or Down does nothing.
      if (target < 0 || target >= static_cast<int>(e.lines.size())) return 0;
      // The x is measured only on the first vertical move and then kept until some other move
      // resets it.
      if (e.goalX < 0) e.goalX = xOf(hwnd, e, e.caret);
      moveCaret(hwnd, e, positionAtX(hwnd, e, target, e.goalX), shift, true);
      return 0;
    }
    case VK_DELETE:
      if (style & ES_READONLY) return 0;
      if (e.anchor != e.caret) deleteRange(hwnd, e, e.selStart(), e.selEnd());
      else deleteRange(hwnd, e, e.caret, nextPlace(e, e.caret));
      return 0;
    default:
      return DefWindowProcW(hwnd, WM_KEYDOWN, vk, lParam);
  }
}

size_t positionAtPoint(HWND hwnd, Edit& e, LPARAM lParam) {
  layout(hwnd, e);
  // The coordinates are signed because captured mouse moves can lie left of or above the client
  // area.
  int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
  // A point above the control maps to the line before firstLine, so dragging above the top moves
  // the caret up and scrolls one line per mouse move.
  int line = y < 0 ? e.firstLine - 1 : e.firstLine + y / e.lineHeight;
  line = std::clamp(line, 0, static_cast<int>(e.lines.size()) - 1);
  // The x is turned into text coordinates by removing the margin and adding the sideways scroll.
  return positionAtX(hwnd, e, line, x - kMargin + e.xOffset);
}

void paint(HWND hwnd, Edit& e) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc == nullptr) return;
  layout(hwnd, e);
  DWORD style = styleOf(hwnd);
  RECT rc = clientOf(hwnd);
  HBRUSH brush = sysColorBrush(COLOR_WINDOW);
  if (HWND parent = GetParent(hwnd)) {
    // A read-only control asks its parent for static colors and an editable one for edit colors; a
    // nonzero answer is used as the background brush.
    UINT ask = (style & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    LRESULT answer = SendMessageW(parent, ask, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
    if (answer != 0) brush = reinterpret_cast<HBRUSH>(answer);
  }
  FillRect(hdc, &rc, brush);
  // The font is held in an optional so it can be released before EndPaint.
  std::optional<FontScope> fs(std::in_place, hdc, e.font);
  SetBkMode(hdc, TRANSPARENT);
  bool focused = GetFocus() == hwnd;
  // The selection is shown only while the control has focus, unless ES_NOHIDESEL is set.
  bool showSel = e.anchor != e.caret && (focused || (style & ES_NOHIDESEL));
  std::u16string shown = shownText(e, style);
  COLORREF textColor = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  int vis = visibleLines(hwnd, e) + 1;  // a partly visible last line is drawn too
  for (int i = e.firstLine; i < std::min<int>(e.firstLine + vis, static_cast<int>(e.lines.size())); ++i) {
    const Line& l = e.lines[static_cast<size_t>(i)];
    int y = (i - e.firstLine) * e.lineHeight;
    int x0 = kMargin - e.xOffset;
    SetTextColor(hdc, textColor);
    // Each line is drawn in the normal color, then any selected part is covered by a highlight
    // band and drawn again in the highlight text color.
    ExtTextOutW(hdc, x0, y, ETO_CLIPPED, &rc, shown.data() + l.start, static_cast<UINT>(l.end - l.start), nullptr);
    if (showSel) {
      // The selection is cut down to the part on this line.
      size_t s = std::max(e.selStart(), l.start), t = std::min(e.selEnd(), l.end);
      if (s < t) {
        int sx = x0 + extent(hdc, shown, l.start, s), tx = x0 + extent(hdc, shown, l.start, t);
        RECT band{sx, y, tx, y + e.lineHeight};
        FillRect(hdc, &band, sysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutW(hdc, sx, y, ETO_CLIPPED, &rc, shown.data() + s, static_cast<UINT>(t - s), nullptr);
      }
    }
  }
  if (focused) {
    int line = lineOf(e, e.caret);
    if (line >= e.firstLine && line < e.firstLine + vis) {
      const Line& l = e.lines[static_cast<size_t>(line)];
      // A caret inside a hidden line break is drawn at the end of the line's text.
      int x = kMargin - e.xOffset + extent(hdc, shown, l.start, std::min(e.caret, l.end));
      int y = (line - e.firstLine) * e.lineHeight;
      RECT bar{x, y, x + 1, y + e.lineHeight};
      FillRect(hdc, &bar, sysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  fs.reset();
  EndPaint(hwnd, &ps);
}

LRESULT lineMessage(HWND hwnd, Edit& e, UINT msg, WPARAM wParam) {
  layout(hwnd, e);
  int count = static_cast<int>(e.lines.size());
  switch (msg) {
    case EM_GETLINECOUNT:
      return count;
    case EM_LINEINDEX: {
      // A line of -1 means the caret's line; lines are counted as shown on screen, so wrapped
      // pieces count separately.
      int line = static_cast<int>(wParam) == -1 ? lineOf(e, e.caret) : static_cast<int>(wParam);
      if (line < 0 || line >= count) return -1;
      return static_cast<LRESULT>(e.lines[static_cast<size_t>(line)].start);
    }
    case EM_LINEFROMCHAR: {
      // -1 asks about the line of the selection start; larger positions are clamped to the text
      // length.
      size_t pos = static_cast<int>(wParam) == -1 ? e.selStart() : std::min<size_t>(wParam, e.text.size());
      return lineOf(e, pos);
    }
    case EM_LINELENGTH: {
      size_t pos = static_cast<int>(wParam) == -1 ? e.caret : std::min<size_t>(wParam, e.text.size());
      const Line& l = e.lines[static_cast<size_t>(lineOf(e, pos))];
      return static_cast<LRESULT>(l.end - l.start);
    }
    case EM_GETFIRSTVISIBLELINE:
      return e.firstLine;
    default:
      return 0;
  }
}

}  // namespace

LRESULT CALLBACK editControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Edit* s = controlState<Edit>(hwnd, msg);
  // When controlState gives no state, the message goes to DefWindowProcW.
  if (s == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Edit& e = *s;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs != nullptr && cs->lpszName != nullptr) e.text = toU16(cs->lpszName);
      ++e.version;
      return 0;
    }
    case WM_SETTEXT:
      e.text = toU16(reinterpret_cast<LPCWSTR>(lParam));
      // New text clears the selection and scrolls back to the top-left before changed lays it out.
      e.anchor = e.caret = 0;
      e.firstLine = 0;
      e.xOffset = 0;
      changed(hwnd, e);
      return TRUE;
    case WM_GETTEXT:
      return answerGetText(e.text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e.text.size());
    case WM_SETFONT:
    case WM_GETFONT:
      return fontMessage(hwnd, e.font, msg, wParam, lParam);
    case WM_SIZE:
      // Only a repaint is needed, because the width is part of what layout checks.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      // A multi-line control also asks for all keys from the dialog.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             (multiline(styleOf(hwnd)) ? DLGC_WANTALLKEYS : 0);
    case WM_CHAR:
      typeChar(hwnd, e, static_cast<WCHAR>(wParam));
      return 0;
    case WM_KEYDOWN:
      return keyDown(hwnd, e, wParam, lParam);
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      moveCaret(hwnd, e, positionAtPoint(hwnd, e, lParam), false);
      e.pressed = true;
      // Capturing the mouse keeps moves and the release arriving while a drag leaves the window.
      SetCapture(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (e.pressed) moveCaret(hwnd, e, positionAtPoint(hwnd, e, lParam), true);
      return 0;
    case WM_LBUTTONUP:
      // Capture is released only if this window still holds it.
      if (e.pressed && GetCapture() == hwnd) ReleaseCapture();
      e.pressed = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole client area
    case WM_PAINT:
      paint(hwnd, e);
      return 0;

    case EM_GETSEL: {
      DWORD start = static_cast<DWORD>(e.selStart()), end = static_cast<DWORD>(e.selEnd());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      // The pointers get the full positions, while the returned pair is clamped to 16 bits each.
      return MAKELRESULT(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_SETSEL: {
      int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      if (start == -1) {
        // A start of -1 drops the selection and keeps the caret.
        e.anchor = e.caret;
      } else {
        size_t len = e.text.size();
        // The anchor goes to start and the caret to end; a negative end means the text's end, so
        // (0, -1) selects everything. The view is not scrolled.
        e.anchor = start < 0 ? 0 : std::min(static_cast<size_t>(start), len);
        e.caret = end < 0 ? len : std::min(static_cast<size_t>(end), len);
      }
      e.goalX = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL:
      // Replacement text is cut to the limit like typed text.
      replaceSelection(hwnd, e, toU16(reinterpret_cast<LPCWSTR>(lParam)));
      return 0;
    case EM_SCROLLCARET:
      scrollToCaret(hwnd, e);
      return TRUE;
    case EM_LIMITTEXT:
      e.limit = wParam == 0 ? kLargestLimit : std::min<size_t>(wParam, kLargestLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e.limit);
    case EM_SETREADONLY: {
      DWORD style = styleOf(hwnd);
      // Typing, Delete and paint read the style bit on each call, so the change takes effect at
      // once.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETFIRSTVISIBLELINE:
      return lineMessage(hwnd, e, msg, wParam);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace winsys
