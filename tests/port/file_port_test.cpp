// The file port: path conversion, files and handles, listings, sizes, times, attributes, name
// checks and the storage quota, over the stand-in's file family in a device root of its own.
#include "port/vorn_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "port/vorn_properties.h"
#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace {

// Calls a port operation with a UTF-16 path.
#define PATH(text) (text).data(), static_cast<int>((text).size())

class FilePort : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_removeProperty("File.maxStorageSize");
    Vorn_setProperty("File.basedir", "/Windows/appdb/");
    jpl_file_resetQuotaForTesting();
  }
  void TearDown() override {
    wince::clearDiskSpaceForTesting();
    Vorn_removeProperty("File.maxStorageSize");
    jpl_file_resetQuotaForTesting();
  }

  // A quota of `maximum` (property text) over a volume with `free` bytes, base folder present.
  void quota(const char* maximum, uint64_t free, uint64_t total = 1000000) {
    root_.mkdirs("Windows/appdb");
    wince::setDiskSpaceForTesting(free, total);
    Vorn_setProperty("File.maxStorageSize", maximum);
    jpl_file_resetQuotaForTesting();
  }

  static FileHandle open(const std::u16string& path, int mode, int fs = kJplFsJava) {
    FileHandle file = INVALID_HANDLE_VALUE;
    EXPECT_EQ(jpl_file_open(PATH(path), mode, fs, &file), 0);
    return file;
  }
  static int write(FileHandle file, int count, int fs = kJplFsJava) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count), 'x');
    return jpl_file_write(file, bytes.data(), count, fs);
  }
  int64_t hostSize(const std::string& relative) {
    struct stat st {};
    return stat(root_.host(relative).c_str(), &st) == 0 ? st.st_size : -1;
  }

  testsupport::TempDeviceRoot root_;
};

TEST_F(FilePort, NativePathConversion) {
  struct Case {
    std::u16string path;
    int result;
    std::u16string native;
  } cases[] = {
      {u"/My Documents/a.txt", 19, u"\\My Documents\\a.txt"},
      {u"\\Windows\\appdb\\selector.utf", 27, u"\\Windows\\appdb\\selector.utf"},
      {u"/a..b/.hidden/...", 17, u"\\a..b\\.hidden\\..."},
      {u"/", 1, u"\\"},
      {u"/a/../b", -1, u""},
      {u"/a/./b", -1, u""},
      {u"..", -1, u""},
      {u"/a/..", -1, u""},
      {u"./a", -1, u""},
      {std::u16string(u"/a\0b", 4), -1, u""},
      {u"/a*", -1, u""},
      {u"/a?", -1, u""},
      {u"/" + std::u16string(257, u'a'), 258, u"\\" + std::u16string(257, u'a')},
      {u"/" + std::u16string(258, u'a'), -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "path of " << c.path.size() << " units");
    char16_t buffer[kJplNativePathUnits];
    ASSERT_EQ(jpl_file_toNativePath(PATH(c.path), buffer), c.result);
    if (c.result > 0) {
      EXPECT_EQ(std::u16string(buffer), c.native);
    }
  }
  char16_t buffer[kJplNativePathUnits];
  EXPECT_EQ(jpl_file_toNativePath(u"x", 0, buffer), 0) << "a count below 1 comes back";
  EXPECT_EQ(jpl_file_toNativePath(u"x", -7, buffer), -7);
}

