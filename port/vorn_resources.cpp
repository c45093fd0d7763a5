#include "port/vorn_resources.h"

#include <commctrl.h>
#include <wince_ui_resources.h>

#include <mutex>
#include <string>

namespace {

// The program's string table. These are plain resource strings of the program file, without the
// stored NUL of the language modules.
constexpr WinceRes_String text(UINT id, const char16_t* units) {
  return {id, units, static_cast<UINT>(std::char_traits<char16_t>::length(units))};
}
constexpr WinceRes_String kProgramStrings[] = {
    text(128, u"Vorn NativeUI"),
    text(40001, u" "),
    text(40002, u"Menu"),
};

// The soft-key bars of the form window: 128 with a left key and the "Menu" drop-down (menu 128's
// pop-up), 129 and 130 with two plain keys. Bar 104 and menu 108 are part of the program file and
// unused.
constexpr WinceRes_MenuItem kMenu128[] = {
    {MF_STRING, 102, u" "},
    {MF_POPUP | MF_END, 0, u"Menu"},
    {MF_STRING | MF_END, 0xFFFF, u" "},
};
constexpr WinceRes_MenuItem kMenu108[] = {{MF_STRING | MF_END, 102, u"Done"}};
constexpr BYTE kAutoSize = TBSTYLE_AUTOSIZE;
constexpr BYTE kDropDown = TBSTYLE_DROPDOWN;
constexpr BYTE kEnabled = TBSTATE_ENABLED;
constexpr WinceRes_MenuBarButton kBar128[] = {
    {-2, 102, kEnabled, kAutoSize, u" ", -1},
    {-2, 103, kEnabled, kAutoSize | kDropDown, u"Menu", 1},
};
constexpr WinceRes_MenuBarButton kBarTwoKeys[] = {
    {-2, 102, kEnabled, kAutoSize, u" ", -1},
    {-2, 103, kEnabled, kAutoSize, u" ", -1},
};
constexpr WinceRes_MenuBarButton kBar104[] = {
    {-2, 105, kEnabled, kAutoSize, u" ", -1},
    {-2, 106, kEnabled, kAutoSize, u" ", -1},
    {-2, 107, kEnabled, kAutoSize, u" ", -1},
};

template <class T, size_t N>
constexpr size_t countOf(const T (&)[N]) {
  return N;
}

}  // namespace

HMODULE Vorn_programModule() {
  static std::once_flag once;
  std::call_once(once, [] {
    WinceRes_SetProgramStrings(kProgramStrings, countOf(kProgramStrings));
    WinceRes_SetMenu(128, kMenu128, countOf(kMenu128));
    WinceRes_SetMenu(108, kMenu108, countOf(kMenu108));
    WinceRes_SetMenuBar(128, 128, kBar128, countOf(kBar128));
    WinceRes_SetMenuBar(129, 0, kBarTwoKeys, countOf(kBarTwoKeys));
    WinceRes_SetMenuBar(130, 0, kBarTwoKeys, countOf(kBarTwoKeys));
    WinceRes_SetMenuBar(104, 0, kBar104, countOf(kBar104));
    // The popup ChoiceGroup's dialog: no controls, sized to the screen when it opens.
    WinceRes_SetDialog(107, WinceRes_Dialog{WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 130, 98,
                                            u"Popup Choicegroup", 10, u"Nina"});
  });
  return GetModuleHandleW(nullptr);
}
