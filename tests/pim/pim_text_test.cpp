// PIM text building: property lines, dates, quoted-printable, Base64 and the item blob.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "kernel/java_throw.h"
#include "pim/jpl_base64.h"
#include "pim/jpl_pim_text.h"
#include "tests/kernel/engine_fixture.h"
#include "wince_com_testing.h"
#include "wince_testing.h"

namespace {

std::u16string text(BSTR b) { return b == nullptr ? u"<null>" : std::u16string(b, SysStringLen(b)); }

// Takes a BSTR result, checks it and frees it.
std::u16string take(BSTR b) {
  std::u16string t = text(b);
  SysFreeString(b);
  return t;
}

class PimText : public ::testing::Test {
 protected:
  void SetUp() override { live_ = wince::liveBstrCount(); }
  void TearDown() override { EXPECT_EQ(wince::liveBstrCount(), live_) << "every text is freed"; }
  long live_ = 0;
};

TEST_F(PimText, AppendJoinsAndFreesTheFirstText) {
  EXPECT_EQ(jpl_pim_bstrAppend(nullptr, nullptr), nullptr);
  BSTR a = jpl_pim_bstrAppend(nullptr, u"BEGIN");
  EXPECT_EQ(text(a), u"BEGIN");
  EXPECT_EQ(jpl_pim_bstrAppend(a, nullptr), a) << "a null addition keeps the text itself";
  a = jpl_pim_bstrAppend(a, u":VCARD");
  a = jpl_pim_bstrAppend(a, u"");
  EXPECT_EQ(take(a), u"BEGIN:VCARD");
}

TEST_F(PimText, PropertyLines) {
  BSTR t = jpl_pim_appendProperty(nullptr, u"FN", u"Ann Lee", nullptr);
  t = jpl_pim_appendProperty(t, u"NOTE", u"=soft=\r\n", u"ENCODING=QUOTED-PRINTABLE");
  t = jpl_pim_appendProperty(t, u"TEL", nullptr, nullptr);  // a null value adds nothing
  t = jpl_pim_appendProperty(t, nullptr, u"x", nullptr);
  t = jpl_pim_appendProperty(t, u"TEL", u"", u"TYPE=HOME");
  EXPECT_EQ(take(t), u"FN:Ann Lee\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=soft=\r\n\r\nTEL;TYPE=HOME:\r\n");
}

// A value with line breaks cannot start lines of its own: a later commit would read a planted
// UID line as the item's identifier and change another item.
TEST_F(PimText, ControlCharactersInAValueCannotPlantLines) {
  BSTR t = jpl_pim_appendProperty(nullptr, u"BEGIN", u"VCARD", nullptr);
  t = jpl_pim_appendProperty(t, u"N", u"Lee\r\nUID:0000002a\r\nX", nullptr);
  t = jpl_pim_appendProperty(t, u"ORG", u"tab\tstays", nullptr);
  t = jpl_pim_appendProperty(t, u"TITLE", u"bell\x07", u"CHARSET=UTF-8");
  EXPECT_EQ(take(t),
            u"BEGIN:VCARD\r\n"
            u"N;ENCODING=QUOTED-PRINTABLE:Lee=0D=0AUID:0000002a=0D=0AX\r\n"
            u"ORG:tab\tstays\r\n"
            u"TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:bell=07\r\n");
}

TEST_F(PimText, DateText) {
  const SYSTEMTIME t{2009, 3, 6, 7, 5, 4, 3, 999};
  EXPECT_EQ(take(jpl_pim_formatDateTime(&t)), u"20090307T050403");
  const SYSTEMTIME early{100, 1, 5, 1, 0, 0, 0, 0};
  EXPECT_EQ(take(jpl_pim_formatDateTime(&early)), u"01000101T000000");
  EXPECT_EQ(jpl_pim_formatDateTime(nullptr), nullptr);
}

TEST(PimDates, JavaTimeToStoreDate) {
  constexpr int64_t kDay = 86400000;
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(kDay), 25570.0);
  EXPECT_NEAR(jpl_pim_javaTimeToOleDate(-1000), 25568.99998842, 1e-8);
  EXPECT_LT(jpl_pim_javaTimeToOleDate(-1000), 25569.0);
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(1500), jpl_pim_javaTimeToOleDate(1000));
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(-25569 * kDay), 0.0);
  // Before 1899-12-30 whole days count back and the fraction still counts forward.
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(-25569 * kDay - 6 * 3600000), -1.75);  // 1899-12-29 18:00
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(-25570 * kDay), -1.0);
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(-25570 * kDay - 18 * 3600000), -2.25);  // 1899-12-28 06:00

  // 0 stands for now: the device's local time.
  wince::FakeClock clock(0, wince::FakeClock::kDefaultLocalMs + 43200000);  // 2010-01-01 12:00
  wince::ScopedClock scoped(clock);
  EXPECT_EQ(jpl_pim_javaTimeToOleDate(0), 40179.5);
}

