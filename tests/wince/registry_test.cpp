// The stand-in registry: seeding from the device's text file, typed reads, enumeration, the
// buffer rules of the platform, and survival of malformed seed files.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "wince_device.h"
#include "wince_testing.h"

namespace {

const char kSeed[] =
    "Windows Registry Editor Version 5.00\n"
    "; device description\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Apps\\Quendrix Java\\Device Info]\n"
    "\"Name\"=\"Vorn phone\"\n"
    "\"Size\"=dword:0000001f\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"List\"=multi_sz:\"one\",\"two\"\n"
    "@=\"the default\"\n"
    "  # indented comment\n"
    "\"Quote \\\"q\\\" and \\\\\" = \"C:\\\\Windows\"\r\n"
    "\"Photos\"=\"Mis im\xC3\xA1genes \xF0\x9F\x93\xB7\"\n"
    "\"Expand\"=hex(2):41,00,00,00\n"
    "\"Long\"=hex:00,01,02,\\\n"
    "   03,04\n"
    "\n"
    "[HKLM\\SOFTWARE\\Apps\\Quendrix Java\\Properties]\n"
    "\"microedition.locale\"=\"de-DE\"\n"
    "[HKEY_CURRENT_USER\\Empty]\n";

std::vector<BYTE> utf16Bytes(std::u16string_view text, bool terminated = true) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class Registry : public testing::Test {
 protected:
  void SetUp() override { wince::registryReset(); }
  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    wince::registryReset();
  }

  HKEY open(LPCWSTR path, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
  }

  // The type and bytes of a value, read with a sized buffer.
  bool query(HKEY key, LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    data->assign(size, 0xEE);
    return RegQueryValueExW(key, name, nullptr, type, data->data(), &size) == ERROR_SUCCESS &&
           size == data->size();
  }

  HKEY key_ = nullptr;
};

TEST_F(Registry, SeededValuesEnumerateAndReadBackTyped) {
  char folder[] = "/tmp/vorn-seed-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/registry.txt";
  std::ofstream(file, std::ios::binary) << kSeed;
  wince::SeedResult result = wince::registryLoadSeedFile(file);
  std::remove(file.c_str());
  EXPECT_FALSE(wince::registryLoadSeedFile(file).found);
  rmdir(folder);
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_EQ(result.values, 10);
  key_ = open(u"SOFTWARE\\Apps\\Quendrix Java\\Device Info");
  ASSERT_NE(key_, nullptr);

  struct Expected {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
  };
  std::vector<BYTE> list = utf16Bytes(u"one");
  for (BYTE b : utf16Bytes(u"two")) list.push_back(b);
  list.insert(list.end(), {0, 0});
  const std::vector<Expected> expected = {
      {u"Name", REG_SZ, utf16Bytes(u"Vorn phone")},
      {u"Size", REG_DWORD, {0x1f, 0, 0, 0}},
      {u"Blob", REG_BINARY, {1, 2, 0xff}},
      {u"List", REG_MULTI_SZ, list},
      {u"", REG_SZ, utf16Bytes(u"the default")},
      {u"Quote \"q\" and \\", REG_SZ, utf16Bytes(u"C:\\Windows")},
      {u"Photos", REG_SZ, utf16Bytes(u"Mis im\u00E1genes \U0001F4F7")},
      {u"Expand", REG_EXPAND_SZ, {0x41, 0, 0, 0}},
      {u"Long", REG_BINARY, {0, 1, 2, 3, 4}},
  };

  // Enumeration gives every value in the order of the file, typed.
  for (DWORD index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    WCHAR name[256];
    DWORD nameLength = 256;
    BYTE data[256];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    ASSERT_EQ(RegEnumValueW(key_, index, name, &nameLength, nullptr, &type, data, &dataSize),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, nameLength), expected[index].name);
    EXPECT_EQ(name[nameLength], 0);
    EXPECT_EQ(type, expected[index].type);
    EXPECT_EQ(std::vector<BYTE>(data, data + dataSize), expected[index].data);
  }
  WCHAR name[256];
  DWORD nameLength = 256;
  EXPECT_EQ(RegEnumValueW(key_, static_cast<DWORD>(expected.size()), name, &nameLength, nullptr,
                          nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Reading by name gives the same, whatever the case of the names.
  for (const Expected& e : expected) {
    std::u16string upper = e.name;
    for (char16_t& c : upper) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(query(key_, upper.c_str(), &type, &data));
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(data, e.data);
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_TRUE(query(key_, nullptr, &type, &data)) << "a null name is the default value";
  EXPECT_EQ(data, utf16Bytes(u"the default"));

  HKEY props = open(u"software\\APPS\\quendrix java\\properties\\");
  ASSERT_NE(props, nullptr);
  EXPECT_TRUE(query(props, u"microedition.locale", &type, &data));
  EXPECT_EQ(data, utf16Bytes(u"de-DE"));
  RegCloseKey(props);
  HKEY empty = open(u"Empty", HKEY_CURRENT_USER);
  EXPECT_NE(empty, nullptr) << "a section makes its key even without values";
  RegCloseKey(empty);
}

TEST_F(Registry, QueryFollowsThePlatformsBufferRules) {
  wince::registryLoadSeedText(kSeed);
  key_ = open(u"SOFTWARE\\Apps\\Quendrix Java\\Device Info");
  const DWORD nameSize = 22;  // "Vorn phone" and its terminator

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, nameSize);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  BYTE buffer[64];
  std::memset(buffer, 0xAB, sizeof buffer);
  size = nameSize - 1;
  EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, nameSize);
  EXPECT_EQ(buffer[0], 0xAB) << "a short buffer is left alone";
  size = nameSize;
  EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer[0], 'V');
  EXPECT_EQ(buffer[nameSize], 0xAB) << "nothing written beyond the data";

  EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key_, u"Missing", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x1234), u"Name", nullptr, &type, nullptr,
                             &size),
            ERROR_INVALID_HANDLE);

  // Enumeration: a name or data buffer too small gives ERROR_MORE_DATA (the properties loader
  // skips such values).
  WCHAR name[8];
  DWORD nameLength = 4;  // "Name" needs 5 with its terminator
  BYTE data[8];
  DWORD dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueW(key_, 0, name, &nameLength, nullptr, &type, data, &dataSize),
            ERROR_MORE_DATA);
  nameLength = 8;
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueW(key_, 0, name, &nameLength, nullptr, &type, data, &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, nameSize);
  nameLength = 8;
  dataSize = 4;
  EXPECT_EQ(RegEnumValueW(key_, 1, name, &nameLength, nullptr, &type, data, &dataSize),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Size");
}

