// The list view control in report style: rows that the owner counts and draws, a selection, a
// focused row, the selection mark, keys, taps and its own vertical scroll bar.
#include "controls_internal.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace winsys {
namespace {

constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED;

// Per-window state that listViewProc reaches through controlState. count is the number of rows,
// selected holds selected row indices in ascending order, focused and mark are -1 when no row has
// them, and top is the index of the first visible row. exStyle is only stored and given back.
// pressed makes a button-up count only after a button-down here, and updatingScroll stops
// updateScrollBar from running again inside itself.
struct ListView {
  int count = 0;
  std::set<int> selected;
  int focused = -1;
  int mark = -1;
  int top = 0;
  int rowHeight = 0;  // 0 until measured
  DWORD exStyle = 0;
  std::vector<int> columns;  // widths
  HFONT font = nullptr;
  bool pressed = false;
  bool updatingScroll = false;
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

RECT clientOf(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

// The row height: the font's height plus one, or what the owner answers WM_MEASUREITEM with for
// an owner-drawn list. Asked once, again after the font changes.
int rowHeight(HWND hwnd, ListView& lv) {
  // Cached. WM_SETFONT resets it to 0 so the next call measures again and asks the owner again.
  if (lv.rowHeight > 0) return lv.rowHeight;
  HDC hdc = GetDC(hwnd);
  TEXTMETRICW tm{};
  {
    FontScope fs(hdc, lv.font);
    GetTextMetricsW(hdc, &tm);
  }
  ReleaseDC(hwnd, hdc);
  // For example, a tmHeight of 13 gives 14. The floor of 1 keeps the divisions in rowsPerPage,
  // hitTest and paint away from zero.
  int h = std::max<int>(1, tm.tmHeight + 1);
  if (styleOf(hwnd) & LVS_OWNERDRAWFIXED) {
    // The owner gets the font-based height as a proposal in itemHeight. An answer of 0, or of
    // 0x10000 and above, is ignored and the proposal is kept.
    MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0,
                          static_cast<UINT>(h), 0};
    if (HWND parent = GetParent(hwnd))
      SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0 && mis.itemHeight < 0x10000) h = static_cast<int>(mis.itemHeight);
  }
  lv.rowHeight = h;
  return h;
}

// Rows that fit wholly in the client area (at least one for scrolling).
int rowsPerPage(HWND hwnd, ListView& lv) {
  // A client bottom of 100 with 14-pixel rows gives 7, and the partial eighth row is not counted.
  // A bottom of 10 gives max(1, 0), which is 1.
  return std::max(1, static_cast<int>(clientOf(hwnd).bottom) / rowHeight(hwnd, lv));
}

// With 20 rows and 7 per page the top can go up to 13, which puts the last row at the bottom. With
// no more rows than a page, the top stays at 0.
int maxTop(HWND hwnd, ListView& lv) { return std::max(0, lv.count - rowsPerPage(hwnd, lv)); }

void updateScrollBar(HWND hwnd, ListView& lv) {
  if (lv.updatingScroll) return;  // showing or hiding the bar resizes the client area
  lv.updatingScroll = true;
  // The range runs from 0 to count-1 with a page of rowsPerPage and the position at top. An empty
  // list gets the range 0..0.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, lv.count - 1),
                static_cast<UINT>(rowsPerPage(hwnd, lv)), lv.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  lv.updatingScroll = false;
}

int rowsWidth(HWND hwnd, const ListView& lv) {
  // Without columns, a row spans the client width.
  if (lv.columns.empty()) return clientOf(hwnd).right;
  int w = 0;
  for (int c : lv.columns) w += c;
  return w;
}

RECT rowRect(HWND hwnd, ListView& lv, int row) {
  int h = rowHeight(hwnd, lv);
  // Rows above top get a negative y. For example, top 5, row 7 and h 14 give y 28 to 42.
  int y = (row - lv.top) * h;
  return {0, y, rowsWidth(hwnd, lv), y + h};
}

void invalidateRow(HWND hwnd, ListView& lv, int row) {
  if (row < 0 || row >= lv.count) return;
  RECT r = rowRect(hwnd, lv, row);
  // Widened to the client's right edge so the strip past the last column is redrawn too.
  r.right = std::max(r.right, clientOf(hwnd).right);
  InvalidateRect(hwnd, &r, TRUE);
}

void setTop(HWND hwnd, ListView& lv, int top) {
  // Clamping before the comparison lets out-of-range requests, such as SB_BOTTOM passing count,
  // land on maxTop. An unchanged top skips the repaint.
  top = std::clamp(top, 0, maxTop(hwnd, lv));
  if (top == lv.top) return;
  lv.top = top;
  updateScrollBar(hwnd, lv);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ensureVisible(HWND hwnd, ListView& lv, int row) {
  if (row < 0 || row >= lv.count) return;
  int page = rowsPerPage(hwnd, lv);
  // Scrolls as little as needed. A row above the view becomes the top row, and a row below it
  // becomes the bottom row. For example, with page 7, top 0 and row 10, the top becomes 4 and rows
  // 4 to 10 show.
  if (row < lv.top) setTop(hwnd, lv, row);
  else if (row >= lv.top + page) setTop(hwnd, lv, row - page + 1);
}

// A row's state is rebuilt from selected and focused; no per-row flags are stored.
UINT stateOf(const ListView& lv, int row) {
  UINT s = 0;
  if (lv.selected.count(row)) s |= LVIS_SELECTED;
  if (lv.focused == row) s |= LVIS_FOCUSED;
  return s;
}

void notifyChanged(HWND hwnd, int row, UINT oldState, UINT newState) {
  NMLISTVIEW nm{};
  nm.iItem = row;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  notifyParent(hwnd, LVN_ITEMCHANGED, &nm.hdr);
}

// Gives one row new state bits. A row that becomes selected in a single-selection list takes the
// selection from the others and becomes the selection mark; a row that takes the focus takes it
// from the row that had it. Every row whose state changed is redrawn and reported to the parent,
// the rows that lost state first.
void setRowState(HWND hwnd, ListView& lv, int row, UINT state, UINT mask) {
  mask &= kStateBits;
  UINT old = stateOf(lv, row);
  // For example, old SELECTED|FOCUSED with state 0 and mask LVIS_SELECTED gives LVIS_FOCUSED.
  UINT now = (old & ~mask) | (state & mask);
  if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) {
    if (styleOf(hwnd) & LVS_SINGLESEL) {
      // Copied because the loop erases from the set. The row itself is not in the set yet, since
      // it was not selected before.
      std::vector<int> others(lv.selected.begin(), lv.selected.end());
      for (int o : others) {
        UINT os = stateOf(lv, o);
        lv.selected.erase(o);
        invalidateRow(hwnd, lv, o);
        notifyChanged(hwnd, o, os, stateOf(lv, o));
      }
    }
    // Only a row that newly becomes selected moves the mark here. moveTo sets it even when the row
    // was already selected.
    lv.mark = row;
  }
  // The previous focus holder is cleared and reported before this row takes the focus, which keeps
  // at most one focused row.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && lv.focused >= 0) {
    int o = lv.focused;
    UINT os = stateOf(lv, o);
    lv.focused = -1;
    invalidateRow(hwnd, lv, o);
    notifyChanged(hwnd, o, os, stateOf(lv, o));
  }
  if (now & LVIS_SELECTED) lv.selected.insert(row);
  else lv.selected.erase(row);
  if (now & LVIS_FOCUSED) lv.focused = row;
  else if (lv.focused == row) lv.focused = -1;
  // A call that changes nothing sends no LVN_ITEMCHANGED and causes no redraw.
  if (now != old) {
    invalidateRow(hwnd, lv, row);
    notifyChanged(hwnd, row, old, now);
  }
}

