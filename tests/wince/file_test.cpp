// The stand-in's file family: device paths confined to the device root, case-insensitive lookup,
// files, attributes kept beside the files, searches, volume sizes, times and temporary files.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace {

class Files : public ::testing::Test {
 protected:
  void TearDown() override { wince::clearDiskSpaceForTesting(); }

  // Creates or replaces a device file with `content`.
  static bool put(const char16_t* path, const std::string& content) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
    CloseHandle(file);
    return ok && done == content.size();
  }
  // The whole content of a device file; "<error N>" when it cannot be opened.
  static std::string get(const char16_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    std::string out;
    char buffer[7];
    DWORD done = 0;
    while (ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done > 0) out.append(buffer, done);
    CloseHandle(file);
    return out;
  }
  // The names a search finds, in its order; empty with the search's error in *error.
  static std::vector<std::u16string> list(const char16_t* pattern, DWORD* error = nullptr) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) {
      if (error != nullptr) *error = GetLastError();
      return names;
    }
    do {
      std::u16string name(data.cFileName);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += u'\\';
      names.push_back(name);
    } while (FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    if (error != nullptr) *error = 0;
    return names;
  }

  testsupport::TempDeviceRoot root_;
};

TEST_F(Files, WrittenFileReadsBackThroughAnySpellingAndEndsWithAnEmptyRead) {
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"/My Documents/Klingeltöne", nullptr));
  ASSERT_TRUE(put(u"\\My Documents\\Klingeltöne\\Ring.txt", "ring ring"));
  EXPECT_EQ(root_.read("My Documents/Klingeltöne/Ring.txt"), "ring ring") << "device paths map under the root";
  EXPECT_EQ(get(u"\\MY DOCUMENTS\\KLINGELTÖNE\\ring.TXT"), "ring ring");
  EXPECT_EQ(get(u"my documents//klingeltöne/RING.txt"), "ring ring") << "no leading separator, doubled one";

  HANDLE file = CreateFileW(u"\\my documents\\klingeltöne\\ring.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_LT(reinterpret_cast<uintptr_t>(file), uintptr_t{1} << 31) << "handles are 32-bit significant";
  char buffer[32];
  DWORD done = 99;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 9u);
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u) << "the end of the file reads as success with nothing read";
  EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr)) << "a closed handle is gone";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, CreationDispositionsAndTheirErrors) {
  struct Case {
    DWORD creation;
    bool exists;
    bool opens;
    DWORD error;  // last error after the call
  } cases[] = {
      {CREATE_NEW, false, true, 0},          {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
      {CREATE_ALWAYS, false, true, 0},       {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND}, {OPEN_EXISTING, true, true, 0},
      {OPEN_ALWAYS, false, true, 0},         {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND}, {TRUNCATE_EXISTING, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "creation " << c.creation << (c.exists ? " existing" : " new"));
    DeleteFileW(u"\\f");
    if (c.exists) {
      ASSERT_TRUE(put(u"\\f", "old"));
    }
    HANDLE file = CreateFileW(u"\\f", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    const bool truncates = c.creation == CREATE_ALWAYS || c.creation == TRUNCATE_EXISTING;
    if (c.exists) {
      EXPECT_EQ(root_.read("f"), truncates ? "" : "old");
    }
  }
  ASSERT_TRUE(CreateDirectoryW(u"\\d", nullptr));
  EXPECT_EQ(CreateFileW(u"\\D", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a folder is not a file";
  EXPECT_EQ(CreateFileW(u"\\missing\\f", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, RefusedPaths) {
  std::u16string tooLong = u"\\" + std::u16string(258, u'a');  // 259 units: the longest path
  std::u16string longest = u"\\" + std::u16string(254, u'a');
  const char16_t unpaired[] = {u'\\', u'a', 0xD800, u'b', 0};
  struct Case {
    std::u16string path;
    DWORD error;
  } cases[] = {
      {u"\\..", ERROR_INVALID_NAME},         {u"\\a\\..\\b", ERROR_INVALID_NAME},
      {u"\\.\\b", ERROR_INVALID_NAME},       {u"C:\\b", ERROR_INVALID_NAME},
      {u"\\a*", ERROR_INVALID_NAME},         {u"\\a?b", ERROR_INVALID_NAME},
      {u"\\a\x01", ERROR_INVALID_NAME},      {u"\\a|b", ERROR_INVALID_NAME},
      {unpaired, ERROR_INVALID_NAME},        {u"\\.vorn-attributes", ERROR_ACCESS_DENIED},
      {u"\\.VORN-cards\\x", ERROR_ACCESS_DENIED}, {tooLong + u"a", ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "path of " << c.path.size() << " units, error " << c.error);
    SetLastError(0);
    EXPECT_EQ(CreateFileW(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CreateDirectoryW(c.path.c_str(), nullptr));
  }
  EXPECT_TRUE(put(longest.c_str(), "x")) << "a path of 255 units is fine";
  EXPECT_EQ(std::filesystem::directory_iterator(root_.path())->path().filename().string().size(), 254u);
}

// A device root that holds symbolic links to a folder outside it: nothing is reached through them.
TEST_F(Files, SymbolicLinksNeverLeadOutOfTheRoot) {
  char outside[] = "/tmp/vorn-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside), nullptr);
  const std::string secret = std::string(outside) + "/secret.txt";
  { std::ofstream(secret) << "secret"; }
  root_.mkdirs("d");
  ASSERT_EQ(symlink(outside, root_.host("link").c_str()), 0);
  ASSERT_EQ(symlink(outside, root_.host("d/inner").c_str()), 0);
  ASSERT_EQ(symlink(secret.c_str(), root_.host("evil.txt").c_str()), 0);

  for (const char16_t* path : {u"\\link\\secret.txt", u"\\d\\inner\\secret.txt", u"\\LINK\\secret.txt"}) {
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(get(path).substr(0, 6), "<error");
    EXPECT_FALSE(put(path, "overwritten"));
    EXPECT_FALSE(DeleteFileW(path));
  }
  EXPECT_EQ(GetFileAttributesW(u"\\link"), INVALID_FILE_ATTRIBUTES) << "a link is not part of the device";
  EXPECT_EQ(GetFileAttributesW(u"\\evil.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(put(u"\\evil.txt", "overwritten")) << "creating over a link neither follows nor replaces it";
  EXPECT_FALSE(MoveFileW(u"\\d", u"\\link\\d"));
  EXPECT_EQ((list(u"\\*")), (std::vector<std::u16string>{u"d\\"})) << "links are not listed";
  std::ifstream in(secret);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "secret");
  std::filesystem::remove_all(outside);
}

TEST_F(Files, ExactSpellingWinsOverAnotherCase) {
  root_.write("a.txt", "lower");
  root_.write("A.TXT", "upper");
  EXPECT_EQ(get(u"\\A.TXT"), "upper");
  EXPECT_EQ(get(u"\\a.txt"), "lower");
  const std::string other = get(u"\\A.txt");
  EXPECT_TRUE(other == "lower" || other == "upper") << "another spelling finds one of them: " << other;
}

TEST_F(Files, AttributesAreKeptBesideTheFilesAndFollowThem) {
  ASSERT_TRUE(CreateDirectoryW(u"\\d", nullptr));
  ASSERT_TRUE(put(u"\\d\\f.txt", "data"));
  EXPECT_EQ(GetFileAttributesW(u"\\d\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\d"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"\\d\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"\\d\\f.txt\\"), INVALID_FILE_ATTRIBUTES) << "a file is not a folder";

  ASSERT_TRUE(SetFileAttributesW(u"\\D\\F.TXT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY));
  EXPECT_EQ(GetFileAttributesW(u"\\d\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY))
      << "the card bit cannot be set";
  EXPECT_FALSE(put(u"\\d\\f.txt", "new"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"\\d\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(get(u"\\d\\f.txt"), "data") << "read-only files still read";
  EXPECT_EQ((list(u"\\d\\*")), (std::vector<std::u16string>{u"f.txt"})) << "the attribute file is not listed";

  ASSERT_TRUE(MoveFileW(u"\\d\\f.txt", u"\\g.txt"));
  EXPECT_EQ(GetFileAttributesW(u"\\g.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(put(u"\\d\\f.txt", "again")) << "a new file of the old name is writable";
  EXPECT_EQ(GetFileAttributesW(u"\\d\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));

  ASSERT_TRUE(SetFileAttributesW(u"\\g.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\g.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"\\g.txt"));
  ASSERT_TRUE(put(u"\\g.txt", "fresh"));
  EXPECT_EQ(GetFileAttributesW(u"\\g.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));

  ASSERT_TRUE(SetFileAttributesW(u"\\d", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(DeleteFileW(u"\\d\\f.txt"));
  EXPECT_FALSE(RemoveDirectoryW(u"\\d"));
  ASSERT_TRUE(SetFileAttributesW(u"\\d", 0));
  EXPECT_TRUE(RemoveDirectoryW(u"\\d")) << "a folder that holds only its attribute file is empty";
}

TEST_F(Files, SearchesListMatchingEntriesInNameOrder) {
  ASSERT_TRUE(CreateDirectoryW(u"\\d", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"\\d\\Sub", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"\\empty", nullptr));
  ASSERT_TRUE(put(u"\\d\\b.txt", "12345"));
  ASSERT_TRUE(put(u"\\d\\A.jpg", ""));
  ASSERT_TRUE(put(u"\\d\\c", ""));
  ASSERT_EQ(mkfifo(root_.host("d/pipe").c_str(), 0600), 0);

  struct Case {
    const char16_t* pattern;
    std::vector<std::u16string> names;
    DWORD error;
  } cases[] = {
      {u"\\d\\*", {u"A.jpg", u"b.txt", u"c", u"Sub\\"}, 0},
      {u"\\d\\*.*", {u"A.jpg", u"b.txt", u"c", u"Sub\\"}, 0},
      {u"\\D\\*.TXT", {u"b.txt"}, 0},
      {u"\\d\\?", {u"c"}, 0},
      {u"\\d\\s*", {u"Sub\\"}, 0},
      {u"\\d\\B.TXT", {u"b.txt"}, 0},
      {u"\\d\\*.png", {}, ERROR_NO_MORE_FILES},
      {u"\\empty\\*", {}, ERROR_NO_MORE_FILES},
      {u"\\d\\missing.txt", {}, ERROR_FILE_NOT_FOUND},
      {u"\\missing\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\d\\..\\*", {}, ERROR_INVALID_NAME},
      {u"\\d*\\x", {}, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << std::filesystem::path(c.pattern).string());
    DWORD error = 12345;
    EXPECT_EQ(list(c.pattern, &error), c.names);
    EXPECT_EQ(error, c.error);
  }
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(u"\\d\\b.txt", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));

  HANDLE file = CreateFileW(u"\\d\\c", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(FindClose(file)) << "a file handle is not a search";
  EXPECT_FALSE(FindNextFileW(file, &data));
  CloseHandle(file);
}

TEST_F(Files, PositionsSizesAndEnds) {
  HANDLE file = CreateFileW(u"\\f", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);
  EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "6789");

  EXPECT_EQ(SetFilePointer(file, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u) << "a refused move keeps the position";

  EXPECT_EQ(SetFilePointer(file, 30, nullptr, FILE_BEGIN), 30u);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u) << "a position past the end does not grow the file";
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 30u);
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(root_.read("f"), "0123");

  LONG high = 1;  // 4 GB + 2
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(SetFilePointer(file, 0x7FFFFFFF, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER)
      << "without the high word a position must stay below 4 GB";
  high = 0;
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), 2u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(FlushFileBuffers(file));
  CloseHandle(file);
}

TEST_F(Files, TimesConvertBetweenFileTimeAndTheHost) {
  ASSERT_TRUE(put(u"\\t", "x"));
  HANDLE file = CreateFileW(u"\\t", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const uint64_t ticks = 116444736000000000ULL + 10000000ULL;  // 1970-01-01 00:00:01 UTC
  FILETIME write{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &write));
  FILETIME back{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &back));
  CloseHandle(file);
  EXPECT_EQ(back.dwLowDateTime, write.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, write.dwHighDateTime);
  struct stat st {};
  ASSERT_EQ(stat(root_.host("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(u"\\t", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, write.dwLowDateTime);
}

TEST_F(Files, MovesRefuseAnExistingTargetAndKeepBoth) {
  ASSERT_TRUE(put(u"\\a", "A"));
  ASSERT_TRUE(put(u"\\b", "B"));
  EXPECT_FALSE(MoveFileW(u"\\a", u"\\B"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(root_.read("a"), "A");
  EXPECT_EQ(root_.read("b"), "B");
  EXPECT_TRUE(MoveFileW(u"\\a", u"\\A")) << "a new spelling of the same name";
  EXPECT_EQ(root_.read("A"), "A");
  ASSERT_TRUE(CreateDirectoryW(u"\\d", nullptr));
  EXPECT_TRUE(MoveFileW(u"\\A", u"\\d\\moved"));
  EXPECT_TRUE(MoveFileW(u"\\d", u"\\e"));
  EXPECT_EQ(root_.read("e/moved"), "A");
  EXPECT_FALSE(MoveFileW(u"\\missing", u"\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RemoveDirectoryW(u"\\e"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"\\b"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"\\e"));
  EXPECT_FALSE(CreateDirectoryW(u"\\E", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(Files, AMappedViewShowsTheFileUntilUnmappedWhateverHappensToItsName) {
  std::string content(3 * WINCE_ALLOCATION_GRANULARITY + 5, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_TRUE(put(u"\\image", content));
  HANDLE file = CreateFileW(u"\\IMAGE", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  ASSERT_TRUE(CloseHandle(file)) << "the mapping holds the file";
  auto* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * WINCE_ALLOCATION_GRANULARITY, 0));
  ASSERT_NE(tail, nullptr);
  ASSERT_TRUE(CloseHandle(mapping)) << "the views hold the mapping";
  ASSERT_TRUE(MoveFileW(u"\\image", u"\\old"));
  ASSERT_TRUE(DeleteFileW(u"\\old"));
  ASSERT_TRUE(put(u"\\image", "another file of that name"));
  EXPECT_EQ(std::string(whole, content.size()), content);
  EXPECT_EQ(std::string(tail, WINCE_ALLOCATION_GRANULARITY + 5), content.substr(2 * WINCE_ALLOCATION_GRANULARITY));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_FALSE(UnmapViewOfFile(whole)) << "a view is unmapped once";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Files, MappingsAndViewsTheFileCannotGiveAreRefused) {
  ASSERT_TRUE(put(u"\\empty", ""));
  ASSERT_TRUE(put(u"\\small", "0123456789"));
  HANDLE empty = CreateFileW(u"\\empty", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE small = CreateFileW(u"\\small", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE writeOnly = CreateFileW(u"\\small", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  ASSERT_NE(small, INVALID_HANDLE_VALUE);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    HANDLE file;
    DWORD protect, sizeLow;
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {"an empty file", empty, PAGE_READONLY, 0, nullptr, ERROR_FILE_INVALID},
      {"a size past the file's end", small, PAGE_READONLY, 11, nullptr, ERROR_ACCESS_DENIED},
      {"a file not open for reading", writeOnly, PAGE_READONLY, 0, nullptr, ERROR_ACCESS_DENIED},
      {"a writable mapping", small, PAGE_READWRITE, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"a named mapping", small, PAGE_READONLY, 0, u"shared", ERROR_INVALID_PARAMETER},
      {"no file", INVALID_HANDLE_VALUE, PAGE_READONLY, 0, nullptr, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.sizeLow, c.name), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  HANDLE mapping = CreateFileMappingW(small, nullptr, PAGE_READONLY, 0, 4, nullptr);
  ASSERT_NE(mapping, nullptr) << "a size within the file";
  struct View {
    const char* what;
    DWORD access, offset, bytes;
    DWORD error;
  } views[] = {
      {"a writable view", FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"an offset off the granularity", FILE_MAP_READ, 2, 0, ERROR_MAPPED_ALIGNMENT},
      {"an offset past the mapping", FILE_MAP_READ, WINCE_ALLOCATION_GRANULARITY, 0, ERROR_INVALID_PARAMETER},
      {"bytes past the mapping", FILE_MAP_READ, 0, 5, ERROR_INVALID_PARAMETER},
  };
  for (const View& v : views) {
    EXPECT_EQ(MapViewOfFile(mapping, v.access, 0, v.offset, v.bytes), nullptr) << v.what;
    EXPECT_EQ(GetLastError(), v.error) << v.what;
  }
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 4), "0123");
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(MapViewOfFile(small, FILE_MAP_READ, 0, 0, 0), nullptr) << "a file is no mapping";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : {mapping, empty, small, writeOnly}) CloseHandle(h);
}

TEST_F(Files, AFolderOpensForAFlushOfItsEntriesOnly) {
  ASSERT_TRUE(CreateDirectoryW(u"\\Folder", nullptr));
  ASSERT_TRUE(put(u"\\Folder\\f", "x"));
  EXPECT_EQ(CreateFileW(u"\\Folder", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE)
      << "without FILE_FLAG_BACKUP_SEMANTICS";
  EXPECT_EQ(CreateFileW(u"\\Folder", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
            INVALID_HANDLE_VALUE)
      << "a folder is not written";
  EXPECT_EQ(CreateFileW(u"\\Missing", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  for (const char16_t* path : {u"\\folder", u"\\Folder\\", u"\\"}) {
    HANDLE folder = CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushFileBuffers(folder));
    char buffer[4];
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(folder, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(GetFileSize(folder, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(CreateFileMappingW(folder, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(CloseHandle(folder));
  }
  EXPECT_EQ(get(u"\\Folder\\f"), "x");
}

TEST_F(Files, VolumeSizesComeFromTheHostOrTheTestHook) {
  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  wince::setDiskSpaceForTesting(1000, 5000);
  ASSERT_TRUE(CreateDirectoryW(u"\\d", nullptr));
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\D\\", &available, &total, &free));
  EXPECT_EQ(available.QuadPart, 1000u);
  EXPECT_EQ(free.QuadPart, 1000u);
  EXPECT_EQ(total.QuadPart, 5000u);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\missing\\", &available, nullptr, nullptr));
}

TEST_F(Files, TemporaryFilesGetNamesOfTheirOwn) {
  char16_t folder[MAX_PATH];
  ASSERT_EQ(GetTempPathW(MAX_PATH, folder), 6u);
  EXPECT_EQ(std::u16string(folder), u"\\Temp\\");
  EXPECT_EQ(GetFileAttributesW(u"\\Temp"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetTempPathW(3, folder), 7u) << "a small buffer gets the size needed";
  char16_t first[MAX_PATH], second[MAX_PATH];
  UINT a = GetTempFileNameW(u"\\Temp", u"vornx", 0, first);
  UINT b = GetTempFileNameW(u"\\Temp\\", u"vornx", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  EXPECT_EQ(std::u16string(first).substr(0, 9), u"\\Temp\\vor");
  EXPECT_EQ(GetFileAttributesW(first), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) << "the file exists";
  EXPECT_EQ(GetTempFileNameW(u"\\Temp", u"x", 0x1AB, first), 0x1ABu);
  EXPECT_EQ(std::u16string(first), u"\\Temp\\x1AB.tmp");
  EXPECT_EQ(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "with a number nothing is made";
}

}  // namespace
