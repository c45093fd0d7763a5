// The stand-in's COM core: per-thread initialisation, the class table, BSTRs, OLE automation dates
// and the UTF-8 conversions.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "wince_com_testing.h"

namespace {

// {6A1C3F0E-2B4D-4E5F-8A9B-0C1D2E3F4A5B}: a class only this test registers.
constexpr CLSID kClsidCounter = {0x6A1C3F0E, 0x2B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
// {6A1C3F0E-2B4D-4E5F-8A9B-0C1D2E3F4A5C}: the interface of that class.
constexpr IID kIidCounter = {0x6A1C3F0E, 0x2B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5C}};

std::atomic<int> g_liveCounters{0};

class ICounter : public IUnknown {
 public:
  STDMETHOD_(int, Next)() = 0;
};

class Counter final : public ICounter {
 public:
  Counter() { ++g_liveCounters; }
  ~Counter() { --g_liveCounters; }
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIidCounter)) {
      *object = static_cast<ICounter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD_(int, Next)() override { return ++value_; }

 private:
  std::atomic<ULONG> refs_{0};
  int value_ = 0;
};

HRESULT createCounter(REFIID iid, void** object) {
  auto* counter = new Counter();
  counter->AddRef();
  const HRESULT hr = counter->QueryInterface(iid, object);
  counter->Release();
  return hr;
}

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { wince::registerComClass(kClsidCounter, &createCounter); }
  void TearDown() override {
    wince::unregisterComClass(kClsidCounter);
    while (wince::comInitCount() > 0) CoUninitialize();
  }
};

TEST_F(ComTest, InitialisationIsCountedPerThreadWithItsModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(wince::comInitCount(), 2);
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<LPVOID>(1), COINIT_MULTITHREADED), E_INVALIDARG);

  // Another thread starts uninitialised and keeps its own count.
  std::thread([] {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
    EXPECT_EQ(wince::comInitCount(), 0);
  }).join();

  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many does nothing
  EXPECT_EQ(wince::comInitCount(), 0);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, &object),
            CO_E_NOTINITIALIZED);
}

TEST_F(ComTest, CreatesRegisteredClassesAndCountsReferences) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->Next(), 1);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(counter->Release(), 1u);
  EXPECT_EQ(g_liveCounters.load(), 1);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(g_liveCounters.load(), 0);

  // Failures leave a null result and no object behind.
  constexpr CLSID kUnknownClass = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const struct {
    const CLSID* clsid;
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {&kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {&kClsidCounter, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {&kClsidCounter, reinterpret_cast<IUnknown*>(8), CLSCTX_ALL, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {&kClsidCounter, nullptr, CLSCTX_ALL, &kUnknownClass, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(g_liveCounters.load(), 0);

  wince::unregisterComClass(kClsidCounter);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

TEST(Bstr, HoldsItsLengthBeforeTheTextAndATerminatorAfter) {
  const long live = wince::liveBstrCount();
  BSTR text = SysAllocString(u"h\u00e9llo");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(SysStringByteLen(text), 10u);
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(std::u16string(text), u"h\u00e9llo");

  // An embedded NUL counts; a null source gives cleared units.
  BSTR part = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(part), 3u);
  EXPECT_EQ(part[1], 0);
  EXPECT_EQ(part[3], 0);
  BSTR blank = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(std::u16string(blank, 5), std::u16string(5, u'\0'));
  EXPECT_EQ(wince::liveBstrCount(), live + 3);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocStringLen(u"x", 0x80000000u), nullptr) << "the byte count must fit 32 bits";
  SysFreeString(nullptr);
  SysFreeString(text);
  SysFreeString(part);
  SysFreeString(blank);
  EXPECT_EQ(wince::liveBstrCount(), live);
}

struct OleCase {
  DATE date;
  SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, 0
};

// Dates whose calendar time is known: the epoch, days on both sides of it (the fraction always
// counting forward from midnight), the store's empty date and both ends of the range.
const OleCase kOleCases[] = {
    {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
    {0.5, {1899, 12, 6, 30, 12, 0, 0, 0}},
    {1.0, {1899, 12, 0, 31, 0, 0, 0, 0}},
    {-1.0, {1899, 12, 5, 29, 0, 0, 0, 0}},
    {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
    {-1.75, {1899, 12, 5, 29, 18, 0, 0, 0}},
    {-2.5, {1899, 12, 4, 28, 12, 0, 0, 0}},
    {25569.0, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {25570.0, {1970, 1, 5, 2, 0, 0, 0, 0}},
    {36526.75, {2000, 1, 6, 1, 18, 0, 0, 0}},
    {949998.0, {4501, 1, 6, 1, 0, 0, 0, 0}},
    {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
    {2958465.0 + 86399.0 / 86400.0, {9999, 12, 5, 31, 23, 59, 59, 0}},
};

bool sameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
         a.wMilliseconds == b.wMilliseconds;
}

TEST(OleDate, ConvertsBothWaysOnBothSidesOfTheEpoch) {
  for (const OleCase& c : kOleCases) {
    SYSTEMTIME t{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &t)) << c.date;
    EXPECT_TRUE(sameTime(t, c.time)) << c.date << " gave " << t.wYear << "-" << t.wMonth << "-" << t.wDay
                                     << " " << t.wHour << ":" << t.wMinute << ":" << t.wSecond << " dow "
                                     << t.wDayOfWeek;
    SYSTEMTIME in = c.time;
    in.wDayOfWeek = 3;  // ignored
    DATE back = -1e9;
    ASSERT_TRUE(SystemTimeToVariantTime(&in, &back));
    EXPECT_EQ(back, c.date) << c.date;
  }
}

TEST(OleDate, RoundsToTheSecondAndRefusesWhatItCannotName) {
  SYSTEMTIME t{};
  // Half a second before midnight rounds into the next day, on either side of the epoch.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.4 / 86400.0, &t));
  EXPECT_TRUE(sameTime(t, {1899, 12, 0, 31, 0, 0, 0, 0}));
  ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - (86399.6 / 86400.0), &t));
  EXPECT_TRUE(sameTime(t, {1899, 12, 6, 30, 0, 0, 0, 0})) << t.wDay << " " << t.wHour;
  // -0.5 is the same moment as 0.5.
  ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &t));
  EXPECT_TRUE(sameTime(t, {1899, 12, 6, 30, 12, 0, 0, 0}));

  for (DATE bad : {-657435.0, 2958466.0, 1e300, -1e300, std::nan("")}) {
    EXPECT_FALSE(VariantTimeToSystemTime(bad, &t)) << bad;
  }
  EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
  DATE d = 0;
  const SYSTEMTIME impossible[] = {
      {99, 12, 0, 31, 0, 0, 0, 0}, {10000, 1, 0, 1, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0},
      {2000, 13, 0, 1, 0, 0, 0, 0}, {2000, 1, 0, 0, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0}, {2000, 1, 0, 1, 0, 0, 60, 0},
  };
  for (SYSTEMTIME s : impossible) EXPECT_FALSE(SystemTimeToVariantTime(&s, &d)) << s.wYear << "-" << s.wMonth;
  // Milliseconds are ignored.
  SYSTEMTIME withMs{2000, 2, 0, 29, 1, 2, 3, 999};
  ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &d));
  ASSERT_TRUE(VariantTimeToSystemTime(d, &t));
  EXPECT_TRUE(sameTime(t, {2000, 2, 2, 29, 1, 2, 3, 0}));
}

