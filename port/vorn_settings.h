// The settings of the device's files and of installs (the "File.*" and "Ams.*" system properties,
// from -D options or the registry) as vorn reads them: each is checked once, when the VM thread
// starts, and a value vorn cannot use is named in one line and taken out, so that every reader sees
// the setting's default. No limit is ever switched off by a value vorn cannot use.
#pragma once

#include <cstdint>

// Checks every setting of the table (port/vorn_settings.cpp); a bad one is named on standard
// output ("vorn: -DFile.suiteStorageSize=-1 ignored: ...; 4M holds") and removed. The number of
// settings named.
int Vorn_checkSettings();

// A size as the "File.*StorageSize" settings take it: decimal bytes, or a number and K/k (1,024)
// or M/m (1,048,576), at most 2^31 - 1 bytes; what follows the suffix is not read. 0 is a size
// (no limit, for the settings that take one). False for anything else (a sign, no digits, another
// suffix, a size beyond that).
bool Vorn_parseSize(const char* text, int64_t* bytes);
