// The user's UI language setting and the runtime's conversion to the device's code page.
#include <windows.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "wince_testing.h"

namespace {

// Every UTF-16 unit converts as glibc's Windows-1252 converter says, or not at all.
TEST(Wcstombs, AgreesWithIconvWindows1252) {
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    // Lone surrogate halves are skipped, as neither converter can take one as a whole character.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    // The bytes are little-endian to match the "UTF-16LE" source; for example 0x20AC gives 0xAC
    // then 0x20.
    char in[2] = {static_cast<char>(unit), static_cast<char>(unit >> 8)};
    char out[4];
    char* inPtr = in;
    size_t inLeft = 2;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // Null buffers reset the converter's state, so a failed unit cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A unit counts as convertible only if iconv succeeds and writes exactly one byte.
    const bool converts = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                          outPtr == out + 1;

    const WCHAR text[2] = {static_cast<WCHAR>(unit), 0};
    // The '#' fill shows whether wcstombs wrote the terminator into mine[1].
    char mine[2] = {'#', '#'};
    const size_t n = wcstombs(mine, text, sizeof mine);
    if (converts) {
      ASSERT_EQ(n, 1u) << std::hex << unit;
      ASSERT_EQ(mine[0], out[0]) << std::hex << unit;
      ASSERT_EQ(mine[1], '\0') << std::hex << unit;
    } else {
      ASSERT_EQ(n, static_cast<size_t>(-1)) << std::hex << unit;
    }
  }
  iconv_close(cd);
}

TEST(Wcstombs, CountsStopsAndTerminates) {
  const WCHAR text[] = u"ab\u00e9";
  char out[8] = "xxxxxxx";
  // With a null destination, the count is ignored and the length without the terminator is
  // returned: 3, for a, b and é.
  EXPECT_EQ(wcstombs(nullptr, text, 0), 3u);
  EXPECT_EQ(wcstombs(out, text, 2), 2u);
  EXPECT_EQ(std::string(out, 3), "abx") << "no terminator when the count is reached";
  EXPECT_EQ(wcstombs(out, text, 8), 3u);
  EXPECT_STREQ(out, "ab\xE9");
  // U+0100 has no Windows-1252 byte, so the whole call fails.
  EXPECT_EQ(wcstombs(out, u"a\u0100", 8), static_cast<size_t>(-1));
}

TEST(UiLanguage, ReadsTheMuiSettingElseEnglish) {
  wince::registryReset(false);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  // Only a nonzero DWORD that fits in a LANGID is taken. Zero, 0x00010407, the string "0407" and a
  // missing value all give 0x0409.
  const struct {
    const char* seed;
    LANGID expected;
  } cases[] = {
      {"[HKCU\\MUI]\n\"CurLang\"=dword:00000407\n", 0x0407},
      {"[HKCU\\MUI]\n\"CurLang\"=dword:00000000\n", 0x0409},
      {"[HKCU\\MUI]\n\"CurLang\"=dword:00010407\n", 0x0409},
      {"[HKCU\\MUI]\n\"CurLang\"=\"0407\"\n", 0x0409},
      {"[HKCU\\MUI]\n", 0x0409},
  };
  for (const auto& c : cases) {
    wince::registryReset(false);
    wince::registryLoadSeedText(c.seed);
    EXPECT_EQ(GetUserDefaultUILanguage(), c.expected) << c.seed;
  }
  // The final reset leaves no seeded MUI value behind for later tests.
  wince::registryReset(false);
}

}  // namespace
