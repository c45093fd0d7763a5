// The common controls the widgets build on: the owner-data, owner-drawn list view with its keys,
// taps, notifications and scroll bar; a list inside a dialog from a template; check and radio
// marks; the gesture answer; the EDIT control's typing, limits, layout and painting; the date and
// time picker's formats, key editing and calendar; the progress bar.
#include "tests/wince/ui_support.h"
#include "wince_ui_resources.h"

#include <aygshell.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

void pump() { uitest::pumpWaiting(); }

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0;
// The owner of the controls lies below the task bar, which the composed screen draws on top.
constexpr int kTop = 40;

struct Note {
  UINT code;
  int item = -1;
  UINT oldState = 0;
  UINT newState = 0;
  POINT pt{0, 0};
  SYSTEMTIME st{};
  DWORD flags = 0;
};
std::vector<Note> g_notes;
std::vector<DRAWITEMSTRUCT> g_draws;
UINT g_rowHeight = 20;
int g_measures = 0;

LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_MEASUREITEM:
      ++g_measures;
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = g_rowHeight;
      return TRUE;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      g_draws.push_back(*dis);
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 255, 0));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      Note n{hdr->code};
      if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
        n.item = nm->iItem;
        n.oldState = nm->uOldState;
        n.newState = nm->uNewState;
      } else if (hdr->code == NM_CLICK) {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(l);
        n.item = nm->iItem;
        n.pt = nm->ptAction;
      } else if (hdr->code == DTN_DATETIMECHANGE) {
        auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(l);
        n.st = nm->st;
        n.flags = nm->dwFlags;
      } else if (hdr->code == GN_CONTEXTMENU) {
        n.pt = reinterpret_cast<NMRGINFO*>(l)->ptAction;
      }
      g_notes.push_back(n);
      return 0;
    }
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

HWND makeOwner() {
  g_notes.clear();
  g_draws.clear();
  uitest::registerClass(u"ControlOwner", ownerProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return CreateWindowExW(0, u"ControlOwner", u"Owner", WS_VISIBLE, 0, kTop, 240, 240, nullptr,
                         nullptr, nullptr, nullptr);
}

HWND makeControl(HWND parent, const char16_t* cls, DWORD style, RECT r, const char16_t* text = u"",
                 int id = 7) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

std::vector<Note> notes(UINT code) {
  std::vector<Note> out;
  for (const Note& n : g_notes)
    if (n.code == code) out.push_back(n);
  return out;
}

// Counts in a rectangle given in the owner's client coordinates.
int countColor(const WinceUi_Frame& f, RECT r, uint16_t c) {
  OffsetRect(&r, 0, kTop);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += f.at(x, y) == c;
  return n;
}

int countOther(const WinceUi_Frame& f, RECT r, uint16_t c) {
  return (r.right - r.left) * (r.bottom - r.top) - countColor(f, r, c);
}

uint16_t sys565(int index) {
  COLORREF c = GetSysColor(index);
  return static_cast<uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}

// ---- List view ----

constexpr DWORD kListStyle = WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                             LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_NOCOLUMNHEADER;

HWND makeList(HWND owner, int rows, RECT r = {0, 0, 200, 100}) {
  HWND lv = makeControl(owner, WC_LISTVIEWW, kListStyle, r);
  LVCOLUMNW col{LVCF_FMT | LVCF_WIDTH, LVCFMT_LEFT, 180, nullptr, 0, 0, 0, 0};
  SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageW(lv, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
  return lv;
}

void setState(HWND lv, int row, UINT state, UINT mask = LVIS_FOCUSED | LVIS_SELECTED) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TEST(ListView, RowsAreMeasuredOnceDrawnByTheOwnerAndScrolledWithTheirOwnBar) {
  HWND owner = makeOwner();
  g_measures = 0;
  HWND lv = makeList(owner, 3);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetWindowLongW(lv, GWL_STYLE) & WS_VSCROLL);  // three rows fit: no bar
  SendMessageW(lv, LVM_SETITEMCOUNT, 12, 0);
  EXPECT_TRUE(GetWindowLongW(lv, GWL_STYLE) & WS_VSCROLL);
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 11);
  EXPECT_EQ(si.nPage, 5u);
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0), 5);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 12);
  EXPECT_EQ(g_measures, 1);
  pump();
  // The visible rows went to the owner, each as a whole row of the column's width.
  std::vector<UINT> drawn;
  for (const DRAWITEMSTRUCT& d : g_draws) {
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(d.CtlID, 7u);
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.hwndItem, lv);
    EXPECT_EQ(d.rcItem.top, static_cast<LONG>(d.itemID) * 20);
    EXPECT_EQ(d.rcItem.right, 180);
    drawn.push_back(d.itemID);
  }
  EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2, 3, 4}));
  // Scrolling by the bar moves the rows and the position.
  g_draws.clear();
  SendMessageW(lv, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 5);
  SendMessageW(lv, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 7);  // the last page
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 7);
  pump();
  ASSERT_FALSE(g_draws.empty());
  EXPECT_EQ(g_draws.front().itemID, 7u);
  EXPECT_EQ(g_draws.front().rcItem.top, 0);
  RECT r;
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMRECT, 8, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.top, 20);
  // A new font asks the owner again.
  SendMessageW(lv, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FONT)), TRUE);
  SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0);
  EXPECT_EQ(g_measures, 2);
  DestroyWindow(owner);
}