TEST_F(FilePort, FilesReadWriteAndEndWithMinusThree) {
  const std::u16string path = u"/f.bin";
  FileHandle untouched = reinterpret_cast<FileHandle>(0x1234);
  EXPECT_EQ(jpl_file_open(PATH(path), kJplFileModeRead, kJplFsJava, &untouched), -1) << "reading needs the file";
  EXPECT_EQ(untouched, reinterpret_cast<FileHandle>(0x1234)) << "a failed open leaves the handle";
  EXPECT_EQ(jpl_file_open(PATH(path), 0, kJplFsJava, &untouched), -1) << "a mode without read or write";

  FileHandle file = open(path, kJplFileModeRead | kJplFileModeWrite);
  const uint8_t data[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(jpl_file_write(file, data, 5, kJplFsJava), 5);
  EXPECT_EQ(jpl_file_seek(file, 1, kJplFsJava), 0);
  uint8_t buffer[8] = {};
  EXPECT_EQ(jpl_file_read(file, buffer, 8), 4);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(jpl_file_read(file, buffer, 8), -3) << "end of file";
  EXPECT_EQ(jpl_file_read(file, buffer, 0), -3) << "a count of 0";
  EXPECT_EQ(jpl_file_seek(file, -1, kJplFsJava), -1);
  EXPECT_EQ(jpl_file_flush(file), 0);
  ASSERT_TRUE(jpl_file_handleFitsWord(file)) << "a handle travels through Java as an int";
  EXPECT_EQ(jpl_file_handleFromWord(jpl_file_wordFromHandle(file)), file);
  EXPECT_EQ(jpl_file_handleFromWord(-1), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(jpl_file_handleFitsWord(reinterpret_cast<FileHandle>(intptr_t{1} << 32)));
  EXPECT_EQ(jpl_file_close(file), 0);
  EXPECT_EQ(jpl_file_close(file), -1) << "a closed handle";
  EXPECT_EQ(jpl_file_read(file, buffer, 1), -1);
  EXPECT_EQ(jpl_file_size(PATH(path), kJplFsJava), 5);
}

TEST_F(FilePort, TruncateCutsOnlyAndKeepsThePositionRule) {
  const std::u16string path = u"/t";
  struct Case {
    int32_t position;  // before
    int32_t length;
    int result;
    int64_t size;      // after
    int64_t positionAfter;
  } cases[] = {
      {2, 6, 0, 6, 2},    // position before the new end stays
      {8, 6, 0, 6, 6},    // position after it moves to the new end
      {3, 10, 0, 10, 3},  // at the end: nothing changes
      {3, 50, 0, 10, 3},  // past the end: the file is not grown
      {3, -1, -1, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "truncate to " << c.length << " at " << c.position);
    DeleteFileW(u"\\t");
    FileHandle file = open(path, kJplFileModeRead | kJplFileModeWrite);
    ASSERT_EQ(write(file, 10), 10);
    ASSERT_EQ(jpl_file_seek(file, c.position, kJplFsJava), 0);
    EXPECT_EQ(jpl_file_truncate(file, c.length, kJplFsJava), c.result);
    EXPECT_EQ(GetFileSize(file, nullptr), static_cast<DWORD>(c.size));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), static_cast<DWORD>(c.positionAfter));
    jpl_file_close(file);
  }
  FileHandle reader = open(path, kJplFileModeRead);
  EXPECT_EQ(jpl_file_truncate(reader, 2, kJplFsJava), -1) << "a refusal is reported";
  EXPECT_EQ(jpl_file_size(PATH(path), kJplFsNative), 10);
  jpl_file_close(reader);
}

TEST_F(FilePort, QuotaSettingParsesNumberAndSuffix) {
  struct Case {
    const char* value;  // nullptr: property absent
    int64_t maximum;    // -1: no quota
  } cases[] = {
      {"100K", 102400}, {"2M", 2097152},     {"1k", 1024},    {"7m", 7340032},  {"100", 100},
      {"5Kb", 5120},    {"2047M", 2146435072}, {"10x", -1},   {"0", -1},        {"-5", -1},
      {"3000M", -1},    {"2048M", -1},        {"", -1},       {"K", -1},        {"99999999999999999999", -1},
      {nullptr, -1},
  };
  root_.mkdirs("Windows/appdb");
  wince::setDiskSpaceForTesting(uint64_t{1} << 40, uint64_t{1} << 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
    if (c.value != nullptr) {
      Vorn_setProperty("File.maxStorageSize", c.value);
    } else {
      Vorn_removeProperty("File.maxStorageSize");
    }
    jpl_file_resetQuotaForTesting();
    EXPECT_EQ(jpl_file_quotaEnabled(), c.maximum > 0 ? 1 : 0);
    EXPECT_EQ(jpl_file_remainingQuotaForTesting(), c.maximum);
  }
}