TEST_F(Registry, CreateSetDeleteAndClose) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Quendrix Java\\Properties\\", 0,
                            nullptr, 0, 0, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  HKEY same = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\apps\\QUENDRIX JAVA\\properties", 0,
                            nullptr, 0, 0, nullptr, &same, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  DWORD one = 1, two = 2;
  std::vector<BYTE> text = utf16Bytes(u"x");
  ASSERT_EQ(RegSetValueExW(key, u"a", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"b", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(same, u"A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"c", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key, u"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  // Setting a value again replaces it in its place; both handles see one key.
  WCHAR name[16];
  DWORD nameLength = 16, type = 0, value = 0, size = 4;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"a");
  EXPECT_EQ(value, 2u);

  EXPECT_EQ(RegDeleteValueW(same, u"B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(same, u"b"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"b", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  nameLength = 16;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"empty");

  HKEY missing = reinterpret_cast<HKEY>(0x5678);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing", 0, 0, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  std::u16string tooLong(256, u'k');
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, tooLong.c_str(), 0, nullptr, 0, 0, nullptr,
                            &missing, nullptr),
            ERROR_INVALID_PARAMETER);

  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(key, u"a", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, ShellStringReaderReportsAShortBuffer) {
  wince::registryLoadSeedText(kSeed);
  const WCHAR* path = u"SOFTWARE\\Apps\\Quendrix Java\\Device Info";
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, u"Name", buffer, 10),
            static_cast<HRESULT>(0x8007007A));
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, u"Name", buffer, 11), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Vorn phone");
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, nullptr, buffer, 16), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"the default");
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, u"Size", buffer, 16),
            HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH));
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, u"Missing", buffer, 16),
            static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\None", u"Name", buffer, 16),
            static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, path, u"Name", nullptr, 16), E_INVALIDARG);

  // A string value stored without its terminator is still read whole.
  key_ = open(path);
  std::vector<BYTE> bare = utf16Bytes(u"abc", false);
  RegSetValueExW(key_, u"Bare", 0, REG_SZ, bare.data(), static_cast<DWORD>(bare.size()));
  EXPECT_EQ(RegistryGetString(key_, nullptr, u"Bare", buffer, 4), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST_F(Registry, MalformedSeedLinesAreSkippedAndTheRestLoads) {
  const char* bad[] = {
      "\"before\"=\"any section\"",
      "[HKEY_NOWHERE\\Key]",
      "\"under\"=\"a bad section\"",
      "[HKEY_LOCAL_MACHINE\\Good",  // no closing bracket
      "[HKEY_LOCAL_MACHINE\\Good]",
      "\"unterminated=\"x\"",
      "\"name\"=\"unterminated",
      "\"name\"=\"trailing\" junk",
      "\"name\"",
      "\"name\"=",
      "\"name\"=dword:",
      "\"name\"=dword:123456789",
      "\"name\"=dword:12g4",
      "\"name\"=hex:123",
      "\"name\"=hex:01,,02",
      "\"name\"=hex(:01",
      "\"name\"=hex(zz):01",
      "\"name\"=hex(7",
      "\"name\"=multi_sz:\"a\" \"b\"",
      "\"name\"=qword:1",
      "\"bad escape \\x\"=\"v\"",
      "\"name\"=\"\xC3\x28\"",  // not UTF-8
      "\"name\"=\"\xED\xA0\x80\"",  // an encoded surrogate
      "\"name\"=\"\xC0\xAF\"",  // overlong
      "garbage",
      "[]",
      "[",
  };
  std::string text;
  int expectedSkips = 0;
  for (const char* line : bad) {
    text += line;
    text += '\n';
    if (std::string(line) != "[HKEY_LOCAL_MACHINE\\Good]") ++expectedSkips;
  }
  text += std::string("[HKEY_LOCAL_MACHINE\\Good]\n\"kept\"=dword:7\n");
  const char withNul[] = "\"nul\0inside\"=\"v\"\n";
  text += std::string(withNul, sizeof withNul - 1);
  ++expectedSkips;
  text += std::string(100000, 'x') + "\n\"last\"=\"ok\"";  // a huge line, then no final newline

  wince::SeedResult result = wince::registryLoadSeedText(text, "test seed");
  EXPECT_EQ(result.values, 2);
  EXPECT_EQ(result.skipped, expectedSkips + 1);
  key_ = open(u"Good");
  ASSERT_NE(key_, nullptr);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key_, u"kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(RegQueryValueExW(key_, u"last", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key_, u"under", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  WCHAR name[16];
  DWORD nameLength = 16;
  EXPECT_EQ(RegEnumValueW(key_, 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, MangledSeedFilesNeverBreakTheLoader) {
  // Random damage to a good file: flipped, dropped and doubled bytes. The sanitizers watch the
  // parser; every run must end with a usable registry.
  std::mt19937 random(20090506);
  std::string good = kSeed;
  for (int round = 0; round < 300; ++round) {
    std::string text = good;
    int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = static_cast<char>(random()); break;
        case 1: text.erase(at, 1 + random() % 4); break;
        default: text.insert(at, text.substr(at, 1 + random() % 16)); break;
      }
    }
    wince::registryReset();
    wince::SeedResult result = wince::registryLoadSeedText(text, "mangled");
    EXPECT_GE(result.values + result.skipped, 1);
  }
  wince::registryReset();
  EXPECT_EQ(wince::registryLoadSeedText(kSeed).skipped, 0);
}

class DeviceRoot : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VORN_DEVICE_ROOT", "XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr, value != nullptr ? value : "");
    }
  }
  void TearDown() override {
    for (const auto& [name, present, value] : saved_) {
      if (present) {
        setenv(name.c_str(), value.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    wince::registryReset();
  }
  std::vector<std::tuple<std::string, bool, std::string>> saved_;
};

TEST_F(DeviceRoot, ComesFromTheSettingOrTheUsersDataFolder) {
  struct Case {
    const char* root;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/tmp/device", "/data", "/home/u", "/tmp/device"},
      {"", "/data", "/home/u", "/data/vorn/device"},
      {nullptr, "relative", "/home/u", "/home/u/.local/share/vorn/device"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/vorn/device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("VORN_DEVICE_ROOT", c.root);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(wince::deviceRoot(), c.expected);
  }
}

TEST_F(DeviceRoot, RegistrySeedsItselfFromTheDeviceRootsFile) {
  char folder[] = "/tmp/vorn-registry-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/registry.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << kSeed << "\"broken\n";
  }
  setenv("VORN_DEVICE_ROOT", folder, 1);
  wince::registryReset(true);
  WCHAR buffer[32];
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Apps\\Quendrix Java\\Properties",
                              u"microedition.locale", buffer, 32),
            S_OK);
  EXPECT_EQ(std::u16string(buffer), u"de-DE");

  // Without a file the registry starts empty.
  std::remove(file.c_str());
  wince::registryReset(true);
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  rmdir(folder);
}

}  // namespace