TEST(ListView, SingleSelectionMovesWithStateKeysAndReportsEveryChangedRow) {
  HWND owner = makeOwner();
  HWND lv = makeList(owner, 12);
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0), -1);
  setState(lv, 2, LVIS_FOCUSED | LVIS_SELECTED);
  ASSERT_EQ(notes(LVN_ITEMCHANGED).size(), 1u);
  EXPECT_EQ(g_notes[0].item, 2);
  EXPECT_EQ(g_notes[0].oldState, 0u);
  EXPECT_EQ(g_notes[0].newState, static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED));
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0), 2);
  // Setting the same state again changes and reports nothing.
  setState(lv, 2, LVIS_FOCUSED | LVIS_SELECTED);
  EXPECT_EQ(g_notes.size(), 1u);
  // Selecting another row takes selection and focus from row 2.
  g_notes.clear();
  setState(lv, 4, LVIS_FOCUSED | LVIS_SELECTED);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 2, LVIS_FOCUSED | LVIS_SELECTED), 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 4, LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
  ASSERT_GE(g_notes.size(), 2u);
  EXPECT_EQ(g_notes.front().item, 2);  // the row that lost its state first
  EXPECT_EQ(g_notes.back().item, 4);
  EXPECT_EQ(g_notes.back().newState, static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED));
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 4);
  // Keys move focus, selection and mark, and scroll the row into view.
  SetFocus(lv);
  struct KeyCase {
    UINT vk;
    int row;
    int top;
  };
  const KeyCase keys[] = {{VK_DOWN, 5, 1}, {VK_UP, 4, 1}, {VK_END, 11, 7}, {VK_DOWN, 11, 7},
                          {VK_PRIOR, 6, 6}, {VK_HOME, 0, 0}, {VK_UP, 0, 0}, {VK_NEXT, 5, 1}};
  for (const KeyCase& k : keys) {
    WinceUi_KeyPress(k.vk);
    pump();
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0), k.row) << "key " << k.vk;
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED), k.row);
    EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), k.top) << "key " << k.vk;
  }
  EXPECT_EQ(SendMessageW(lv, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  // Fewer rows drop the selection, focus and mark beyond them.
  SendMessageW(lv, LVM_SETITEMCOUNT, 3, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0), -1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 0);
  // Row -1 clears the state of every row; rows out of range are refused.
  setState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
  setState(lv, -1, 0, LVIS_SELECTED);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  LVITEMW item{};
  item.state = item.stateMask = LVIS_SELECTED;
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item)));
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMCOUNT, static_cast<WPARAM>(-1), 0));
  DestroyWindow(owner);
}

