// Device information: the registry values turned into properties, the registry-string read with
// its growing buffer, the typed readers, and the fileconn.dir properties per UI language.
#include "port/jpl_deviceinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "port/jpl_fileconn_dirprops.h"
#include "port/vorn_properties.h"
#include "wince_testing.h"

namespace {

const char* const kDeviceInfoProperties[] = {
    "deviceinfo.defaultbrowser", "deviceinfo.name",          "deviceinfo.javascope",
    "deviceinfo.supportsoftkey", "deviceinfo.resolution",    "deviceinfo.operator",
    "deviceinfo.font.face",      "deviceinfo.font.size",     "deviceinfo.font.style",
    "deviceinfo.javafont.sizesmall", "deviceinfo.javafont.sizemedium", "deviceinfo.javafont.sizelarge",
    "deviceinfo.destnetguid",    "deviceinfo.predestnetguid",
};

std::string get(const char* name) {
  const char* value = Vorn_getProperty(name);
  return value != nullptr ? value : "<null>";
}

class DeviceInfo : public testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    wince::registryReset(false);
    for (const char* name : kDeviceInfoProperties) Vorn_removeProperty(name);
  }

  // Sets a REG_SZ value (with its terminator) under HKEY_LOCAL_MACHINE.
  static void setString(const char16_t* keyPath, const char16_t* name, const std::u16string& text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(DeviceInfo, LoadTurnsRegistryValuesIntoProperties) {
  const auto seeded = wince::registryLoadSeedText(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Apps\Quendrix Java\Device Info]
"Default Browser"="Opera"
"Name"="Vorn phone"
"Java Scope"="full"
"SupportSoftKey"="1"
"Resolution"="240x320"
"Dest Net GUID"="{436EF144-B4FB-4863-A041-8F905A62C572}"
"Pre Dest Net GUID"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Apps\Quendrix Java\Device Info\Font]
"Face"="32"
"Size"="16"
"Style"="1"
[HKEY_LOCAL_MACHINE\SOFTWARE\Apps\Quendrix Java\Device Info\Java Font]
"Size Small"="9"
"Size Large"="20"
)");
  ASSERT_EQ(seeded.skipped, 0);
  // Windows-1252 holds e-acute and the euro; a character without a byte in the device's code page
  // (Greek capital omega) sets nothing.
  setString(u"SOFTWARE\\Apps\\Quendrix Java\\Device Info\\", u"Operator", u"Caf\u00e9 \u20ac");
  setString(u"SOFTWARE\\Apps\\Quendrix Java\\Device Info\\", u"Resolution", u"240\u03a9320");

  jpl_deviceinfo_load();
  EXPECT_EQ(get("deviceinfo.defaultbrowser"), "Opera");
  EXPECT_EQ(get("deviceinfo.name"), "Vorn phone");
  EXPECT_EQ(get("deviceinfo.javascope"), "full");
  EXPECT_EQ(get("deviceinfo.supportsoftkey"), "1");
  EXPECT_EQ(get("deviceinfo.resolution"), "<null>");
  EXPECT_EQ(get("deviceinfo.operator"), "Caf\xE9 \x80") << "Windows-1252 bytes";
  EXPECT_EQ(get("deviceinfo.font.face"), "32");
  EXPECT_EQ(get("deviceinfo.font.size"), "16");
  EXPECT_EQ(get("deviceinfo.font.style"), "1");
  EXPECT_EQ(get("deviceinfo.javafont.sizesmall"), "9");
  EXPECT_EQ(get("deviceinfo.javafont.sizemedium"), "<null>");
  EXPECT_EQ(get("deviceinfo.javafont.sizelarge"), "20");
  EXPECT_EQ(get("deviceinfo.destnetguid"), "{436EF144-B4FB-4863-A041-8F905A62C572}");
  EXPECT_EQ(get("deviceinfo.predestnetguid"), "<null>") << "not a string value";
  EXPECT_EQ(jpl_deviceinfo_useIexplore(), 0);
  EXPECT_EQ(jpl_deviceinfo_fontFace(), 32);
}