// LVM_SETITEMSTATE with row -1: the bits are cleared on every row (or, for the selection of a
// multiple-selection list, set on every row).
void setAllRowsState(HWND hwnd, ListView& lv, UINT state, UINT mask) {
  mask &= kStateBits;
  // Selecting every row happens only in a multiple-selection list. In a single-selection list a
  // request to select all changes no selection.
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && !(styleOf(hwnd) & LVS_SINGLESEL)) {
    for (int r = 0; r < lv.count; ++r) setRowState(hwnd, lv, r, LVIS_SELECTED, LVIS_SELECTED);
  } else if ((mask & LVIS_SELECTED) && !(state & LVIS_SELECTED)) {
    // Copied because each setRowState call erases from lv.selected.
    std::vector<int> rows(lv.selected.begin(), lv.selected.end());
    for (int r : rows) setRowState(hwnd, lv, r, 0, LVIS_SELECTED);
  }
  if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED) && lv.focused >= 0)
    setRowState(hwnd, lv, lv.focused, 0, LVIS_FOCUSED);
}

// What the user does with a key or a tap: the row takes the focus and the selection, becomes the
// selection mark and is scrolled into view.
void moveTo(HWND hwnd, ListView& lv, int row) {
  // An empty list ignores keys and taps.
  if (lv.count == 0) return;
  // The clamp absorbs overshoot. VK_UP on row 0 asks for -1 and gets 0, and VK_NEXT past the end
  // gets the last row.
  row = std::clamp(row, 0, lv.count - 1);
  setRowState(hwnd, lv, row, kStateBits, kStateBits);
  lv.mark = row;
  ensureVisible(hwnd, lv, row);
}