TEST(ListView, HitTestsAndTapsSelectTheRowAndClickOnRelease) {
  HWND owner = makeOwner();
  HWND lv = makeList(owner, 4, {10, 30, 210, 130});
  struct HitCase {
    POINT pt;
    int row;
    UINT flags;
  };
  const HitCase hits[] = {{{5, 45}, 2, LVHT_ONITEMLABEL}, {{199, 0}, 0, LVHT_ONITEMLABEL},
                          {{5, 85}, -1, LVHT_NOWHERE},    {{5, -1}, -1, LVHT_ABOVE},
                          {{5, 100}, -1, LVHT_BELOW},      {{-3, 10}, -1, LVHT_TOLEFT}};
  for (const HitCase& c : hits) {
    LVHITTESTINFO info{c.pt, 0, 99, 99};
    EXPECT_EQ(SendMessageW(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.row);
    EXPECT_EQ(info.iItem, c.row);
    EXPECT_EQ(info.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
  pump();
  g_notes.clear();
  WinceUi_Tap(10 + 50, kTop + 30 + 65);  // row 3
  pump();
  EXPECT_EQ(GetFocus(), lv);
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0), 3);
  std::vector<Note> clicks = notes(NM_CLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 3);
  EXPECT_EQ(clicks[0].pt.x, 50);
  EXPECT_EQ(clicks[0].pt.y, 65);
  EXPECT_EQ(notes(LVN_ITEMCHANGED).back().item, 3);
  // A tap below the rows clears the selection and still clicks, on no row.
  g_notes.clear();
  WinceUi_Tap(60, kTop + 30 + 95);
  pump();
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  ASSERT_EQ(notes(NM_CLICK).size(), 1u);
  EXPECT_EQ(notes(NM_CLICK)[0].item, -1);
  DestroyWindow(owner);
}

TEST(ListView, WithoutOwnerDataTheCountOnlyReservesAndStylesAreKept) {
  HWND owner = makeOwner();
  HWND lv = makeControl(owner, WC_LISTVIEWW, kListStyle & ~LVS_OWNERDATA, {0, 0, 200, 100});
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMCOUNT, 5, 0));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0x20010021), 0);
  EXPECT_EQ(SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x20000000, 0), 0x20010021);
  EXPECT_EQ(SendMessageW(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x00010021);
  LVCOLUMNW col{LVCF_WIDTH, 0, 120, nullptr, 0, 0, 0, 0};
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 5, reinterpret_cast<LPARAM>(&col)), 0);
  col.cx = 90;
  EXPECT_TRUE(SendMessageW(lv, LVM_SETCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)));
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0), 90);
  EXPECT_FALSE(SendMessageW(lv, LVM_SETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)));
  DestroyWindow(owner);
}

TEST(ListView, SelectedRowAndScrollBarReachTheScreen) {
  HWND owner = makeOwner();
  HWND lv = makeList(owner, 9, {0, 0, 200, 100});
  setState(lv, 1, LVIS_FOCUSED | LVIS_SELECTED);
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_EQ(countColor(f, {0, 0, 180, 20}, kGreen), 180 * 20);
  EXPECT_EQ(countColor(f, {0, 20, 180, 40}, kRed), 180 * 20);
  EXPECT_EQ(countColor(f, {0, 40, 180, 100}, kGreen), 180 * 60);
  int cx = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_GT(countOther(f, {200 - cx, 0, 200, 100}, kGreen), 0);  // the bar
  // A redraw of one row asks only for that row.
  g_draws.clear();
  SendMessageW(lv, LVM_REDRAWITEMS, 3, 3);
  pump();
  ASSERT_EQ(g_draws.size(), 1u);
  EXPECT_EQ(g_draws[0].itemID, 3u);
  DestroyWindow(owner);
}

// ---- A list in a dialog from a template ----

INT_PTR CALLBACK listDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      SHINITDLGINFO init{SHIDIM_FLAGS, dlg, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
      SHInitDialog(&init);
      RECT rc;
      GetClientRect(dlg, &rc);
      HWND lv = makeList(dlg, 3, rc);
      SetFocus(lv);
      setState(lv, 0, LVIS_FOCUSED | LVIS_SELECTED);
      PostMessageW(dlg, WM_APP, 0, 0);
      return FALSE;
    }
    case WM_APP: {
      // The user moves down one row and taps the row below it.
      SetFocus(GetDlgItem(dlg, 7));
      WinceUi_KeyPress(VK_DOWN);
      RECT r;
      GetWindowRect(GetDlgItem(dlg, 7), &r);
      WinceUi_Tap(r.left + 5, r.top + 45);
      return TRUE;
    }
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(l)->code == NM_CLICK) {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(l);
        HWND lv = nm->hdr.hwndFrom;
        // The key moved the mark to row 1 before the tap moved it to row 2.
        EndDialog(dlg, nm->iItem * 100 + static_cast<int>(SendMessageW(lv, LVM_GETSELECTIONMARK, 0, 0)));
      }
      return TRUE;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
      return TRUE;
    case WM_COMMAND:
      return TRUE;
    default:
      return FALSE;
  }
}

TEST(ListDialog, ListInADialogFromItsTemplateEndsTheDialogWithTheTappedRow) {
  uitest::Watchdog dog(30);
  WinceRes_Dialog t{WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 130, 98, u"Popup Choicegroup", 10, u"Nina"};
  WinceRes_SetDialog(107, t);
  HWND owner = makeOwner();
  INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(107), owner, listDialogProc, 0);
  EXPECT_EQ(r, 202);
  DestroyWindow(owner);
}

// ---- Check and radio marks ----

