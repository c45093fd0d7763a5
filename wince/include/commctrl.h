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