TEST_F(FilePort, QuotaCountsWhatJavaAddsAndGivesBackWhatItRemoves) {
  quota("100", 1000, 5000);
  const std::u16string path = u"/q.bin";
  FileHandle file = open(path, kJplFileModeRead | kJplFileModeWrite);
  EXPECT_EQ(write(file, 60), 60);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 40);
  EXPECT_EQ(write(file, 50), -1) << "over the quota";
  EXPECT_EQ(hostSize("q.bin"), 60) << "a refused write writes nothing";
  EXPECT_EQ(jpl_file_seek(file, 90, kJplFsJava), 0) << "30 past the end";
  EXPECT_EQ(hostSize("q.bin"), 90);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 10);
  EXPECT_EQ(jpl_file_seek(file, 101, kJplFsJava), -1) << "growth beyond the quota";
  EXPECT_EQ(jpl_file_seek(file, 20, kJplFsJava), 0);
  EXPECT_EQ(write(file, 10), 10) << "overwriting adds nothing";
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 10);
  EXPECT_EQ(jpl_file_truncate(file, 0, kJplFsJava), 0);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 100);
  EXPECT_EQ(jpl_file_totalSize(PATH(path), kJplFsJava), 100) << "the volume's size capped by the quota";
  EXPECT_EQ(jpl_file_totalSize(PATH(path), kJplFsNative), 5000);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsNative), 1000);

  EXPECT_EQ(write(file, 60), 60);
  EXPECT_EQ(jpl_file_close(file), 0);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 40);
  EXPECT_EQ(jpl_file_delete(PATH(path), kJplFsJava), 0);
  EXPECT_EQ(jpl_file_availableSize(PATH(path), kJplFsJava), 100) << "deleting gives its size back";
}

TEST_F(FilePort, QuotaStartsAtTheBaseVolumesFreeSpace) {
  quota("1000", 400);
  EXPECT_EQ(jpl_file_availableSize(PATH(std::u16string(u"/x")), kJplFsJava), 400);
  quota("1000", 4000);
  EXPECT_EQ(jpl_file_availableSize(PATH(std::u16string(u"/x")), kJplFsJava), 1000);
}

TEST_F(FilePort, NativeCallersAreNeitherCountedNorLimited) {
  quota("100", 1000);
  const std::u16string path = u"/Windows/appdb/pushlist.txt";
  FileHandle file = open(path, kJplFileModeWrite, kJplFsNative);
  EXPECT_EQ(write(file, 500, kJplFsNative), 500);
  EXPECT_EQ(jpl_file_seek(file, 800, kJplFsNative), 0);
  EXPECT_EQ(jpl_file_truncate(file, 10, kJplFsNative), 0);
  jpl_file_close(file);
  EXPECT_EQ(jpl_file_delete(PATH(path), kJplFsNative), 0);
  EXPECT_EQ(jpl_file_remainingQuotaForTesting(), 100);
}

TEST_F(FilePort, ExistenceSizesRenamesAndFolders) {
  root_.write("Windows/a.txt", "abc");
  root_.write("b.txt", "b");
  const struct {
    std::u16string path;
    int exists;
  } cases[] = {
      {u"\\Windows\\", 2}, {u"/Windows/", 2}, {u"/WINDOWS", 2}, {u"/windows/A.TXT", 1}, {u"/", 2},
      {u"\\", 2},          {u"/missing", -1}, {u"/Windows/a.txt/", 1}, {u"/a/../Windows", -1},
      {u"/" + std::u16string(258, u'a'), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "path of " << c.path.size() << " units");
    EXPECT_EQ(jpl_file_exists(PATH(c.path), kJplFsJava), c.exists);
  }
  const std::u16string a = u"/Windows/a.txt", b = u"/b.txt", c = u"/c.txt", d = u"/d/", sub = u"/d/sub";
  EXPECT_EQ(jpl_file_size(PATH(a), kJplFsJava), 3);
  EXPECT_EQ(jpl_file_size(PATH(std::u16string(u"/Windows")), kJplFsJava), -1) << "a folder has no size";
  EXPECT_EQ(jpl_file_rename(PATH(a), PATH(b), kJplFsJava), -1) << "the target exists";
  EXPECT_EQ(root_.read("Windows/a.txt"), "abc");
  EXPECT_EQ(root_.read("b.txt"), "b");
  EXPECT_EQ(jpl_file_rename(PATH(a), PATH(c), kJplFsJava), 0);
  EXPECT_EQ(root_.read("c.txt"), "abc");
  EXPECT_EQ(jpl_file_mkdir(PATH(d), kJplFsJava), 0);
  EXPECT_EQ(jpl_file_mkdir(PATH(d), kJplFsJava), -1);
  EXPECT_EQ(jpl_file_mkdir(PATH(std::u16string(u"/x/y")), kJplFsJava), -1) << "one level only";
  EXPECT_EQ(jpl_file_mkdir(PATH(sub), kJplFsJava), 0);
  EXPECT_EQ(jpl_file_delete(PATH(d), kJplFsJava), -1) << "a folder must be empty";
  EXPECT_EQ(jpl_file_delete(PATH(sub), kJplFsJava), 0);
  EXPECT_EQ(jpl_file_delete(PATH(d), kJplFsJava), 0);
  EXPECT_EQ(jpl_file_delete(PATH(d), kJplFsJava), -1);
}

