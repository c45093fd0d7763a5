// UTF-8 and UTF-16 conversions of the port's own texts (folder paths, property values), which may
// be cut to a byte or unit limit; a cut never splits a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-16 to UTF-8, at most `maxBytes` bytes (whole characters only). Unpaired surrogates become
// U+FFFD.
std::string jpl_utf16ToUtf8(std::u16string_view text, size_t maxBytes);
// UTF-8 to UTF-16, at most `maxUnits` units (a surrogate pair is not split). Bytes that do not
// decode become U+FFFD.
std::u16string jpl_utf8ToUtf16(std::string_view text, size_t maxUnits);
// The longest prefix of UTF-8 text that has at most `maxBytes` bytes and ends at a character
// boundary.
size_t jpl_utf8CutLength(std::string_view text, size_t maxBytes);
