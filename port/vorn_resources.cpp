#include "port/vorn_resources.h"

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

}  // namespace

HMODULE Vorn_programModule() {
  static std::once_flag once;
  std::call_once(once, [] { WinceRes_SetProgramStrings(kProgramStrings, sizeof kProgramStrings / sizeof kProgramStrings[0]); });
  return GetModuleHandleW(nullptr);
}