// Lists a folder through the port with an out array of `units` characters.
std::vector<std::u16string> listAll(const std::u16string& folder, int units, int* end = nullptr) {
  std::vector<std::u16string> entries;
  std::vector<char16_t> out(static_cast<size_t>(units) + 1, u'#');
  FileHandle listing = INVALID_HANDLE_VALUE;
  for (int guard = 0; guard < 100; ++guard) {
    int n = jpl_file_listNext(PATH(folder), out.data(), units * 2, 0, &listing);
    if (n <= 0) {
      if (end != nullptr) *end = n;
      if (n == 0 && units > 0) {
        EXPECT_EQ(out[0], 0) << "the end of the listing clears the first unit";
      }
      break;
    }
    EXPECT_LE(n, units);
    EXPECT_EQ(out[static_cast<size_t>(units)], u'#') << "nothing is written past the capacity";
    entries.emplace_back(out.data(), static_cast<size_t>(n));
  }
  EXPECT_EQ(jpl_file_listClose(0, listing), 0);
  return entries;
}

TEST_F(FilePort, ListingsGiveFullPathsAndSkipWhatDoesNotFit) {
  root_.mkdirs("d/sub");
  root_.write("d/a.txt", "");
  root_.mkdirs("e");
  root_.write("ab", "");
  root_.write("abcde", "");
  root_.mkdirs("x");
  int end = 99;
  EXPECT_EQ(listAll(u"/d/", 64, &end), (std::vector<std::u16string>{u"/d/a.txt", u"/d/sub/"}));
  EXPECT_EQ(end, 0);
  EXPECT_EQ(listAll(u"\\D\\", 64), (std::vector<std::u16string>{u"\\D\\a.txt", u"\\D\\sub/"}))
      << "the caller's spelling of the folder is kept";
  EXPECT_EQ(listAll(u"/", 4), (std::vector<std::u16string>{u"/ab", u"/d/", u"/e/", u"/x/"}))
      << "entries longer than 4 units are skipped";
  EXPECT_EQ(listAll(u"/d/", 0, &end).size(), 0u);
  EXPECT_EQ(end, 0) << "with no room every entry is skipped";
  EXPECT_EQ(listAll(u"/e/", 64, &end).size(), 0u);
  EXPECT_EQ(end, 0) << "an empty folder";
  EXPECT_EQ(listAll(u"/missing/", 64, &end).size(), 0u);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(listAll(u"/d/../", 64, &end).size(), 0u);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(jpl_file_listClose(0, INVALID_HANDLE_VALUE), 0);
}

TEST_F(FilePort, DirectorySizeSumsFullSizes) {
  root_.write("d/a", std::string(10, 'a'));
  root_.write("d/sub/b", std::string(20, 'b'));
  root_.write("d/sub/deeper/c", std::string(30, 'c'));
  // A sparse 5 GB file: its size does not fit in 32 bits.
  root_.write("big/huge", "");
  ASSERT_EQ(truncate(root_.host("big/huge").c_str(), int64_t{5} << 30), 0);
  root_.write("big/small", "xyz");
  EXPECT_EQ(jpl_file_directorySize(PATH(std::u16string(u"/d/")), true), 60);
  EXPECT_EQ(jpl_file_directorySize(PATH(std::u16string(u"/d")), false), 10);
  EXPECT_EQ(jpl_file_directorySize(PATH(std::u16string(u"/big/")), false), (int64_t{5} << 30) + 3);
  EXPECT_EQ(jpl_file_directorySize(PATH(std::u16string(u"/d/sub/deeper")), true), 30);
  EXPECT_EQ(jpl_file_directorySize(PATH(std::u16string(u"/missing/")), true), -1);
  EXPECT_EQ(jpl_file_size(PATH(std::u16string(u"/big/huge")), kJplFsJava), -1) << "too big for an int";
}

