// The locale and the language resource module.
//
// The device's UI language picks one of 24 locales: the locale sets "microedition.locale" and
// names the language resource module ("vorn.exe.<langid>.mui"), from which the launcher and the
// native widgets take their texts. Strings of the module are addressed as kind x 1000 + n, and
// each is stored with a terminating NUL that its stored length counts; readers drop that unit.
//
// The locale and the module are settled once, by the first caller that needs the module, on the
// VM thread or the UI thread: the check and the load run under one lock. The module stays loaded.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

struct VornLocale {
  uint32_t langId;  // the locale's own language id, which names its module
  char name[16];    // "en-US" ..., zero-padded
};
inline constexpr int32_t kVornLocaleCount = 24;
// The row of a locale index, in the table's order (0 en-US ... 23 pt-BR); null outside 0 to 23.
const VornLocale* Vorn_localeRow(int32_t index);

// The locale index (0 to 23) of a UI language id; 0 (en-US) for every id the table does not map.
int32_t Vorn_localeIndexForLangId(uint32_t langId);

// Stores the locale index and sets "microedition.locale" to the locale's name; returns
// Vorn_setProperty's result. An index outside 0 to 23 changes nothing and returns `unused`.
const char* Vorn_setLocale(const char* unused, int32_t index);
// The locale index in effect (0 until set).
int32_t Vorn_localeIndex();

// Loads the language resource module unless loaded: sets the locale from the UI language, then
// loads "vorn.exe.<the locale's language id>.mui", else "vorn.exe.0409.mui", else uses the
// program's own module.
void Vorn_loadResourceModule();
// The language resource module, loaded first when needed.
HMODULE Vorn_getResourceModule();

// Copies the text of string `id` of the language resource module, without its stored NUL, into
// buffer (capacity units, terminated): "<unknown>" when the module has no such string or the id
// is above 65535. Returns the number of units written without the terminator. Runs on any thread
// and makes no Java object (the UI thread's prompts use it).
int32_t Vorn_loadLocalizedText(int64_t id, char16_t* buffer, int32_t capacity);

extern "C" {

// The localized string kind x 1000 + n (kinds 2, 3, 4, 6 and 7), as a new String; "<unknown>" for
// any other kind, a negative or too large id, or a missing string. VM thread.
vorn::StringObject* OPL_os_getLocalizedString(vorn::ClassObject* cls, int32_t kind, int32_t n);

}  // extern "C"

// Test hook: forgets the module (freeing it) and the locale index, as at process start.
void Vorn_resetLocaleForTesting();
