// The Windows Mobile shell: the menu bar (soft-key bar), full-screen windows, shell dialogs, the
// input panel (SIP) and sending a key back to the focus window.
//
// The screen of the stand-in shell: the task bar at the top (26 pixels high, 52 on screens wider
// than 320) shows the title of the active window (and "ok" when it is a dialog with a Done
// button); below it lies the work area (SPI_GETWORKAREA), whose bottom strip of the same height
// holds the menu bar of the active window. The input panel, while shown, covers 80 pixels (160 on
// wide screens) just above the menu bar. All of it is drawn in the composed screen and the PNG.
#pragma once

#include <windows.h>
#include <commctrl.h>

// ---- Full screen ----
#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020
// Records which of the task bar, the input-panel button and the start icon the window hides;
// while the window is the active one the task bar follows its choice. FALSE for a bad window.
BOOL SHFullScreen(HWND hwnd, DWORD state);

// ---- The input panel ----
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
static_assert(sizeof(SIPINFO) == 56 && offsetof(SIPINFO, pvImData) == 48,
              "SIPINFO is laid out as on 64-bit Windows");
// cbSize must be sizeof(SIPINFO). fdwFlags: SIPF_DOCKED, and SIPF_ON while shown;
// rcVisibleDesktop: the work area above the panel (above the menu bar when it is hidden).
BOOL SipGetInfo(SIPINFO* info);
// SIPF_ON shows the panel, SIPF_OFF hides it; a change is announced to every top-level window
// with a posted WM_SETTINGCHANGE (wParam SPI_SETSIPINFO).
BOOL SipShowIM(DWORD flags);

// ---- The menu bar ----
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010
struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
  COLORREF clrBk;
};
static_assert(sizeof(SHMENUBARINFO) == 56 && offsetof(SHMENUBARINFO, hwndMB) == 40,
              "SHMENUBARINFO is laid out as on 64-bit Windows");
typedef SHMENUBARINFO* PSHMENUBARINFO;
// Creates the menu bar `nToolBarId` of the program's menu-bar definitions
// (wince_ui_resources.h) for hwndParent (SHCMBF_EMPTYBAR: a bar without buttons, no definition
// needed): a window of class "menu_worker" owned by the parent, never activated, across the bottom
// strip of the work area, shown unless SHCMBF_HIDDEN. Its first button is the left soft key (F1),
// its second the right one (F2); a dropdown button opens its pop-up menu (the definition's
// pop-up, its handle in the button's lParam). Pressing a soft key or tapping a button sends
// WM_COMMAND (button id, 0) to the parent; a dropdown button opens its menu with the first item
// highlighted and sends WM_COMMAND with the chosen id. Keys of the active window's visible bar
// reach the bar first: F1 and F2 always, other keys when overridden. cbSize must be
// sizeof(SHMENUBARINFO); hwndMB receives the bar. FALSE when the definition does not exist.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
#define SHCMBM_SETSUBMENU (WM_USER + 400)
#define SHCMBM_GETSUBMENU (WM_USER + 401)  // lParam: button id; the button's pop-up menu
#define SHCMBM_GETMENU (WM_USER + 402)     // the bar's menu
// wParam: virtual key; lParam: MAKELPARAM(mask, flags) of SHMBOF_ bits. A key with
// SHMBOF_NOTIFY goes to the parent as WM_HOTKEY (wParam the key, lParam MAKELPARAM(modifiers,
// key); its release with MOD_KEYUP); SHMBOF_NODEFAULT stops the bar's own action (F1, F2), and
// for other keys it stops the key from reaching the focus window.
#define SHCMBM_OVERRIDEKEY (WM_USER + 403)
#define SHMBOF_NODEFAULT 0x00000001
#define SHMBOF_NOTIFY 0x00000002

// ---- Shell dialogs ----
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020
struct SHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
};
// SIZEDLG / SIZEDLGFULLSCREEN: the dialog covers the work area less the menu bar strip (the whole
// work area with FULLSCREENNOMENUBAR); SIPDOWN hides the input panel; DONEBUTTON shows "ok" in the
// task bar while the dialog is active, and a tap on it sends WM_COMMAND IDOK to the dialog.
BOOL SHInitDialog(SHINITDLGINFO* info);

// Sends the message to the window that has the focus (the hot key of the Back key goes back to an
// edit control this way). Nothing when no window has the focus.
void SHSendBackToFocusWindow(UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Gestures ----
#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010
#define GN_CONTEXTMENU 1000
struct SHRGINFO {
  DWORD cbSize;
  HWND hwndClient;
  POINT ptDown;
  DWORD dwFlags;
};
static_assert(sizeof(SHRGINFO) == 32 && offsetof(SHRGINFO, ptDown) == 16,
              "SHRGINFO is laid out as on 64-bit Windows");
typedef SHRGINFO* PSHRGINFO;
// WM_NOTIFY to the parent of hwndClient with SHRG_NOTIFYPARENT (code GN_CONTEXTMENU).
struct NMRGINFO {
  NMHDR hdr;
  POINT ptAction;
  DWORD dwItemSpec;
};
typedef NMRGINFO* PNMRGINFO;
// Asks whether the pen held still at ptDown (client coordinates of hwndClient) for the context
// menu. No pen is held here: the answer is the one a test has set (wince_ui_testing.h), 0 (no
// gesture) by default. With SHRG_RETURNCMD the answer is returned (GN_CONTEXTMENU or 0); with
// SHRG_NOTIFYPARENT a recognised gesture is sent to the parent as WM_NOTIFY (ptAction in screen
// coordinates) and the result is TRUE. 0 for a record whose cbSize is not sizeof(SHRGINFO).
DWORD SHRecognizeGesture(SHRGINFO* info);