TEST_F(FilePort, NameChecks) {
  struct Case {
    std::u16string name;
    int kind;
    int result;
  } cases[] = {
      {u"ab:c", 1, -1},      {u"c:x", 1, 0},          {u":x", 1, -1},      {u"x:", 1, 0},
      {u"*.txt", 3, 0},      {u"*.txt", 1, -1},       {u"a?b", 1, 0},
      {u"", 1, -1},          {u"a\\b", 1, -1},        {std::u16string(u"a\0b", 3), 1, -1},
      {u"a/b", 1, 0},        {u"..", 1, 0},           {std::u16string(260, u'n'), 1, -1},
      {std::u16string(259, u'n'), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name of " << c.name.size() << " units, kind " << c.kind);
    EXPECT_EQ(jpl_file_isValidName(PATH(c.name), c.kind), c.result);
  }
  Vorn_setProperty("File.basedir", "/Windows/appdb/");
  const struct {
    std::u16string name;
    int result;
  } roots[] = {{u"/Windows/appdb/", 0}, {u"/WINDOWS/APPDB/", 0}, {u"/windows/appdb", 3},
               {u"/Windows/appdb//", 3}, {u"/Windows/appdbé", 3}, {u"", 3}};
  for (const auto& r : roots) EXPECT_EQ(jpl_file_isRootName(PATH(r.name)), r.result);
  Vorn_setProperty("File.basedir", "/Windows/");
  EXPECT_EQ(jpl_file_isRootName(PATH(std::u16string(u"/windows/"))), 0);
  Vorn_removeProperty("File.basedir");
  EXPECT_EQ(jpl_file_isRootName(PATH(std::u16string(u"/windows/appdb/"))), 0) << "the store's default";
}

TEST_F(FilePort, LastModifiedAndAttributes) {
  root_.write("t.txt", "t");
  HANDLE file = CreateFileW(u"\\t.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const uint64_t ticks = 116444736000000000ULL + 10000000ULL;  // 1970-01-01 00:00:01 UTC
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
  const std::u16string path = u"/t.txt", missing = u"/none";
  EXPECT_EQ(jpl_file_lastModified(PATH(path), kJplFsJava), 1000);
  EXPECT_EQ(jpl_file_lastModified(PATH(missing), kJplFsJava), -1);

  EXPECT_EQ(jpl_file_isHidden(PATH(path)), -1);
  EXPECT_EQ(jpl_file_canWrite(PATH(path)), 0);
  EXPECT_EQ(jpl_file_setHidden(PATH(path), true), 0);
  EXPECT_EQ(jpl_file_setWritable(PATH(path), false), 0);
  EXPECT_EQ(jpl_file_isHidden(PATH(path)), 0);
  EXPECT_EQ(jpl_file_canWrite(PATH(path)), -1);
  EXPECT_EQ(GetFileAttributesW(u"\\t.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  FileHandle refused = INVALID_HANDLE_VALUE;
  EXPECT_EQ(jpl_file_open(PATH(path), kJplFileModeWrite, kJplFsJava, &refused), -1);
  EXPECT_EQ(jpl_file_setWritable(PATH(path), true), 0);
  EXPECT_EQ(jpl_file_setHidden(PATH(path), false), 0);
  EXPECT_EQ(GetFileAttributesW(u"\\t.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(jpl_file_isHidden(PATH(missing)), -1);
  EXPECT_EQ(jpl_file_canWrite(PATH(missing)), -1);
  EXPECT_EQ(jpl_file_setHidden(PATH(missing), true), -1);
  EXPECT_EQ(jpl_file_setReadable(), 0);
  EXPECT_EQ(jpl_file_canRead(), 0);
  int32_t a = 0, b = 0;
  EXPECT_EQ(jpl_file_fsInfo(PATH(path), kJplFsJava, &a, &b), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(jpl_file_init(), 0);
  EXPECT_EQ(jpl_file_shutdown(), 0);
}

}  // namespace
