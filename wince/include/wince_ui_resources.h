// The user-interface resources of the program: menu templates, soft-key bar (menu bar)
// definitions and dialog templates. On the phone they are compiled into the program file and
// found by id through its module handle; here the program hands them to the stand-in at start-up,
// as the platform's loader maps the program file's resources, and LoadMenuW, SHCreateMenuBar and
// DialogBoxParamW look them up by id (the module handle is not consulted). Setting an id again
// replaces its resource; the texts are copied.
#pragma once

#include <windows.h>

#include <cstddef>

// One item of a menu template, in template order: an item with MF_POPUP is followed by the items
// of its sub-menu; MF_END marks the last item of a (sub-)menu. Flags as for AppendMenuW
// (MF_STRING, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_POPUP) plus MF_END.
struct WinceRes_MenuItem {
  UINT flags;
  UINT id;
  const WCHAR* text;
};
void WinceRes_SetMenu(UINT id, const WinceRes_MenuItem* items, size_t count);

// One button of a menu bar definition, as the shell's menu-bar resource holds it (the text already
// resolved from its string-table entry): image index (I_IMAGENONE -2 for none), command id,
// TBSTATE_ bits, TBSTYLE_ bits, text, and the index of the pop-up in the bar's menu that a
// TBSTYLE_DROPDOWN button opens (-1 for none).
struct WinceRes_MenuBarButton {
  int image;
  int id;
  BYTE state;
  BYTE style;
  const WCHAR* text;
  int subMenu;
};
// A menu bar definition: the menu it takes its pop-ups from (0 for none) and its buttons.
void WinceRes_SetMenuBar(UINT id, UINT menuId, const WinceRes_MenuBarButton* buttons, size_t count);

// A dialog template without controls: style, extended style, position and size in dialog units,
// caption, font size and face.
struct WinceRes_Dialog {
  DWORD style;
  DWORD exStyle;
  short x;
  short y;
  short cx;
  short cy;
  const WCHAR* caption;
  WORD fontSize;
  const WCHAR* fontFace;
};
void WinceRes_SetDialog(UINT id, const WinceRes_Dialog& dialog);