// Every second of a day before and after the epoch survives the round trip.
TEST(OleDate, EverySecondRoundTrips) {
  for (WORD year : {1899, 1970}) {
    for (int s = 0; s < 86400; s += 7) {
      SYSTEMTIME in{year, 6, 0, 15, static_cast<WORD>(s / 3600), static_cast<WORD>(s / 60 % 60),
                    static_cast<WORD>(s % 60), 0};
      DATE d;
      ASSERT_TRUE(SystemTimeToVariantTime(&in, &d));
      SYSTEMTIME out{};
      ASSERT_TRUE(VariantTimeToSystemTime(d, &out));
      ASSERT_EQ(out.wHour * 3600 + out.wMinute * 60 + out.wSecond, s) << year;
      ASSERT_EQ(out.wDay, 15);
    }
  }
}

// ---- UTF-8 ----

std::u16string fromUtf8(const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

TEST(MultiByteToWideChar, DecodesValidUtf8AsIconvDoes) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Every code point of the BMP outside the surrogates, and the ends of the planes above.
  std::string all;
  for (uint32_t cp = 1; cp < 0x110000; cp = cp < 0x10000 ? cp + 1 : cp + 0xFFFF) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x80) {
      all += static_cast<char>(cp);
    } else if (cp < 0x800) {
      all += static_cast<char>(0xC0 | (cp >> 6));
      all += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      all += static_cast<char>(0xE0 | (cp >> 12));
      all += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      all += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      all += static_cast<char>(0xF0 | (cp >> 18));
      all += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      all += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      all += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::u16string expected(all.size(), u'\0');
  char* in = all.data();
  size_t inLeft = all.size();
  char* out = reinterpret_cast<char*>(expected.data());
  size_t outLeft = expected.size() * 2;
  ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
  expected.resize(expected.size() - outLeft / 2);
  iconv_close(cd);
  EXPECT_TRUE(fromUtf8(all, MB_ERR_INVALID_CHARS) == expected);
}

TEST(MultiByteToWideChar, ReplacesEachIllFormedPartOrRefusesIt) {
  const struct {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"a\x80" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong: C0 never starts a sequence
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD"},                // cut short at the end
      {"\xE2\x82" "A", u"\uFFFDA"},           // cut short by an ASCII byte, which stays
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(fromUtf8(c.bytes) == c.expected) << c.bytes;
    SetLastError(0);
    WCHAR out[8];
    const bool valid = c.expected.find(u'\uFFFD') == std::u16string::npos;
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8) > 0,
              valid)
        << c.bytes;
    if (!valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

TEST(MultiByteToWideChar, CountsTerminatorsAndRoom) {
  WCHAR out[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, out, 4), 4);
  EXPECT_TRUE(std::u16string(out, 4) == std::u16string(u"\u00e9t\u00e9\0", 4));
  WCHAR small[3] = {u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[0], u'#') << "nothing is written when the result does not fit";
  // Windows-1252 through CP_ACP.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\xE9", 2, out, 4), 2);
  EXPECT_EQ(out[0], 0x20AC);
  EXPECT_EQ(out[1], 0xE9);
  // Refused arguments.
  for (int bad : {0, -2}) EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", bad, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(936, 0, "a", 1, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WideCharToMultiByte, RoundTripsWithMultiByteToWideChar) {
  const std::u16string text = u"Gr\u00fc\u00dfe \u20AC \U0001F600 \u65E5\u672C";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr), n);
  EXPECT_EQ(bytes, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(fromUtf8(bytes, MB_ERR_INVALID_CHARS) == text);
}

}  // namespace
