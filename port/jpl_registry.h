// Reading a registry string of any length through the shell's registry-string reader.
#pragma once

#include <windows.h>

// A new zero-terminated copy of the REG_SZ value (null `valueName`: the key's default value), to be
// released with std::free; null when the value is missing, of another type, longer than the
// reader's largest buffer or the memory is missing. The buffer starts at 1,000 units and doubles
// while the reader answers that it is too small, at most 10 reads in all.
WCHAR* jpl_registryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName);
