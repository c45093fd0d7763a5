// Common controls: their initialisation, the tool-bar button records that the shell's menu bar
// answers, notification headers and the class names of the controls.
#pragma once

#include <windows.h>

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_DATE_CLASSES 0x00000100
#define ICC_COOL_CLASSES 0x00000400
// Records the requested classes (wince_ui_testing.h) and answers TRUE; FALSE for a record whose
// dwSize is not 8.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

#define WC_STATICW u"STATIC"
#define WC_EDITW u"EDIT"
#define WC_LISTVIEWW u"SysListView32"
#define DATETIMEPICK_CLASSW u"SysDateTimePick32"
#define PROGRESS_CLASSW u"msctls_progress32"
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"

// ---- Notifications ----
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
static_assert(sizeof(NMHDR) == 24, "NMHDR is laid out as on 64-bit Windows");
typedef NMHDR* LPNMHDR;
#define NM_FIRST 0U
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

// ---- Tool-bar buttons (the buttons of the shell's menu bar) ----
#define I_IMAGENONE (-2)
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
#define TBIF_BYINDEX 0x80000000
struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
};
static_assert(sizeof(TBBUTTONINFOW) == 48 && offsetof(TBBUTTONINFOW, lParam) == 24 &&
                  offsetof(TBBUTTONINFOW, pszText) == 32,
              "TBBUTTONINFOW is laid out as on 64-bit Windows");
typedef TBBUTTONINFOW* LPTBBUTTONINFOW;
// wParam: the button's command id (or, with TBIF_BYINDEX in dwMask, its index); lParam: the
// record, whose cbSize must be sizeof(TBBUTTONINFOW). TB_GETBUTTONINFOW answers the button's
// index, -1 when there is none; TB_SETBUTTONINFOW answers TRUE or FALSE. A dropdown button of a
// menu bar keeps the handle of its pop-up menu as its lParam.
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_BUTTONCOUNT (WM_USER + 24)

// ---- List view (WC_LISTVIEWW) ----
// A report-style list view without items of its own: the owner gives the row count
// (LVM_SETITEMCOUNT with LVS_OWNERDATA) and draws every row (LVS_OWNERDRAWFIXED: WM_MEASUREITEM
// once for the row height, when a row is first laid out and again after WM_SETFONT, then
// WM_DRAWITEM per row with ODA_DRAWENTIRE, both sent to the parent with CtlType ODT_LISTVIEW). No
// column header is drawn. The control keeps the selection (one row with LVS_SINGLESEL), the
// focused row, the selection mark (the row last selected, by the user or by LVM_SETITEMSTATE) and
// the top row; LVN_ITEMCHANGED goes to the parent for every row whose state changed, the rows that
// lost state first. It scrolls with its own vertical scroll bar,
// which is shown while the rows do not fit. Up, Down, Home, End, PageUp and PageDown move the
// focus and the selection; a tap selects the row under it and, on release, sends NM_CLICK.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_OWNERDATA 0x1000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_FULLROWSELECT 0x00000020

#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETCOLUMN LVM_GETCOLUMNW
#define LVM_SETCOLUMN LVM_SETCOLUMNW
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNW

#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVIR_BOUNDS 0
#define LVSICF_NOINVALIDATEALL 0x00000001
#define LVSICF_NOSCROLL 0x00000002

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
static_assert(sizeof(LVITEMW) == 56 && offsetof(LVITEMW, pszText) == 24 && offsetof(LVITEMW, lParam) == 40,
              "LVITEMW is laid out as on 64-bit Windows");
typedef LVITEMW* LPLVITEMW;
typedef LVITEMW LVITEM;

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
static_assert(sizeof(LVCOLUMNW) == 40 && offsetof(LVCOLUMNW, pszText) == 16,
              "LVCOLUMNW is laid out as on 64-bit Windows");
typedef LVCOLUMNW* LPLVCOLUMNW;
typedef LVCOLUMNW LVCOLUMN;

#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040
// LVM_HITTEST and LVM_SUBITEMHITTEST: pt in client coordinates; the row (also the result) or -1.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
static_assert(sizeof(LVHITTESTINFO) == 20, "LVHITTESTINFO is five 32-bit fields");
typedef LVHITTESTINFO* LPLVHITTESTINFO;

#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
// LVN_ITEMCHANGED: one per row whose state changed (uChanged LVIF_STATE).
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
static_assert(sizeof(NMLISTVIEW) == 64 && offsetof(NMLISTVIEW, ptAction) == 44 && offsetof(NMLISTVIEW, lParam) == 56,
              "NMLISTVIEW is laid out as on 64-bit Windows");
typedef NMLISTVIEW* LPNMLISTVIEW;
// NM_CLICK of a list view: the row under the point (-1 for none) and the point (client coordinates).
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
static_assert(sizeof(NMITEMACTIVATE) == 72 && offsetof(NMITEMACTIVATE, uKeyFlags) == 64,
              "NMITEMACTIVATE is laid out as on 64-bit Windows");
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// ---- Date and time picker (DATETIMEPICK_CLASSW) ----
// Shows its date and time in its format (DTM_SETFORMATW; by default the default locale's M/d/yyyy,
// "dddd, MMMM dd, yyyy" with DTS_LONGDATEFORMAT, or "h:mm:ss tt" with DTS_TIMEFORMAT): d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm, s ss, t tt; text in
// single quotes ('' for a quote) and every other character are shown as they stand. Left and
// Right choose the field, Up and Down step it, digits type it; each change the user makes is sent
// to the parent as DTN_DATETIMECHANGE. The drop-down calendar (a tap, or F4) has no one to answer
// it here: it picks the date a test has set (wince_ui_testing.h), else the shown one, and reports
// it like a change. WM_GETTEXT answers the text as shown. Dates run from 1601 to 9999; DTM_SETSYSTEMTIME refuses others (FALSE).
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020
#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_SETFORMATW (DTM_FIRST + 50)
#define DTM_SETFORMAT DTM_SETFORMATW
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
#define DTN_FIRST (0U - 760U)
#define DTN_DATETIMECHANGE (DTN_FIRST + 1)
#define DTN_DROPDOWN (DTN_FIRST + 6)
#define DTN_CLOSEUP (DTN_FIRST + 7)
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;
  SYSTEMTIME st;
};
static_assert(sizeof(NMDATETIMECHANGE) == 48 && offsetof(NMDATETIMECHANGE, st) == 28,
              "NMDATETIMECHANGE is laid out as on 64-bit Windows");
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;

// ---- Progress bar (PROGRESS_CLASSW) ----
// A bar filled from the left in proportion to (pos - min) / (max - min): in blocks, or solid with
// PBS_SMOOTH. The position is kept inside the range.
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBM_SETRANGE (WM_USER + 1)    // lParam MAKELPARAM(min, max); the previous range, 16 bits each
#define PBM_SETPOS (WM_USER + 2)      // the previous position
#define PBM_SETRANGE32 (WM_USER + 6)  // wParam min, lParam max; the previous range, 16 bits each
#define PBM_GETPOS (WM_USER + 8)