TEST(FrameControls, CheckAndRadioMarksShowTheirStateInsideTheirFrame) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 64, 16);
  HGDIOBJ old = SelectObject(dc, bm);
  const UINT kinds[] = {DFCS_BUTTONCHECK, DFCS_BUTTONCHECK | DFCS_CHECKED, DFCS_BUTTONRADIO,
                        DFCS_BUTTONRADIO | DFCS_CHECKED};
  for (int i = 0; i < 4; ++i) {
    RECT r{i * 16, 0, i * 16 + 16, 16};
    ASSERT_TRUE(DrawFrameControl(dc, &r, DFC_BUTTON, kinds[i]));
  }
  COLORREF face = GetPixel(dc, 8, 8);  // the middle of the empty check box
  int ink[4];
  for (int i = 0; i < 4; ++i) {
    int left = i * 16;
    ink[i] = 0;
    for (int y = 5; y < 11; ++y)
      for (int x = left + 5; x < left + 11; ++x) ink[i] += GetPixel(dc, x, y) != face;
    // Every mark has its frame: the middle of each edge of its square is drawn.
    EXPECT_NE(GetPixel(dc, left + 8, 0), face) << i;
    EXPECT_NE(GetPixel(dc, left, 8), face) << i;
    EXPECT_NE(GetPixel(dc, left + 15, 8), face) << i;
    EXPECT_NE(GetPixel(dc, left + 8, 15), face) << i;
  }
  EXPECT_EQ(ink[0], 0);
  EXPECT_GT(ink[1], 6);
  EXPECT_EQ(ink[2], 0);
  EXPECT_GT(ink[3], 12);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

// ---- Gestures ----

TEST(Gesture, TheAnswerATestSetsIsReturnedOrSentToTheParent) {
  HWND owner = makeOwner();
  HWND child = makeControl(owner, WC_LISTVIEWW, kListStyle, {10, 20, 100, 80});
  SHRGINFO info{sizeof(info), child, {5, 6}, SHRG_RETURNCMD};
  WinceUi_SetGestureAnswer(0);
  EXPECT_EQ(SHRecognizeGesture(&info), 0u);
  WinceUi_SetGestureAnswer(GN_CONTEXTMENU);
  EXPECT_EQ(SHRecognizeGesture(&info), static_cast<DWORD>(GN_CONTEXTMENU));
  WinceUi_GestureRecord rec = WinceUi_LastGesture();
  EXPECT_EQ(rec.client, child);
  EXPECT_EQ(rec.point.x, 5);
  EXPECT_EQ(rec.flags, static_cast<DWORD>(SHRG_RETURNCMD));
  info.dwFlags = SHRG_NOTIFYPARENT;
  EXPECT_EQ(SHRecognizeGesture(&info), static_cast<DWORD>(TRUE));
  ASSERT_EQ(notes(GN_CONTEXTMENU).size(), 1u);
  EXPECT_EQ(notes(GN_CONTEXTMENU)[0].pt.x, 15);  // screen coordinates
  EXPECT_EQ(notes(GN_CONTEXTMENU)[0].pt.y, kTop + 26);
  info.cbSize = 20;  // the 32-bit record
  EXPECT_EQ(SHRecognizeGesture(&info), 0u);
  EXPECT_EQ(WinceUi_LastGesture().count, rec.count + 1);
  WinceUi_SetGestureAnswer(0);
  DestroyWindow(owner);
}

// ---- EDIT ----

constexpr DWORD kTextBox = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;

std::u16string textOf(HWND h) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(h)), u'\0');
  GetWindowTextW(h, s.data(), static_cast<int>(s.size()) + 1);
  return s;
}

std::pair<DWORD, DWORD> selOf(HWND h) {
  DWORD s = 0, e = 0;
  SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return {s, e};
}

// Input steps: a character, or a virtual key when the step is negative (its negation).
struct TypingCase {
  const char* name;
  DWORD style;
  const char16_t* start;
  int selStart, selEnd;
  std::vector<int> input;
  const char16_t* want;
  DWORD caret;
};

