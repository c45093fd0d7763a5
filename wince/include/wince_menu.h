// Included through <windows.h>.
// Menus: menu handles with their items, menus from the program's menu templates
// (wince_ui_resources.h), and TrackPopupMenuEx, a modal pop-up drawn on the screen and driven by
// keys and taps.
#pragma once

#define ERROR_INVALID_MENU_HANDLE 1401
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

#define MF_INSERT 0x00000000
#define MF_CHANGE 0x00000080
#define MF_APPEND 0x00000100
#define MF_DELETE 0x00000200
#define MF_REMOVE 0x00001000
#define MF_BYCOMMAND 0x00000000
#define MF_BYPOSITION 0x00000400
#define MF_SEPARATOR 0x00000800
#define MF_ENABLED 0x00000000
#define MF_GRAYED 0x00000001
#define MF_DISABLED 0x00000002
#define MF_UNCHECKED 0x00000000
#define MF_CHECKED 0x00000008
#define MF_STRING 0x00000000
#define MF_BITMAP 0x00000004
#define MF_OWNERDRAW 0x00000100
#define MF_POPUP 0x00000010
#define MF_MENUBARBREAK 0x00000020
#define MF_MENUBREAK 0x00000040
#define MF_END 0x00000080  // in a menu template: the last item of its (sub-)menu

#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_GRAYED 0x00000003
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020

// The platform's record (without the bitmap item of the desktop's).
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
};
static_assert(sizeof(MENUITEMINFOW) == 72 && offsetof(MENUITEMINFOW, hSubMenu) == 24 &&
                  offsetof(MENUITEMINFOW, dwTypeData) == 56,
              "MENUITEMINFOW is laid out as on 64-bit Windows");
typedef MENUITEMINFOW* LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;

// Menu handles are never reused while the process runs; a destroyed menu's handle fails with
// ERROR_INVALID_MENU_HANDLE. Items are named by command id (MF_BYCOMMAND, searched through the
// sub-menus too) or by position (MF_BYPOSITION).
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its sub-menus
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCWSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // a sub-menu stays
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // a sub-menu is destroyed
// The previous MF_CHECKED / MF_GRAYED | MF_DISABLED state, or (DWORD)-1 when there is no item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);  // (UINT)-1 for a sub-menu or no item
HMENU GetSubMenu(HMENU menu, int position);
// A menu made from the program's menu template `name` (wince_ui_resources.h); null with
// ERROR_RESOURCE_NAME_NOT_FOUND (1814) when there is none.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define GetMenuItemInfo GetMenuItemInfoW
#define LoadMenu LoadMenuW

#define TPM_LEFTBUTTON 0x0000
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_HORIZONTAL 0x0000
#define TPM_VERTICAL 0x0040
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100
struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
typedef TPMPARAMS* LPTPMPARAMS;
// Shows the pop-up menu at the screen point (placed by the TPM_ alignment, kept on the screen)
// above every other window and runs a modal loop on the calling thread (messages that other
// threads send are handled inside it) until an item is chosen or the menu is dismissed:
//   Up, Down      move the highlight over the items that are not separators (wrapping)
//   Right, Enter  open the highlighted sub-menu; Enter and VK_ACTION choose a plain item
//   Left, Escape  close the open sub-menu, or the menu itself at the top level
//   F1, F2        dismiss the menu (the soft keys)
//   a tap         chooses the item under it, opens a sub-menu; a tap outside the menu dismisses it
// Grayed items are highlighted but never chosen. Keys and taps go to the menu while it is up.
// With TPM_RETURNCMD the result is the chosen command id, or 0; otherwise a choice sends
// WM_COMMAND (id, 0) to `owner` and the result is TRUE when an item was chosen.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