// Every second-aligned date from 1700 to 2200 (in steps of about 11 days and 7 hours) comes out
// as the calendar time that the C library's gmtime gives for it.
TEST(PimDates, AgreeWithTheCLibrarysCalendar) {
  for (int64_t s = -8520336000LL; s < 7258118400LL; s += 977777) {
    const time_t when = static_cast<time_t>(s);
    tm utc{};
    ASSERT_NE(gmtime_r(&when, &utc), nullptr);
    SYSTEMTIME got{};
    ASSERT_TRUE(VariantTimeToSystemTime(jpl_pim_javaTimeToOleDate(s * 1000 + (s >= 0 ? 999 : 0)), &got)) << s;
    ASSERT_EQ(got.wYear, utc.tm_year + 1900) << s;
    ASSERT_EQ(got.wMonth, utc.tm_mon + 1) << s;
    ASSERT_EQ(got.wDay, utc.tm_mday) << s;
    ASSERT_EQ(got.wHour * 3600 + got.wMinute * 60 + got.wSecond, utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec)
        << s;
  }
}

std::u16string qp(const std::u16string& in) {
  return take(jpl_pim_quotedPrintable(SysAllocStringLen(in.data(), static_cast<UINT>(in.size()))));
}

TEST_F(PimText, QuotedPrintable) {
  const std::u16string seventy(70, u'a');
  EXPECT_EQ(qp(seventy), std::u16string(65, u'a') + u"=\r\n" + std::u16string(5, u'a'));
  EXPECT_EQ(qp(u"a=b"), u"a=3Db");
  EXPECT_EQ(qp(u"one\r\ntwo"), u"one=0D=0Atwo");
  EXPECT_EQ(qp(u"caf\u00e9"), u"caf=C3=A9");
  EXPECT_EQ(qp(std::u16string(63, u'x') + u" y"), std::u16string(63, u'x') + u" y=\r\n");
  EXPECT_EQ(qp(std::u16string(64, u'x') + u" y"), std::u16string(64, u'x') + u"=20=\r\ny");
  EXPECT_EQ(qp(u"\x7F~!<>"), u"=7F~!<>");
  EXPECT_EQ(jpl_pim_quotedPrintable(nullptr), nullptr);
  EXPECT_EQ(qp(u""), u"<null>") << "nothing to convert is a failed conversion: the property is left out";
}

TEST(QpEncodeChar, BoundsEveryWriteSoftLineBreaksIncluded) {
  const std::vector<uint8_t> ff(1000, 0xFF);
  // 1000 bytes of =FF take 3000 characters and 45 soft line breaks (every 22 bytes): 3135.
  for (int32_t room : {3003, 3134, 3135}) {
    std::vector<char> out(static_cast<size_t>(room));  // exactly the room: the sanitizer sees a stray write
    int32_t capacity = room;
    const int32_t ok = jpl_pim_qpEncodeChar(ff.data(), 1000, out.data(), &capacity);
    if (room < 3135) {
      EXPECT_EQ(ok, 0) << room;
    } else {
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(capacity, 3135);
      std::string firstLine;
      for (int i = 0; i < 22; ++i) firstLine += "=FF";
      EXPECT_EQ(std::string(out.data(), 69), firstLine + "=\r\n");
    }
  }
  char out[16];
  int32_t capacity = 5;
  EXPECT_EQ(jpl_pim_qpEncodeChar(ff.data(), 1, out, &capacity), 0) << "below 3 x count + 3";
  capacity = 16;
  EXPECT_EQ(jpl_pim_qpEncodeChar(nullptr, 1, out, &capacity), 0);
  EXPECT_EQ(jpl_pim_qpEncodeChar(ff.data(), 1, nullptr, &capacity), 0);
  EXPECT_EQ(jpl_pim_qpEncodeChar(ff.data(), 1, out, nullptr), 0);
  EXPECT_EQ(jpl_pim_qpEncodeChar(ff.data(), 0, out, &capacity), 1);
  EXPECT_EQ(capacity, 0);
}