TEST(Edit, TypingDeletingAndMovingFollowTheStylesAndLineBreaks) {
  const int kBack = 8, kLeft = -VK_LEFT, kRight = -VK_RIGHT, kDel = -VK_DELETE, kHome = -VK_HOME,
            kEnd = -VK_END, kUp = -VK_UP, kDown = -VK_DOWN;
  const TypingCase cases[] = {
      {"insert in second line", kTextBox, u"ab\r\ncd", 5, 5, {'X'}, u"ab\r\ncXd", 6},
      {"replace selection", kTextBox, u"hello", 1, 4, {'a'}, u"hao", 2},
      {"enter breaks lines", kTextBox, u"ab", 1, 1, {13}, u"a\r\nb", 3},
      {"enter ignored single-line", 0, u"ab", 1, 1, {13, 10}, u"ab", 1},
      {"backspace joins lines", kTextBox, u"ab\r\ncd", 4, 4, {kBack}, u"abcd", 2},
      {"delete joins lines", kTextBox, u"ab\r\ncd", 2, 2, {kDel}, u"abcd", 2},
      {"backspace at start", kTextBox, u"ab", 0, 0, {kBack}, u"ab", 0},
      {"arrows step over breaks", kTextBox, u"ab\r\ncd", 2, 2, {kRight, 'X', kLeft, kLeft, 'Y'}, u"abY\r\nXcd", 3},
      {"home end", 0, u"abc", 1, 1, {kEnd, 'Z', kHome, 'A'}, u"AabcZ", 1},
      {"up down keep column", kTextBox, u"abcd\r\nx\r\nabcd", 3, 3, {kDown, kDown, 'Q'}, u"abcd\r\nx\r\nabcQd", 13},
      {"up at first line", kTextBox, u"ab", 1, 1, {kUp, 'Q'}, u"aQb", 2},
      {"number refuses letters", ES_NUMBER, u"12", 2, 2, {'a', '3', '-'}, u"123", 3},
      {"read-only refuses", ES_READONLY, u"ab", 1, 1, {'x', kBack, kDel, kRight}, u"ab", 2},
      {"control chars ignored", kTextBox, u"ab", 1, 1, {9, 27}, u"ab", 1},
  };
  HWND owner = makeOwner();
  for (const TypingCase& c : cases) {
    HWND e = makeControl(owner, WC_EDITW, c.style, {0, 0, 200, 60}, c.start);
    SetFocus(e);
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
    for (int step : c.input) {
      if (step < 0) SendMessageW(e, WM_KEYDOWN, static_cast<WPARAM>(-step), 1);
      else SendMessageW(e, WM_CHAR, static_cast<WPARAM>(step), 1);
    }
    EXPECT_EQ(textOf(e), std::u16string(c.want)) << c.name;
    EXPECT_EQ(selOf(e), std::make_pair(c.caret, c.caret)) << c.name;
    DestroyWindow(e);
  }
  DestroyWindow(owner);
}

