// The locale table, the locale property and the language resource module: which module a UI
// language loads, the fall-backs, the stored NUL of module strings, and one load for two threads.
#include "port/vorn_os_locale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "port/vorn_properties.h"
#include "tests/support/temp_device_root.h"
#include "wince_module_testing.h"
#include "wince_testing.h"

namespace {

constexpr char kSignature[] = "VORN RESOURCE MODULE 1\n";

std::string localeProperty() {
  char value[32];
  return Vorn_copyProperty("microedition.locale", value, sizeof value) < 0 ? "<absent>" : value;
}

std::u16string localizedText(int64_t id) {
  char16_t text[64];
  const int32_t n = Vorn_loadLocalizedText(id, text, 64);
  return std::u16string(text, static_cast<size_t>(n));
}

void setUiLanguage(uint32_t langId) {
  wince::registryReset(false);
  char seed[64];
  std::snprintf(seed, sizeof seed, "[HKCU\\MUI]\n\"CurLang\"=dword:%08x\n", langId);
  wince::registryLoadSeedText(seed);
}

TEST(LocaleTable, EveryMappedUiLanguageAndTheRest) {
  struct Row {
    int32_t index;
    uint32_t langId;
    const char* name;
    std::vector<uint32_t> mapped;
  };
  std::vector<uint32_t> spanish;
  for (uint32_t id = 0x040A; id <= 0x500A; id += 0x400) spanish.push_back(id);
  ASSERT_EQ(spanish.size(), 20u);
  const Row rows[] = {
      {0, 0x0409, "en-US", {0x0409}},
      {1, 0x040C, "fr-FR", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
      {2, 0x0407, "de-DE", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
      {3, 0x0410, "it-IT", {0x0410, 0x0810}},
      {4, 0x0414, "no-NO", {0x0414, 0x0814}},
      {5, 0x0413, "nl-NL", {0x0413, 0x0813}},
      {6, 0x041D, "sv-SE", {0x041D, 0x081D}},
      {7, 0x0406, "da-DK", {0x0406}},
      {8, 0x0C0A, "es-ES", spanish},
      {9, 0x0419, "ru-RU", {0x0419}},
      {10, 0x0804, "zh-CN", {0x0804, 0x0C04, 0x1004, 0x1404}},
      {11, 0x0404, "zh-TW", {0x0404}},
      {12, 0x0816, "pt-PT", {0x0816}},
      {13, 0x0412, "ko-KR", {0x0412}},
      {14, 0x0411, "ja-JP", {0x0411}},
      {15, 0x0405, "cs-CZ", {0x0405}},
      {16, 0x0408, "el-GR", {0x0408}},
      {17, 0x0415, "pl-PL", {0x0415}},
      {18, 0x040B, "fi-FI", {0x040B}},
      {19, 0x040E, "hu-HU", {0x040E}},
      {20, 0x0418, "ro-RO", {0x0418}},
      {21, 0x041B, "sk-SK", {0x041B}},
      {22, 0x041F, "tr-TR", {0x041F}},
      {23, 0x0416, "pt-BR", {0x0416}},
  };
  for (const Row& row : rows) {
    const VornLocale* locale = Vorn_localeRow(row.index);
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(locale->langId, row.langId);
    EXPECT_STREQ(locale->name, row.name);
    for (uint32_t id : row.mapped) EXPECT_EQ(Vorn_localeIndexForLangId(id), row.index) << std::hex << id;
  }
  EXPECT_EQ(Vorn_localeRow(24), nullptr);
  EXPECT_EQ(Vorn_localeRow(-1), nullptr);
  // English variants and everything the table does not name: en-US. Also ids next to the ranges.
  for (uint32_t id : {0x0809u, 0x0C09u, 0x0000u, 0xFFFFu, 0x540Au, 0x000Au, 0x1C0Cu, 0x0C10u, 0x1804u, 0x0C16u,
                      0x0C04u + 0x100u, 0x0417u}) {
    EXPECT_EQ(Vorn_localeIndexForLangId(id), 0) << std::hex << id;
  }
}

TEST(LocaleTable, SetLocaleTakesOnlyTheTablesIndexes) {
  Vorn_resetLocaleForTesting();
  const char* unused = "unused";
  ASSERT_NE(Vorn_setLocale(unused, 10), nullptr);
  EXPECT_EQ(localeProperty(), "zh-CN");
  for (int32_t index : {24, 25, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(Vorn_setLocale(unused, index), unused) << index;
    EXPECT_EQ(localeProperty(), "zh-CN") << index;
    EXPECT_EQ(Vorn_localeIndex(), 10) << index;
  }
  EXPECT_STREQ(Vorn_setLocale(unused, 23), "pt-BR");
}

class ResourceModule : public ::testing::Test {
 protected:
  void SetUp() override { Vorn_resetLocaleForTesting(); }
  void TearDown() override {
    Vorn_resetLocaleForTesting();
    wince::registryReset(false);
  }
  void writeModule(const std::string& hexId, const std::string& text) {
    root_.write("Windows/vorn.exe." + hexId + ".mui",
                std::string(kSignature) + "4065 " + std::to_string(text.size() + 1) + " \"" + text + "\\0\"\n");
  }
  testsupport::TempDeviceRoot root_;
};

TEST_F(ResourceModule, TheUiLanguageChoosesTheLocaleAndTheModuleWithFallBacks) {
  struct Case {
    uint32_t uiLanguage;
    std::vector<std::string> modules;  // the language modules present
    const char* locale;
    const char16_t* text;     // string 4065
    const char16_t* module;   // the module's file
  };
  const Case cases[] = {
      {0x0C04, {"0804", "0409"}, "zh-CN", u"0804", u"\\Windows\\vorn.exe.0804.mui"},
      {0x2C0A, {"0c0a", "0409"}, "es-ES", u"0c0a", u"\\Windows\\vorn.exe.0c0a.mui"},
      {0x0416, {"0416", "0816"}, "pt-BR", u"0416", u"\\Windows\\vorn.exe.0416.mui"},
      {0x0816, {"0416", "0816"}, "pt-PT", u"0816", u"\\Windows\\vorn.exe.0816.mui"},
      {0x0809, {"0809", "0409"}, "en-US", u"0409", u"\\Windows\\vorn.exe.0409.mui"},
      {0x0407, {"0409"}, "de-DE", u"0409", u"\\Windows\\vorn.exe.0409.mui"},  // no German module
      {0x0407, {"0c07"}, "de-DE", u"<unknown>", u"\\Windows\\vorn.exe"},     // neither: the program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    std::filesystem::remove_all(root_.host("Windows"));
    for (const std::string& m : c.modules) writeModule(m, m);
    setUiLanguage(c.uiLanguage);
    Vorn_resetLocaleForTesting();
    Vorn_setProperty("microedition.locale", "en-GB");
    EXPECT_EQ(localeProperty(), "en-GB") << "settled only when the module is first needed";
    EXPECT_EQ(localizedText(4065), c.text);
    EXPECT_EQ(localeProperty(), c.locale);
    char16_t path[64];
    const DWORD n = GetModuleFileNameW(Vorn_getResourceModule(), path, 64);
    EXPECT_EQ(std::u16string(path, n), c.module);
  }
}

TEST_F(ResourceModule, TextsDropTheStoredNulAndUnknownIdsGiveUnknown) {
  root_.write("Windows/vorn.exe.0409.mui", std::string(kSignature) +
                                               "4065 5 \"Open\\0\"\n"
                                               "2000 1 \"\\0\"\n"
                                               "3000 2 \"ab\"\n");  // stored without its NUL
  setUiLanguage(0x0409);
  EXPECT_EQ(localizedText(4065), u"Open");
  EXPECT_EQ(localizedText(2000), u"") << "only the NUL stored";
  EXPECT_EQ(localizedText(3000), u"a") << "the last unit is dropped whatever it is";
  EXPECT_EQ(localizedText(4066), u"<unknown>");
  EXPECT_EQ(localizedText(0x10000 + 4065), u"<unknown>") << "no wrap into a 16-bit id";
  EXPECT_EQ(localizedText(-1), u"<unknown>");
  char16_t small[4];
  EXPECT_EQ(Vorn_loadLocalizedText(4065, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Ope");
}

TEST_F(ResourceModule, TwoThreadsAskingAtOnceLoadOnce) {
  writeModule("0409", "Open");
  setUiLanguage(0x0409);
  std::atomic<int> ready{0};
  HMODULE seen[2] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      seen[t] = Vorn_getResourceModule();
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(wince::moduleReferences(seen[0]), 1) << "loaded once";
}

}  // namespace