// ---- Base64 ----

std::string encode(const std::string& bytes) {
  char* t = jpl_base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  std::string out = t != nullptr ? t : "<null>";
  jpl_base64_free(t);
  return out;
}

// The decoded bytes, or "<-1>".
std::string decode(const char* text) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
  const int32_t n = jpl_base64_decode(text, &bytes);
  if (n < 0) {
    EXPECT_EQ(bytes, nullptr);
    return "<-1>";
  }
  std::string out(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
  jpl_base64_free(bytes);
  return out;
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const char* const kVectors[][2] = {{"f", "Zg=="},     {"fo", "Zm8="},     {"foo", "Zm9v"},
                                     {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  EXPECT_EQ(encode(""), "");
  for (const auto& v : kVectors) {
    EXPECT_EQ(encode(v[0]), v[1]);
    EXPECT_EQ(decode(v[1]), v[0]);
  }
  // The last group may lack its padding.
  EXPECT_EQ(decode("Zg"), "f");
  EXPECT_EQ(decode("Zm8"), "fo");
  EXPECT_EQ(decode("Zm9vYmE"), "fooba");
  EXPECT_EQ(decode("+/+/"), "\xFB\xFF\xBF");
}

TEST(Base64, RefusesMalformedTexts) {
  const char* const kBad[] = {
      "",          // empty
      "Z",         // one character left in the last group
      "Zm9vY",     // the same after a full group
      "Zm9v!m9v",  // outside the alphabet in a full group
      "Zm\xC3\xA9",  // bytes above 'z'
      "Zg=a",      // padding inside the last group
      "Z===",      // the short group's second character is padding
      "Z=",        // a short group of padding
      "Zm=8",      // padding in the middle
      "=m9v",      // padding in a full group
      "Zm9vY!==",  // the short group's characters are checked too
      "Zm9vYm!=",
      "Zm!",
  };
  for (const char* bad : kBad) EXPECT_EQ(decode(bad), "<-1>") << bad;
  uint8_t* out = nullptr;
  EXPECT_EQ(jpl_base64_decode(nullptr, &out), -1);
  EXPECT_EQ(jpl_base64_decode("Zg==", nullptr), -1);
  EXPECT_EQ(jpl_base64_encode(nullptr, 1), nullptr);
  EXPECT_EQ(jpl_base64_encode(reinterpret_cast<const uint8_t*>("x"), -1), nullptr);
}

// Encoding agrees with OpenSSL's, and decoding gives the bytes back, over random inputs.
TEST(Base64, AgreesWithOpenSslAndRoundTrips) {
  std::mt19937 random(7);
  for (int n = 0; n < 400; ++n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::vector<unsigned char> reference(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(reference.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    const std::string mine = encode(bytes);
    ASSERT_EQ(mine, std::string(reinterpret_cast<char*>(reference.data()), static_cast<size_t>(length))) << n;
    if (n > 0) {
      ASSERT_EQ(decode(mine.c_str()), bytes) << n;
    }
  }
}

// ---- The item blob ----

class PimBlob : public PimText {
 protected:
  void SetUp() override {
    PimText::SetUp();
    vorn::startVm(false);
  }
  void TearDown() override {
    vorn::stopVm();
    PimText::TearDown();
  }
};

TEST_F(PimBlob, HoldsTheCountTheUtf8TextAndItsZero) {
  BSTR t = SysAllocString(u"N:Lee\r\nNOTE:caf\u00e9 \U0001F600\r\n");
  vorn::ArrayObject* blob = jpl_pim_itemBlob(t);
  ASSERT_NE(blob, nullptr);
  // The kernel's UTF-8: each half of a surrogate pair takes three bytes.
  const std::string expected = "N:Lee\r\nNOTE:caf\xC3\xA9 \xED\xA0\xBD\xED\xB8\x80\r\n";
  const int32_t count = static_cast<int32_t>(expected.size()) + 1;
  ASSERT_EQ(blob->length, count + 4);
  const uint8_t* b = blob->elements<uint8_t>();
  EXPECT_EQ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), expected.size()), expected);
  EXPECT_EQ(b[4 + expected.size()], 0);

  vorn::ArrayObject* empty = jpl_pim_itemBlob(nullptr);
  ASSERT_EQ(empty->length, 5);
  EXPECT_EQ(empty->elements<uint8_t>()[3], 1);
  EXPECT_EQ(empty->elements<uint8_t>()[4], 0);
}

}  // namespace