TEST(Edit, SelectionLimitAndReplaceFollowTheMessages) {
  HWND owner = makeOwner();
  HWND e = makeControl(owner, WC_EDITW, kTextBox, {0, 0, 200, 60}, u"abcdef");
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 32767);
  SendMessageW(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{0}, DWORD{6}));
  SendMessageW(e, EM_SETSEL, 5, 2);  // reversed: the caret at 2
  EXPECT_EQ(SendMessageW(e, EM_GETSEL, 0, 0), MAKELRESULT(2, 5));
  SendMessageW(e, WM_KEYDOWN, VK_LEFT, 1);  // a selection collapses to its start
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{2}, DWORD{2}));
  WinceUi_SetKeyState(VK_SHIFT, true);
  SendMessageW(e, WM_KEYDOWN, VK_RIGHT, 1);
  SendMessageW(e, WM_KEYDOWN, VK_RIGHT, 1);
  WinceUi_SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{2}, DWORD{4}));
  SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // deselects, the caret stays
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{4}, DWORD{4}));
  SendMessageW(e, EM_SETSEL, 100, 200);
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{6}, DWORD{6}));
  // The limit cuts typing and replacement, never WM_SETTEXT, and never halves a line break.
  SendMessageW(e, EM_LIMITTEXT, 8, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 8);
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"\r\nxyz"));
  EXPECT_EQ(textOf(e), u"abcdef\r\n");
  SendMessageW(e, WM_CHAR, 'q', 1);
  EXPECT_EQ(textOf(e), u"abcdef\r\n");
  SendMessageW(e, EM_SETSEL, 6, 8);
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"X\r\nY"));
  EXPECT_EQ(textOf(e), u"abcdefX");  // "X" and half a line break would fit: only "X" goes in
  SetWindowTextW(e, u"0123456789ab");
  EXPECT_EQ(textOf(e), u"0123456789ab");
  EXPECT_EQ(selOf(e), std::make_pair(DWORD{0}, DWORD{0}));
  SendMessageW(e, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  // Read-only is a style bit.
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  SendMessageW(e, EM_SETREADONLY, FALSE, 0);
  EXPECT_FALSE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(SendMessageW(e, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  DestroyWindow(owner);
}

TEST(Edit, MultiLineTextWrapsAtWordsAndTheViewFollowsTheCaret) {
  HWND owner = makeOwner();
  const std::u16string text = u"one two three four five six seven eight nine ten";
  HWND e = makeControl(owner, WC_EDITW, kTextBox, {0, 0, 80, 60}, text.c_str());
  int lines = static_cast<int>(SendMessageW(e, EM_GETLINECOUNT, 0, 0));
  ASSERT_GT(lines, 2);
  HDC dc = GetDC(e);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (int i = 0; i < lines; ++i) {
    int start = static_cast<int>(SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
    int len = static_cast<int>(SendMessageW(e, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    if (i > 0) {
      EXPECT_EQ(text[static_cast<size_t>(start) - 1], u' ') << "line " << i << " starts after a blank";
    }
    // A line without its trailing blank fits in the client width less the margins.
    std::u16string shown = text.substr(static_cast<size_t>(start), static_cast<size_t>(len));
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    SIZE sz;
    GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &sz);
    EXPECT_LE(sz.cx, 80 - 4) << "line " << i;
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0), i);
  }
  ReleaseDC(e, dc);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(lines), 0), -1);
  // A word longer than a line is broken inside it.
  SetWindowTextW(e, u"abcdefghijklmnopqrstuvwxyz");
  EXPECT_GT(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
  // With ES_AUTOHSCROLL only line breaks make lines.
  HWND h = makeControl(owner, WC_EDITW, kTextBox | ES_AUTOHSCROLL, {0, 100, 80, 160}, text.c_str());
  EXPECT_EQ(SendMessageW(h, EM_GETLINECOUNT, 0, 0), 1);
  // Typing at the end scrolls the caret's line into view.
  int visible = 60 / static_cast<int>([&] {
    TEXTMETRICW tm;
    HDC d = GetDC(e);
    SelectObject(d, GetStockObject(SYSTEM_FONT));
    GetTextMetricsW(d, &tm);
    ReleaseDC(e, d);
    return tm.tmHeight;
  }());
  SetWindowTextW(e, u"");
  for (int i = 0; i < 6; ++i) {
    SendMessageW(e, WM_CHAR, 'a' + i, 1);
    SendMessageW(e, WM_CHAR, 13, 1);
  }
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 6 - visible + 1);
  SendMessageW(e, EM_SETSEL, 0, 0);
  SendMessageW(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  DestroyWindow(owner);
}

TEST(Edit, PaintsTextCaretSelectionAndMasksPasswords) {
  HWND owner = makeOwner();
  HWND masked = makeControl(owner, WC_EDITW, ES_PASSWORD, {0, 0, 100, 20}, u"abc");
  HWND stars = makeControl(owner, WC_EDITW, 0, {0, 30, 100, 50}, u"***");
  HWND plain = makeControl(owner, WC_EDITW, 0, {0, 60, 100, 80}, u"abc");
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  uint16_t window = sys565(COLOR_WINDOW);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(f.at(x, kTop + y), f.at(x, kTop + y + 30)) << x << "," << y;
  EXPECT_GT(countOther(f, {0, 0, 100, 20}, window), 10);
  EXPECT_EQ(textOf(masked), u"abc");  // the mask is only shown
  EXPECT_NE(countOther(f, {0, 60, 100, 80}, window), countOther(f, {0, 0, 100, 20}, window));
  // Focused: a selection band in the highlight colour and, without one, a caret.
  SetFocus(plain);
  SendMessageW(plain, EM_SETSEL, 0, 2);
  pump();
  f = WinceUi_ComposeScreen();
  EXPECT_GT(countColor(f, {0, 60, 100, 80}, sys565(COLOR_HIGHLIGHT)), 20);
  SendMessageW(plain, EM_SETSEL, 3, 3);
  pump();
  f = WinceUi_ComposeScreen();
  EXPECT_EQ(countColor(f, {0, 60, 100, 80}, sys565(COLOR_HIGHLIGHT)), 0);
  WinceUi_Frame withCaret = f;
  SetFocus(stars);
  pump();
  f = WinceUi_ComposeScreen();
  EXPECT_GT(countOther(withCaret, {0, 60, 100, 80}, window), countOther(f, {0, 60, 100, 80}, window));
  DestroyWindow(owner);
}

// ---- Date and time picker ----

SYSTEMTIME makeTime(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  return st;
}

void setFormat(HWND p, const char16_t* f) { SendMessageW(p, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(f)); }

SYSTEMTIME timeOf(HWND p) {
  SYSTEMTIME st{};
  EXPECT_EQ(SendMessageW(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
  return st;
}

TEST(DateTimePicker, FormatsShowFieldsLiteralsAndQuotes) {
  HWND owner = makeOwner();
  HWND p = makeControl(owner, DATETIMEPICK_CLASSW, WS_TABSTOP, {0, 0, 200, 24});
  struct FormatCase {
    const char16_t* format;
    SYSTEMTIME st;
    const char16_t* shown;
  };
  const FormatCase cases[] = {
      {u"?'-'?'-'?", makeTime(1970, 1, 1), u"?-?-?"},
      {u"d'-'M'-'yyyy", makeTime(1970, 1, 1), u"1-1-1970"},
      {u"H':'mm':'ss", makeTime(1970, 1, 1), u"0:00:00"},
      {u"d'-'M'-'yyyy' 'H':'mm':'ss", makeTime(2009, 12, 31, 23, 5, 9), u"31-12-2009 23:05:09"},
      {u"dd MMM yy", makeTime(1970, 1, 1), u"01 Jan 70"},
      {u"dddd, MMMM d", makeTime(1970, 1, 1), u"Thursday, January 1"},
      {u"'it''s' h tt", makeTime(2000, 6, 1, 13, 5), u"it's 1 PM"},
      {u"hh:mm t", makeTime(2000, 6, 1, 0, 7), u"12:07 A"},
      {u"''yyyy''", makeTime(1601, 1, 1), u"'1601'"},
  };
  for (const FormatCase& c : cases) {
    setFormat(p, c.format);
    ASSERT_TRUE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&c.st)));
    EXPECT_EQ(textOf(p), std::u16string(c.shown)) << "format " << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
  }
  // Times outside the picker's range or the calendar are refused and change nothing.
  SYSTEMTIME before = timeOf(p);
  const SYSTEMTIME bad[] = {makeTime(1600, 12, 31), makeTime(2001, 2, 29), makeTime(2000, 13, 1),
                            makeTime(2000, 1, 1, 24), makeTime(10000, 1, 1)};
  for (const SYSTEMTIME& b : bad)
    EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&b)));
  EXPECT_EQ(timeOf(p).wYear, before.wYear);
  EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // no DTS_SHOWNONE
  EXPECT_EQ(timeOf(p).wDayOfWeek, 1);  // 1601-01-01 was a Monday
  EXPECT_TRUE(notes(DTN_DATETIMECHANGE).empty());  // only the user's changes are reported
  DestroyWindow(owner);
}

