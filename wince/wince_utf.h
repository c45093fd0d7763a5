// Text helpers of the stand-in: UTF-8 and UTF-16 conversions (seed files, host file names, debug
// output) and the case folding under which registry keys and file names compare.
// Both conversions are strict: text that does not convert is refused, never patched up.
#pragma once

#include <string>
#include <string_view>

namespace wince {

// Decodes strict UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF).
bool utf8ToUtf16(std::string_view in, std::u16string* out);
// Encodes UTF-16; false at an unpaired surrogate.
bool utf16ToUtf8(std::u16string_view in, std::string* out);
// Appends one code point (below 0x110000) as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Folds a UTF-16 unit for comparison without regard to case: the capitals of ASCII, Latin-1,
// Latin Extended-A, basic Greek and Cyrillic become small letters (final sigma becomes sigma).
char16_t foldCase(char16_t c);
bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace wince
