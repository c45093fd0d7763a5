// The module family: the resource-module reader, loading modules from the device's files, their
// string resources with the stored NUL, the program's own module, and built-in code modules beside
// resource modules.
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_device_root.h"
#include "wince_module_testing.h"

namespace {

constexpr char kSignature[] = "VORN RESOURCE MODULE 1\n";
constexpr DWORD kPathUnits = 260;

std::u16string loaded(HMODULE module, UINT id, int capacity = 64) {
  WCHAR buffer[64];
  const int n = LoadStringW(module, id, buffer, capacity);
  return n <= 0 ? u"<none>" : std::u16string(buffer, static_cast<size_t>(n));
}

TEST(ResourceModuleText, LinesThatLoadAndLinesThatAreSkipped) {
  const std::string text = std::string("\xEF\xBB\xBF") + kSignature +
                           "; a comment\n"
                           "# another\n"
                           "\n"
                           "4065 5 \"Open\\0\"\r\n"                // the stored NUL counts
                           "1 3 \"\\u20ac\xE2\x82\xAC\\0\"\n"      // escaped and raw euro signs
                           "2 3 \"\xF0\x9F\x98\x80\\0\"\n"         // a pair of surrogates: two units
                           "3 5 \"a\\\\\\\"\\n\\0\"\n"             // a\"<LF><NUL>
                           "65535 1 \"\\0\"\n"
                           "7 1 \"x\"   \n"
                           "7 2 \"y\\0\"\n"                        // the later line of an id wins
                           "10 4 \"Open\\0\"\n"                    // count one short
                           "11 0 \"\"\n"                           // nothing stored
                           "65536 1 \"\\0\"\n"                     // id out of range
                           "12 2 \"a\\q\"\n"                       // unknown escape
                           "13 2 \"a\tb\"\n"                       // raw control character
                           "14 2 \"\xC0\xAF\"\n"                   // overlong UTF-8
                           "15 1 \"a\" trailing\n"
                           "16 1 \"a\n"                            // unterminated
                           "17 \"a\"\n"                            // no count
                           "18 100000 \"a\"\n";
  const wince::ResourceModuleContent content = wince::parseResourceModule(text, "test");
  EXPECT_TRUE(content.isModule);
  EXPECT_EQ(content.skipped, 10);
  const std::map<uint16_t, std::u16string> expected = {
      {4065, std::u16string(u"Open\0", 5)},    {1, std::u16string(u"\u20ac\u20ac\0", 3)},
      {2, std::u16string(u"\U0001F600\0", 3)}, {3, std::u16string(u"a\\\"\n\0", 5)},
      {65535, std::u16string(u"\0", 1)},       {7, std::u16string(u"y\0", 2)},
  };
  EXPECT_EQ(content.strings, expected);
}

TEST(ResourceModuleText, OnlyTheSignatureMakesAModule) {
  for (const char* text : {"", "VORN RESOURCE MODULE 2\n4065 5 \"Open\\0\"\n", "4065 5 \"Open\\0\"\n",
                           "\nVORN RESOURCE MODULE 1\n"}) {
    const wince::ResourceModuleContent content = wince::parseResourceModule(text);
    EXPECT_FALSE(content.isModule) << text;
    EXPECT_TRUE(content.strings.empty());
  }
  EXPECT_TRUE(wince::parseResourceModule("VORN RESOURCE MODULE 1").isModule) << "without a line end";
}

class Modules : public ::testing::Test {
 protected:
  void writeModule(const std::string& relative, const std::string& lines) { root_.write(relative, kSignature + lines); }
  testsupport::TempDeviceRoot root_;
};

TEST_F(Modules, BareNamesComeFromTheProgramsFolderWithTheirStoredNul) {
  writeModule("Windows/vorn.exe.0409.mui", "4065 5 \"Open\\0\"\n4000 5 \"Menu\\0\"\n");
  HMODULE m = LoadLibraryW(u"vorn.exe.0409.mui");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LoadStringW(m, 4065, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  WCHAR buffer[8] = {};
  EXPECT_EQ(LoadStringW(m, 4065, buffer, 8), 5) << "the stored NUL is a unit of the string";
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"Open\0\0", 6));
  EXPECT_EQ(LoadStringW(m, 4065, buffer, 3), 2) << "cut to the capacity, terminated";
  EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"Op\0", 3));
  const WCHAR* stored = nullptr;
  EXPECT_EQ(LoadStringW(m, 4000, reinterpret_cast<LPWSTR>(&stored), 0), 5) << "capacity 0 gives the stored units";
  EXPECT_EQ(std::u16string(stored, 5), std::u16string(u"Menu\0", 5));
  EXPECT_EQ(LoadStringW(m, 4001, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadStringW(m, 0x10000 + 4065, buffer, 8), 0) << "ids are 16 bits, no wrap";

  WCHAR path[kPathUnits];
  EXPECT_EQ(GetModuleFileNameW(m, path, kPathUnits), 26u);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\vorn.exe.0409.mui");
  EXPECT_EQ(GetModuleHandleW(u"VORN.EXE.0409.MUI"), m) << "by file name, case ignored";
  EXPECT_EQ(GetModuleHandleW(u"\\windows\\vorn.exe.0409.mui"), m) << "by device path";
  EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(Modules, OneFileIsOneModuleCountedUntilItsLastFree) {
  writeModule("windows/a.mui", "1 2 \"a\\0\"\n");  // the folder found whatever its case
  HMODULE first = LoadLibraryW(u"a.mui");
  HMODULE second = LoadLibraryW(u"\\Windows\\A.MUI");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(wince::moduleReferences(first), 2);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(loaded(first, 1), std::u16string(u"a\0", 2)) << "one reference is left";
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(wince::moduleReferences(first), 0);
  WCHAR buffer[4];
  EXPECT_EQ(LoadStringW(first, 1, buffer, 4), 0) << "an unloaded module's handle is stale";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"a.mui"), nullptr);
  HMODULE again = LoadLibraryW(u"a.mui");
  EXPECT_NE(again, first) << "handles are never given out twice";
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(Modules, MissingBadAndUnreachableFilesDoNotLoad) {
  root_.write("Windows/plain.mui", "4065 5 \"Open\\0\"\n");
  writeModule("outside.mui", "1 2 \"a\\0\"\n");
  std::filesystem::create_directories(root_.host("Windows"));
  ASSERT_EQ(symlink(root_.host("outside.mui").c_str(), root_.host("Windows/link.mui").c_str()), 0);
  std::filesystem::create_directories(root_.host("Windows/folder.mui"));
  const struct {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"missing.mui", ERROR_MOD_NOT_FOUND},
      {u"plain.mui", ERROR_BAD_EXE_FORMAT},  // no signature
      {u"link.mui", ERROR_MOD_NOT_FOUND},    // links are not followed
      {u"folder.mui", ERROR_BAD_EXE_FORMAT},
      {u"..\\outside.mui", ERROR_MOD_NOT_FOUND},
      {u"\\Windows\\..\\outside.mui", ERROR_MOD_NOT_FOUND},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(GetLastError(), c.error);
  }
  HMODULE outside = LoadLibraryW(u"\\outside.mui");
  EXPECT_NE(outside, nullptr) << "a device path reaches any folder of the device";
  FreeLibrary(outside);
}