TEST(DateTimePicker, KeysEditFieldByFieldAndEachChangeIsReported) {
  HWND owner = makeOwner();
  HWND p = makeControl(owner, DATETIMEPICK_CLASSW, WS_TABSTOP, {0, 0, 200, 24});
  setFormat(p, u"d'-'M'-'yyyy' 'H':'mm");
  SYSTEMTIME st = makeTime(2008, 1, 31, 10, 30);
  SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SetFocus(p);
  auto key = [p](UINT vk) { SendMessageW(p, WM_KEYDOWN, vk, 1); };
  auto chr = [p](char c) { SendMessageW(p, WM_CHAR, static_cast<WPARAM>(c), 1); };
  key(VK_UP);  // day 31 wraps to 1
  EXPECT_EQ(textOf(p), u"1-1-2008 10:30");
  key(VK_DOWN);
  key(VK_RIGHT);  // month
  key(VK_DOWN);   // December of the same year
  EXPECT_EQ(textOf(p), u"31-12-2008 10:30");
  key(VK_UP);
  key(VK_UP);  // February: the day falls to the month's last
  EXPECT_EQ(textOf(p), u"29-2-2008 10:30");
  key(VK_RIGHT);  // year: four digits make the value
  size_t before = notes(DTN_DATETIMECHANGE).size();
  chr('1');
  chr('9');
  chr('9');
  EXPECT_EQ(notes(DTN_DATETIMECHANGE).size(), before);
  chr('9');
  EXPECT_EQ(textOf(p), u"28-2-1999 10:30");
  key(VK_RIGHT);  // hour: two digits
  chr('2');
  chr('3');
  EXPECT_EQ(textOf(p), u"28-2-1999 23:30");
  chr('7');
  EXPECT_EQ(textOf(p), u"28-2-1999 7:30");
  key(VK_RIGHT);
  key(VK_RIGHT);  // wraps to the day
  chr('5');
  EXPECT_EQ(textOf(p), u"5-2-1999 7:30");
  key(VK_LEFT);  // the minutes
  key(VK_DOWN);
  std::vector<Note> changes = notes(DTN_DATETIMECHANGE);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().flags, static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(changes.back().st.wMinute, 29);
  EXPECT_EQ(changes.back().st.wDay, 5);
  EXPECT_EQ(changes.back().st.wDayOfWeek, 5);  // a Friday
  SYSTEMTIME now = timeOf(p);
  EXPECT_EQ(now.wYear, 1999);
  EXPECT_EQ(now.wMinute, 29);
  EXPECT_EQ(SendMessageW(p, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  DestroyWindow(owner);
}

TEST(DateTimePicker, TheCalendarPicksTheTestsDateKeepsTheTimeAndReportsIt) {
  HWND owner = makeOwner();
  HWND p = makeControl(owner, DATETIMEPICK_CLASSW, WS_TABSTOP, {0, 0, 200, 24});
  setFormat(p, u"?'-'?'-'?");
  SYSTEMTIME st = makeTime(2010, 5, 5, 8, 9, 10);
  SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SendMessageW(p, WM_KEYDOWN, VK_UP, 1);  // no field to step
  SendMessageW(p, WM_CHAR, '3', 1);
  EXPECT_TRUE(g_notes.empty());
  SYSTEMTIME pick = makeTime(2012, 2, 29);
  WinceUi_SetCalendarPick(&pick);
  SendMessageW(p, WM_KEYDOWN, VK_F4, 1);
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].code, DTN_DROPDOWN);
  EXPECT_EQ(g_notes[1].code, DTN_DATETIMECHANGE);
  EXPECT_EQ(g_notes[2].code, DTN_CLOSEUP);
  EXPECT_EQ(g_notes[1].st.wYear, 2012);
  EXPECT_EQ(g_notes[1].st.wDay, 29);
  EXPECT_EQ(g_notes[1].st.wHour, 8);
  // A tap on the button drops the calendar down too; without a date set it keeps the shown one.
  WinceUi_SetCalendarPick(nullptr);
  g_notes.clear();
  pump();
  WinceUi_Tap(195, kTop + 12);
  pump();
  ASSERT_EQ(notes(DTN_DATETIMECHANGE).size(), 1u);
  EXPECT_EQ(notes(DTN_DATETIMECHANGE)[0].st.wYear, 2012);
  EXPECT_EQ(GetFocus(), p);
  // The picker paints its text and its button.
  setFormat(p, u"d'-'M'-'yyyy");
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  EXPECT_GT(countOther(f, {0, 0, 170, 24}, sys565(COLOR_WINDOW)), 30);
  EXPECT_GT(countColor(f, {176, 0, 200, 24}, sys565(COLOR_WINDOWTEXT)), 5);
  DestroyWindow(owner);
}