// A point outside the client area gets only direction flags (above and left can combine) and -1. A
// point under the last row gets LVHT_NOWHERE. The sub-item is the column whose span holds x: with
// widths 50 and 80, x 60 gives 1, and x 200 keeps 0.
int hitTest(HWND hwnd, ListView& lv, LVHITTESTINFO* info) {
  RECT rc = clientOf(hwnd);
  POINT p = info->pt;
  info->flags = 0;
  info->iItem = -1;
  info->iSubItem = 0;
  if (p.y < 0) info->flags |= LVHT_ABOVE;
  if (p.y >= rc.bottom) info->flags |= LVHT_BELOW;
  if (p.x < 0) info->flags |= LVHT_TOLEFT;
  if (p.x >= rc.right) info->flags |= LVHT_TORIGHT;
  if (info->flags != 0) return -1;
  int row = lv.top + p.y / rowHeight(hwnd, lv);
  if (row >= lv.count) {
    info->flags = LVHT_NOWHERE;
    return -1;
  }
  info->flags = LVHT_ONITEMLABEL;
  info->iItem = row;
  int x = 0;
  for (size_t c = 0; c < lv.columns.size(); ++c) {
    x += lv.columns[c];
    if (p.x < x) {
      info->iSubItem = static_cast<int>(c);
      break;
    }
  }
  return row;
}

