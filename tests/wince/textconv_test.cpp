// The 8-bit to UTF-16 runtime conversion and WideCharToMultiByte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Mbstowcs, WidensWindows1252) {
  WCHAR out[16];
  EXPECT_EQ(mbstowcs(out, "A\x80\xE9\x81", 16), 4u);
  EXPECT_EQ(std::u16string(out), std::u16string(u"A\u20AC\u00E9\u0081"));
  EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), "abcdef", 0), 6u);
  // Without room for the terminator the units are written and not terminated.
  out[3] = u'#';
  EXPECT_EQ(mbstowcs(out, "abc", 3), 3u);
  EXPECT_EQ(out[3], u'#');
  EXPECT_EQ(mbstowcs(out, "abcdef", 2), 2u);
  EXPECT_EQ(mbstowcs(out, nullptr, 2), static_cast<size_t>(-1));
}

TEST(WideCharToMultiByte, Utf8) {
  char out[32];
  // With the terminator, surrogate pairs and a lone surrogate.
  const char16_t text[] = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr), 11);
  EXPECT_STREQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 11);
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, sizeof out, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(out, 5), "x\xEF\xBF\xBDy");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Too small: nothing written.
  out[0] = '#';
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 10, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], '#');
  // Refused arguments.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 0, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, "?", nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(936, 0, text, -1, out, sizeof out, nullptr, nullptr), 0);
}

TEST(WideCharToMultiByte, DeviceCodePage) {
  char out[8];
  BOOL used = TRUE;
  const char16_t text[] = u"\u20AC\u00E9";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, nullptr, &used), 2);
  EXPECT_EQ(std::string(out, 2), "\x80\xE9");
  EXPECT_FALSE(used);
  const char16_t greek[] = u"\u03A9x";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, greek, 2, out, sizeof out, "*", &used), 2);
  EXPECT_EQ(std::string(out, 2), "*x");
  EXPECT_TRUE(used);
}

}  // namespace