// The buffer starts at 1,000 units and doubles on "buffer too small", ten attempts at most: the
// last holds 512,000 units, the terminator included.
TEST_F(DeviceInfo, RegistryStringGrowsItsBufferTenTimesAtMost) {
  const struct {
    size_t length;
    bool found;
  } cases[] = {{0, true}, {999, true}, {1000, true}, {1500, true}, {511999, true}, {512000, false}};
  for (const auto& c : cases) {
    std::u16string text(c.length, u'x');
    for (size_t i = 0; i < c.length; i += 997) text[i] = u'a' + static_cast<char16_t>(i % 26);
    setString(u"SOFTWARE\\Test", u"Long", text);
    char* value = jpl_deviceinfo_readRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Long");
    EXPECT_EQ(value != nullptr, c.found) << c.length;
    if (value != nullptr) {
      EXPECT_EQ(std::string(value), std::string(text.begin(), text.end())) << c.length;
      std::free(value);
    }
  }
  EXPECT_EQ(jpl_deviceinfo_readRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Absent"), nullptr);
  EXPECT_EQ(jpl_deviceinfo_readRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Absent", u"Long"), nullptr);
}

// Typed readers: value stored (null: absent) and what the reader gives.
struct ReaderCase {
  const char* property;
  const char* value;
  int (*read)();
  int expected;
};

int javaSmall() { return jpl_deviceinfo_javaFontSize(8); }
int javaMedium() { return jpl_deviceinfo_javaFontSize(0); }
int javaMediumByOther() { return jpl_deviceinfo_javaFontSize(32); }
int javaLarge() { return jpl_deviceinfo_javaFontSize(16); }

TEST_F(DeviceInfo, TypedReadersTakeOnlyTheirAcceptedValues) {
  const ReaderCase cases[] = {
      {"deviceinfo.font.size", "9", jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.size", "10", jpl_deviceinfo_fontSize, 10},
      {"deviceinfo.font.size", "72", jpl_deviceinfo_fontSize, 72},
      {"deviceinfo.font.size", "73", jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.size", "abc", jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.size", " \t+12pt", jpl_deviceinfo_fontSize, 12},
      {"deviceinfo.font.size", "", jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.size", nullptr, jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.size", "99999999999999999999", jpl_deviceinfo_fontSize, 14},
      {"deviceinfo.font.style", "3", jpl_deviceinfo_fontStyle, 0},
      {"deviceinfo.font.style", "4", jpl_deviceinfo_fontStyle, 4},
      {"deviceinfo.font.style", "2", jpl_deviceinfo_fontStyle, 2},
      {"deviceinfo.font.face", "32", jpl_deviceinfo_fontFace, 32},
      {"deviceinfo.font.face", "64", jpl_deviceinfo_fontFace, 64},
      {"deviceinfo.font.face", "33", jpl_deviceinfo_fontFace, 0},
      {"deviceinfo.supportsoftkey", "-3", jpl_deviceinfo_supportSoftKey, 0},
      {"deviceinfo.supportsoftkey", "7", jpl_deviceinfo_supportSoftKey, 7},
      {"deviceinfo.supportsoftkey", nullptr, jpl_deviceinfo_supportSoftKey, 0},
      {"deviceinfo.javafont.sizemedium", nullptr, javaMedium, 13},
      {"deviceinfo.javafont.sizemedium", "20", javaMedium, 20},
      {"deviceinfo.javafont.sizemedium", "20", javaMediumByOther, 20},
      {"deviceinfo.javafont.sizesmall", "1", javaSmall, 1},
      {"deviceinfo.javafont.sizesmall", "0", javaSmall, 13},
      {"deviceinfo.javafont.sizelarge", "72", javaLarge, 72},
      {"deviceinfo.javafont.sizelarge", "73", javaLarge, 13},
      {"deviceinfo.defaultbrowser", "Opera", jpl_deviceinfo_useIexplore, 0},
      {"deviceinfo.defaultbrowser", "opera", jpl_deviceinfo_useIexplore, 1},
      {"deviceinfo.defaultbrowser", "Opera ", jpl_deviceinfo_useIexplore, 1},
      {"deviceinfo.defaultbrowser", nullptr, jpl_deviceinfo_useIexplore, 1},
  };
  for (const ReaderCase& c : cases) {
    if (c.value != nullptr) {
      Vorn_setProperty(c.property, c.value);
    } else {
      Vorn_removeProperty(c.property);
    }
    EXPECT_EQ(c.read(), c.expected) << c.property << " = " << (c.value ? c.value : "<absent>");
  }
  // The medium size is not read for the small and large sizes.
  Vorn_removeProperty("deviceinfo.javafont.sizesmall");
  Vorn_setProperty("deviceinfo.javafont.sizemedium", "30");
  EXPECT_EQ(javaSmall(), 13);
}

TEST_F(DeviceInfo, UsePreDestNetFlag) {
  EXPECT_EQ(jpl_deviceinfo_getUsePreDestNet(), 0);
  jpl_deviceinfo_setUsePreDestNet(1);
  EXPECT_EQ(jpl_deviceinfo_getUsePreDestNet(), 1);
  jpl_deviceinfo_setUsePreDestNet(0);
}

// ---- fileconn.dir properties ----

const char* const kFolders[] = {"private", "photos", "videos", "graphics", "tones", "music", "recordings",
                                "memorycard"};

class DirProperties : public DeviceInfo {
 protected:
  static void setLanguage(DWORD language) {
    wince::registryReset(false);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"MUI", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"CurLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language),
                             sizeof language),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static std::string name(const char* folder) { return get((std::string("fileconn.dir.") + folder + ".name").c_str()); }
  static std::string url(const char* folder) { return get((std::string("fileconn.dir.") + folder).c_str()); }
};

TEST_F(DirProperties, EnglishWithoutALanguageSetting) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_STREQ(jpl_fileconn_initDirProperties(), "file:///Storage Card/");
  const char* const english[] = {"Root", "My Pictures", "My Videos", "Pictograms", "My Ringtones", "My Music",
                                 "My Voices", "Storage Card"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(name(kFolders[i]), english[i]);
    EXPECT_EQ(url(kFolders[i]), std::string("file:///") + english[i] + "/");
  }
}

TEST_F(DirProperties, LanguageChoosesTheTable) {
  const struct {
    DWORD language;
    const char* photos;
    const char* tones;
  } cases[] = {
      {0x0416, "My Pictures", "My Ringtones"},          // Brazilian Portuguese takes English
      {0x0816, "Minhas Imagens", "Meus Toques"},        // Portuguese (Portugal)
      {0x0C0C, "Mes images", "Mes sonneries"},          // French (Canada)
      {0x180C, "Mes images", "Mes sonneries"},          // French (Monaco)
      {0x1C0C, "My Pictures", "My Ringtones"},          // beyond the French ids
      {0x0407, "Eigene Bilder", "Klingeltöne"},  // German
      {0x1407, "Eigene Bilder", "Klingeltöne"},  // German (Liechtenstein)
      {0x1807, "My Pictures", "My Ringtones"},
      {0x040A, "Mis imágenes", "Mis tonos de timbre"},
      {0x500A, "Mis imágenes", "Mis tonos de timbre"},  // the twentieth Spanish id
      {0x540A, "My Pictures", "My Ringtones"},
      {0x0009, "My Pictures", "My Ringtones"},
  };
  for (const auto& c : cases) {
    setLanguage(c.language);
    ASSERT_EQ(GetUserDefaultUILanguage(), c.language);
    jpl_fileconn_initDirProperties();
    EXPECT_EQ(name("photos"), c.photos) << std::hex << c.language;
    EXPECT_EQ(url("photos"), std::string("file:///") + c.photos + "/") << std::hex << c.language;
    EXPECT_EQ(name("tones"), c.tones) << std::hex << c.language;
  }
  setLanguage(0x0407);
  jpl_fileconn_initDirProperties();
  EXPECT_EQ(url("photos"), "file:///Eigene Bilder/");
  EXPECT_EQ(name("recordings"), "Eigene Sprachnotizen");
  EXPECT_EQ(name("memorycard"), "Speicherkarte");
  setLanguage(0x0C0C);
  jpl_fileconn_initDirProperties();
  EXPECT_EQ(name("graphics"), "Mon pictogrammes");
  EXPECT_EQ(name("videos"), "Mes vidéos");
  setLanguage(0x0816);
  jpl_fileconn_initDirProperties();
  EXPECT_EQ(url("memorycard"), "file:///Cartao de Memoria/");
  EXPECT_EQ(name("music"), "Musicas");
}

}  // namespace