void paint(HWND hwnd, ListView& lv) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc == nullptr) return;
  DWORD style = styleOf(hwnd);
  bool ownerDraw = (style & LVS_OWNERDRAWFIXED) != 0;
  bool focused = GetFocus() == hwnd;
  int h = rowHeight(hwnd, lv);
  // Only the rows the update rectangle touches are drawn. rcPaint top 30 with h 14 and top 5 gives
  // first row 7. For an empty list last is -1, so the loop does not run.
  int first = lv.top + std::max(0, static_cast<int>(ps.rcPaint.top)) / h;
  int last = std::min(lv.count - 1, lv.top + (static_cast<int>(ps.rcPaint.bottom) - 1) / h);
  // Held in an optional so the font is put back by the reset before EndPaint.
  std::optional<FontScope> fs(std::in_place, hdc, lv.font);
  for (int row = first; row <= last; ++row) {
    RECT r = rowRect(hwnd, lv, row);
    bool selected = lv.selected.count(row) != 0;
    if (ownerDraw) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTVIEW;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemID = static_cast<UINT>(row);
      dis.itemAction = ODA_DRAWENTIRE;
      // ODS_FOCUS needs both the keyboard focus on the window and this row being the focused one.
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focused && lv.focused == row ? ODS_FOCUS : 0);
      dis.hwndItem = hwnd;
      dis.hDC = hdc;
      dis.rcItem = r;
      if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else if (selected && (focused || (style & LVS_SHOWSELALWAYS))) {
      // Rows without an owner have no text here; the selection still shows.
      FillRect(hdc, &r, sysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  fs.reset();
  EndPaint(hwnd, &ps);
}

void scroll(HWND hwnd, ListView& lv, int code) {
  int page = rowsPerPage(hwnd, lv);
  // Only the track position is asked for, which is all the thumb codes need.
  SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
  switch (code) {
    case SB_LINEUP: setTop(hwnd, lv, lv.top - 1); break;
    case SB_LINEDOWN: setTop(hwnd, lv, lv.top + 1); break;
    case SB_PAGEUP: setTop(hwnd, lv, lv.top - page); break;
    case SB_PAGEDOWN: setTop(hwnd, lv, lv.top + page); break;
    case SB_TOP: setTop(hwnd, lv, 0); break;
    // count is past the end on purpose; setTop clamps it to maxTop.
    case SB_BOTTOM: setTop(hwnd, lv, lv.count); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      if (GetScrollInfo(hwnd, SB_VERT, &si)) setTop(hwnd, lv, si.nTrackPos);
      break;
    default: break;
  }
}

LRESULT keyDown(HWND hwnd, ListView& lv, WPARAM vk, LPARAM lParam) {
  int f = lv.focused;
  int page = rowsPerPage(hwnd, lv);
  switch (vk) {
    // With no focused row, every movement key except VK_END starts at row 0.
    case VK_UP: moveTo(hwnd, lv, f < 0 ? 0 : f - 1); return 0;
    case VK_DOWN: moveTo(hwnd, lv, f < 0 ? 0 : f + 1); return 0;
    case VK_HOME: moveTo(hwnd, lv, 0); return 0;
    case VK_END: moveTo(hwnd, lv, lv.count - 1); return 0;
    case VK_PRIOR: moveTo(hwnd, lv, f < 0 ? 0 : f - page); return 0;
    case VK_NEXT: moveTo(hwnd, lv, f < 0 ? 0 : f + page); return 0;
    default: return DefWindowProcW(hwnd, WM_KEYDOWN, vk, lParam);
  }
}

POINT pointOf(LPARAM lParam) {
  // Read as signed 16-bit values so points left of or above the window, which can arrive while the
  // mouse is captured, come out negative.
  return {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

LRESULT columnMessage(HWND hwnd, ListView& lv, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
  size_t index = static_cast<size_t>(wParam);
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      if (col == nullptr) return -1;
      // An index past the end appends, and the index actually used is returned.
      index = std::min(index, lv.columns.size());
      lv.columns.insert(lv.columns.begin() + static_cast<ptrdiff_t>(index),
                        (col->mask & LVCF_WIDTH) ? std::max(0, col->cx) : 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(index);
    }
    case LVM_SETCOLUMNW:
      if (col == nullptr || index >= lv.columns.size()) return FALSE;
      if (col->mask & LVCF_WIDTH) lv.columns[index] = std::max(0, col->cx);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNW:
      if (col == nullptr || index >= lv.columns.size()) return FALSE;
      if (col->mask & LVCF_WIDTH) col->cx = lv.columns[index];
      // Every column reports left alignment.
      if (col->mask & LVCF_FMT) col->fmt = LVCFMT_LEFT;
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return index < lv.columns.size() ? lv.columns[index] : 0;
    case LVM_SETCOLUMNWIDTH:
      if (index >= lv.columns.size()) return FALSE;
      // Here lParam carries the width itself rather than a structure.
      lv.columns[index] = std::max(0, static_cast<int>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    default:
      return 0;
  }
}

void setItemCount(HWND hwnd, ListView& lv, int count) {
  lv.count = count;
  // Rows at or beyond the new count lose selection, focus and mark silently, with no
  // LVN_ITEMCHANGED.
  lv.selected.erase(lv.selected.lower_bound(count), lv.selected.end());
  if (lv.focused >= count) lv.focused = -1;
  if (lv.mark >= count) lv.mark = -1;
  lv.top = std::clamp(lv.top, 0, maxTop(hwnd, lv));
  updateScrollBar(hwnd, lv);
  InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListView* s = controlState<ListView>(hwnd, msg);
  if (s == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  ListView& lv = *s;
  switch (msg) {
    case WM_CREATE:
      updateScrollBar(hwnd, lv);
      return 0;
    case WM_SIZE:
      // A new height changes rows per page and so the highest allowed top.
      lv.top = std::clamp(lv.top, 0, maxTop(hwnd, lv));
      updateScrollBar(hwnd, lv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc = clientOf(hwnd);
      // Returning 1 tells the caller the background has been erased.
      FillRect(reinterpret_cast<HDC>(wParam), &rc, sysColorBrush(COLOR_WINDOW));
      return 1;
    }
    case WM_PAINT:
      paint(hwnd, lv);
      return 0;
    case WM_SETFONT:
      lv.font = reinterpret_cast<HFONT>(wParam);
      // Forces rowHeight to measure again with the new font.
      lv.rowHeight = 0;
      updateScrollBar(hwnd, lv);
      // LOWORD of lParam is the redraw flag.
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lv.font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Highlighting and ODS_FOCUS depend on whether the window has focus, so those rows are
      // redrawn on either change.
      for (int r : lv.selected) invalidateRow(hwnd, lv, r);
      invalidateRow(hwnd, lv, lv.focused);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      return keyDown(hwnd, lv, wParam, lParam);
    case WM_LBUTTONDOWN: {
      // Focus is taken before the selection changes, so the paint that follows shows the
      // highlight.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      LVHITTESTINFO hit{pointOf(lParam), 0, -1, 0};
      int row = hitTest(hwnd, lv, &hit);
      if (row >= 0) moveTo(hwnd, lv, row);
      else setAllRowsState(hwnd, lv, 0, LVIS_SELECTED);
      lv.pressed = true;
      // Capture brings the button-up even when it ends outside the window.
      SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!lv.pressed) return 0;
      lv.pressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      LVHITTESTINFO hit{pointOf(lParam), 0, -1, 0};
      NMITEMACTIVATE nm{};
      // Reports the row under the release point, which may differ from the pressed row, or -1.
      nm.iItem = hitTest(hwnd, lv, &hit);
      nm.iSubItem = hit.iSubItem;
      nm.ptAction = hit.pt;
      notifyParent(hwnd, NM_CLICK, &nm.hdr);
      return 0;
    }
    case WM_VSCROLL:
      scroll(hwnd, lv, LOWORD(wParam));
      return 0;

    case LVM_GETITEMCOUNT:
      return lv.count;
    case LVM_SETITEMCOUNT:
      // Without LVS_OWNERDATA the count only reserves room for items inserted later.
      if (static_cast<int>(wParam) < 0) return FALSE;
      if (styleOf(hwnd) & LVS_OWNERDATA) setItemCount(hwnd, lv, static_cast<int>(wParam));
      return TRUE;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      int row = static_cast<int>(wParam);
      if (item == nullptr) return FALSE;
      // Row -1 means every row; see setAllRowsState.
      if (row == -1) {
        setAllRowsState(hwnd, lv, item->state, item->stateMask);
        return TRUE;
      }
      if (row < 0 || row >= lv.count) return FALSE;
      setRowState(hwnd, lv, row, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      int row = static_cast<int>(wParam);
      if (row < 0 || row >= lv.count) return 0;
      // lParam is the mask of bits asked about.
      return stateOf(lv, row) & static_cast<UINT>(lParam);
    }
    case LVM_GETNEXTITEM: {
      // The search starts after wParam, so -1 starts at row 0. For example, wParam 3 with selected
      // rows {1, 5} and LVNI_SELECTED gives 5. A mask of 0 matches the next row.
      UINT want = static_cast<UINT>(lParam) & kStateBits;
      for (int r = std::max(0, static_cast<int>(wParam) + 1); r < lv.count; ++r)
        if ((stateOf(lv, r) & want) == want) return r;
      return -1;
    }
    case LVM_GETSELECTIONMARK:
      return lv.mark;
    case LVM_SETSELECTIONMARK: {
      int old = lv.mark;
      int row = static_cast<int>(lParam);
      // An out-of-range row clears the mark. The old mark is returned either way.
      lv.mark = row >= 0 && row < lv.count ? row : -1;
      return old;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      return info ? hitTest(hwnd, lv, info) : -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int row = static_cast<int>(wParam);
      if (r == nullptr || row < 0 || row >= lv.count) return FALSE;
      *r = rowRect(hwnd, lv, row);
      return TRUE;
    }
    case LVM_ENSUREVISIBLE:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= lv.count) return FALSE;
      ensureVisible(hwnd, lv, static_cast<int>(wParam));
      return TRUE;
    case LVM_REDRAWITEMS: {
      // Clipped to the visible rows plus one partial row below. invalidateRow ignores rows beyond
      // count.
      int first = std::max(static_cast<int>(wParam), lv.top);
      int last = std::min(static_cast<int>(lParam), lv.top + rowsPerPage(hwnd, lv));
      for (int r = first; r <= last; ++r) invalidateRow(hwnd, lv, r);
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return lv.top;
    case LVM_GETCOUNTPERPAGE:
      // Unlike rowsPerPage, this can answer 0 when the client area is shorter than one row.
      return clientOf(hwnd).bottom / rowHeight(hwnd, lv);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = lv.exStyle;
      // A mask of 0 replaces every extended style bit.
      DWORD mask = wParam == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(wParam);
      lv.exStyle = (lv.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      if (lv.exStyle != old) InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(lv.exStyle);
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW:
    case LVM_GETCOLUMNWIDTH:
    case LVM_SETCOLUMNWIDTH:
      return columnMessage(hwnd, lv, msg, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace winsys