// ---- Progress bar ----

TEST(ProgressBar, RangesPositionsAndTheBarInProportion) {
  HWND owner = makeOwner();
  HWND smooth = makeControl(owner, PROGRESS_CLASSW, PBS_SMOOTH, {0, 0, 200, 20});
  HWND blocks = makeControl(owner, PROGRESS_CLASSW, 0, {0, 40, 200, 60});
  EXPECT_EQ(SendMessageW(smooth, PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(smooth, PBM_SETRANGE, 0, MAKELPARAM(0, 50000)), MAKELRESULT(0, 100));
  EXPECT_EQ(SendMessageW(smooth, PBM_SETPOS, 70000, 0), 0);
  EXPECT_EQ(SendMessageW(smooth, PBM_GETPOS, 0, 0), 50000);  // kept inside the range
  // A 32-bit range: the old one is answered in 16 bits each; the bar is filled in proportion.
  EXPECT_EQ(SendMessageW(smooth, PBM_SETRANGE32, 0, 2000000000), MAKELRESULT(0, 50000));
  EXPECT_EQ(SendMessageW(smooth, PBM_SETPOS, 1000000000, 0), 50000);
  EXPECT_EQ(SendMessageW(smooth, PBM_SETRANGE32, 10, 20), MAKELRESULT(0, 2000000000 & 0xFFFF));
  EXPECT_EQ(SendMessageW(smooth, PBM_GETPOS, 0, 0), 20);
  SendMessageW(smooth, PBM_SETRANGE32, 0, 100000);
  SendMessageW(smooth, PBM_SETPOS, 50000, 0);
  SendMessageW(blocks, PBM_SETPOS, 50, 0);
  pump();
  WinceUi_Frame f = WinceUi_ComposeScreen();
  uint16_t hi = sys565(COLOR_HIGHLIGHT);
  EXPECT_EQ(countColor(f, {0, 0, 100, 20}, hi), 100 * 20);
  EXPECT_EQ(countColor(f, {100, 0, 200, 20}, hi), 0);
  int blockInk = countColor(f, {0, 40, 100, 60}, hi);
  EXPECT_GT(blockInk, 100 * 12);
  EXPECT_LT(blockInk, 100 * 20);  // gaps between the blocks and at the edges
  EXPECT_EQ(countColor(f, {100, 40, 200, 60}, hi), 0);
  SendMessageW(smooth, PBM_SETRANGE32, 5, 5);  // an empty range draws no bar
  pump();
  f = WinceUi_ComposeScreen();
  EXPECT_EQ(countColor(f, {0, 0, 200, 20}, hi), 0);
  DestroyWindow(owner);
}

}  // namespace