TEST_F(Modules, TheProgramsModuleHoldsTheProgramsTable) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(LoadLibraryW(u"vorn.exe"), program);
  EXPECT_EQ(GetModuleHandleW(u"vorn.exe"), program);
  EXPECT_TRUE(FreeLibrary(program));
  EXPECT_EQ(wince::moduleReferences(program), 1) << "the program's module stays";
  const WinceRes_String table[] = {{40002, u"Menu", 4}, {128, u"Vorn NativeUI", 13}};
  WinceRes_SetProgramStrings(table, 2);
  EXPECT_EQ(loaded(program, 40002), u"Menu");
  EXPECT_EQ(loaded(nullptr, 128), u"Vorn NativeUI") << "a null module is the program";
  EXPECT_EQ(loaded(program, 4065), u"<none>");
  WCHAR path[kPathUnits];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, kPathUnits), 17u);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\vorn.exe");
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 9), 9u) << "cut: the size comes back";
  EXPECT_EQ(std::u16string(path), u"\\Windows");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Built-in code modules and resource modules are one family: the same calls serve both, each kind
// answering what it holds.
TEST_F(Modules, BuiltinAndResourceModulesShareTheCallsAndKeepTheirKinds) {
  writeModule("Windows/vorn.exe.0409.mui", "4065 5 \"Open\\0\"\n");
  writeModule("Windows/wap.dll", "1 2 \"a\\0\"\n");  // a file cannot stand in for the built-in
  HMODULE wap = LoadLibraryW(u"WAP.DLL");
  HMODULE mui = LoadLibraryW(u"vorn.exe.0409.mui");
  ASSERT_NE(wap, nullptr);
  ASSERT_NE(mui, nullptr);
  EXPECT_NE(wap, mui);
  EXPECT_NE(GetProcAddressW(wap, u"WapOpen"), nullptr);
  EXPECT_EQ(GetProcAddressW(mui, u"WapOpen"), nullptr) << "a resource module has no entry points";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddressW(GetModuleHandleW(nullptr), u"WapOpen"), nullptr) << "nor has the program";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  WCHAR buffer[8];
  EXPECT_EQ(LoadStringW(wap, 1, buffer, 8), 0) << "a built-in module holds no strings";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  WCHAR path[kPathUnits];
  EXPECT_EQ(GetModuleFileNameW(wap, path, kPathUnits), 16u);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\wap.dll") << "its own spelling, in the program's folder";
  EXPECT_EQ(GetModuleHandleW(u"wap.dll"), wap);
  EXPECT_EQ(LoadLibraryW(u"\\windows\\wap.dll"), wap);
  EXPECT_EQ(wince::moduleReferences(wap), 2);
  EXPECT_EQ(wince::moduleLoadCount(u"wap.dll"), 2);

  wince::moduleSetAbsent(u"wap.dll", true);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"wap.dll"), nullptr) << "absent: the device's file is not loaded in its place";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  wince::moduleSetAbsent(u"wap.dll", false);

  EXPECT_TRUE(FreeLibrary(wap));
  EXPECT_TRUE(FreeLibrary(wap));
  EXPECT_FALSE(FreeLibrary(wap));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetModuleHandleW(u"wap.dll"), nullptr) << "unloaded";
  EXPECT_EQ(GetProcAddressW(wap, u"WapOpen"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LoadLibraryW(u"wap.dll"), wap) << "a built-in module keeps its handle";
  EXPECT_TRUE(FreeLibrary(wap));
  EXPECT_TRUE(FreeLibrary(mui));
  EXPECT_EQ(GetProcAddressW(mui, u"WapOpen"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
