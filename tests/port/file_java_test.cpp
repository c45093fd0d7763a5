// The file natives and the roots natives through the engine: the Java classes com/vorn/file/*
// run by the test image's com/vorn/file/FileJavaTest over a device root of the test's own, with a
// storage card, a quota of 100 bytes, the fileconn.dir properties the run loop sets and the shell's
// drive notification.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/runtime_types.h"
#include "kernel/vorn_upcall.h"
#include "port/jpl_fc_roots.h"
#include "port/jpl_fileconn_dirprops.h"
#include "port/vorn_file.h"
#include "port/vorn_os_fc_roots.h"
#include "port/vorn_os_file.h"
#include "port/vorn_properties.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "tests/port/drive_change_window.h"
#include "wince_file_testing.h"
#include "wince_testing.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/file/FileJavaTest";

std::u16string textOf(const ObjectHeader* object) {
  const auto* s = reinterpret_cast<const StringObject*>(object);
  return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
}

std::vector<std::u16string> textsOf(ObjectHeader* object) {
  std::vector<std::u16string> out;
  auto* array = reinterpret_cast<ArrayObject*>(object);
  for (int32_t i = 0; array != nullptr && i < array->length; ++i) out.push_back(textOf(array->elements<ObjectRef>()[i]));
  return out;
}

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class FileJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
    device_.mkdirs("Windows/appdb");
    wince::setDiskSpaceForTesting(1000, 5000);
    Vorn_setProperty("File.maxStorageSize", "100");
    jpl_file_resetQuotaForTesting();
    jpl_fc_resetForTesting();
    jpl_fc_setEventQueueOps(nullptr);  // the roots use the kernel's upcall queues
    wince::registryReset();
    jpl_fileconn_initDirProperties();
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    jpl_fc_resetForTesting();
    jpl_fc_setEventQueueOps(nullptr);
    stopVm();
    Vorn_removeProperty("File.maxStorageSize");
    jpl_file_resetQuotaForTesting();
    wince::clearDiskSpaceForTesting();
    wince::registryReset();
  }

  static uint64_t call(const char* method, std::vector<uint32_t> args = {}) {
    return engine::callJava(methodOf(kTestClass, method), args.data());
  }
  static int32_t callInt(const char* method, std::vector<uint32_t> args = {}) {
    return static_cast<int32_t>(call(method, std::move(args)));
  }
  static ObjectHeader* callRef(const char* method, std::vector<uint32_t> args = {}) {
    return pointerFromWord<ObjectHeader>(static_cast<uint32_t>(call(method, std::move(args))));
  }
  // Calls a method with String arguments made from the texts (the strings stay roots while the
  // next ones are made; the call keeps its arguments alive itself).
  static uint64_t callWithTexts(const char* method, std::vector<uint32_t> leading, std::vector<std::u16string> texts) {
    NativeRootScope scope;
    std::vector<StringObject*> strings(texts.size(), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      strings[i] = VornKNI_NewStringFromChars(texts[i].data(), static_cast<int32_t>(texts[i].size()));
      scope.push(&strings[i]);
    }
    for (StringObject* s : strings) leading.push_back(wordFromPointer(s));
    return engine::callJava(methodOf(kTestClass, method), leading.data());
  }

  testsupport::TempDeviceRoot device_;
};

// The private root of the image's own MIDlets ("vorn demos"), made when the roots are listed.
constexpr char16_t kDemosPrivate[] = u"/Windows/appdb/vorn_vorn-demos_91a9ded3/private/";

TEST_P(FileJava, RootsFilesListingsQuotaAndTheCardPulled) {
  EXPECT_EQ(textsOf(callRef("openRoots")),
            (std::vector<std::u16string>{u"Root/", u"My Pictures/", u"My Videos/", u"Pictograms/", u"My Ringtones/",
                                         u"My Music/", u"My Voices/", u"Storage Card/"}));
  const std::vector<std::u16string> paths = textsOf(callRef("rootPaths"));
  EXPECT_EQ(paths[0], kDemosPrivate);
  EXPECT_TRUE(std::filesystem::is_directory(device_.host("Windows/appdb/vorn_vorn-demos_91a9ded3/private")));
  EXPECT_EQ(paths[7], u"/Storage Card/");
  const struct {
    std::u16string url;
    std::u16string path;
  } urls[] = {{u"file:///Storage Card/note.bin", u"/Storage Card/note.bin"},
              {u"file:///My Music/a/song.mp3", u"/My Documents/My Music/a/song.mp3"},
              {u"file:///Root/a/b.txt", std::u16string(kDemosPrivate) + u"a/b.txt"}};
  for (const auto& u : urls) {
    EXPECT_EQ(textOf(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(callWithTexts("devicePath", {}, {u.url})))),
              u.path);
  }
  EXPECT_EQ(callInt("refusedUrls"), 0);

  ASSERT_EQ(callWithTexts("writeNote", {}, {u"/Storage Card/note.bin"}), 0u);
  ObjectHeader* listed = pointerFromWord<ObjectHeader>(
      static_cast<uint32_t>(callWithTexts("list", {}, {u"/Storage Card/"})));
  ASSERT_NE(listed, nullptr);
  auto* chars = reinterpret_cast<ArrayObject*>(listed);
  EXPECT_EQ(std::u16string(chars->elements<char16_t>(), static_cast<size_t>(chars->length)),
            u"/Storage Card/note.bin|");
  EXPECT_EQ(callInt("readBack"), 0);
  EXPECT_EQ(callInt("writeOverQuota"), 0);
  struct stat st {};
  ASSERT_EQ(stat(device_.host("Storage Card/note.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 60) << "the refused write left the host file as it was";
  EXPECT_EQ(callInt("closeTwice"), 0);

  // The card is pulled: the shell tells the main window on its thread, the roots post the event.
  uitest::Watchdog watchdog(20);
  porttest::DriveChangeWindow window;
  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  window.close();

  // The run step drains the root-event queue into the Java dispatcher; the event thread hands the
  // event to the roots' listener, whose lists follow and whose RootListener hears of it.
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  EXPECT_EQ(callInt("deliverAll"), 1);
  EXPECT_EQ(callInt("lastRootState"), 1);
  EXPECT_EQ(textOf(callRef("lastRootName")), u"Storage Card/");
  EXPECT_EQ(callInt("rootCount"), 7) << "the private root and the six folders";
  call("closeRoots");
}

TEST_P(FileJava, NativesCheckWhatJavaHandsThem) {
  device_.write("Storage Card/x", "12345678");
  FileHandle file = INVALID_HANDLE_VALUE;
  const std::u16string path = u"/Storage Card/x";
  ASSERT_EQ(jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeRead | kJplFileModeWrite,
                          kJplFsNative, &file),
            0);
  const uint32_t handle = static_cast<uint32_t>(jpl_file_wordFromHandle(file));
  constexpr int kNone = 0, kNull = 1, kArrayIndex = 2, kIndex = 3;
  const int expected[] = {kIndex,      kIndex,      kIndex, kIndex, kNull, kArrayIndex, kNull,
                          kArrayIndex, kArrayIndex, kNull,  kNull,  kArrayIndex, kNone, kArrayIndex};
  for (int which = 0; which < static_cast<int>(std::size(expected)); ++which) {
    EXPECT_EQ(callWithTexts("thrown", {static_cast<uint32_t>(which), handle}, {path}), static_cast<uint64_t>(expected[which]))
        << "case " << which;
  }
  EXPECT_EQ(device_.read("Storage Card/x"), "12345678") << "no refused call wrote";
  jpl_file_close(file);
}

TEST_P(FileJava, TheFinalizerClosesADroppedOpenFile) {
  device_.write("Storage Card/f", "data");
  const int32_t handle = static_cast<int32_t>(callWithTexts("dropOpenFile", {}, {u"/Storage Card/f"}));
  FileHandle file = jpl_file_handleFromWord(handle);
  EXPECT_EQ(GetFileSize(file, nullptr), 4u) << "open until the collector finds it dropped";
  heap::collect(100);
  heap::collect(100);
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_P(FileJava, OtherLanguagesAndNoRoots) {
  wince::registryLoadSeedText("[HKCU\\MUI]\n\"CurLang\"=dword:00000407\n");
  const std::vector<std::u16string> names = textsOf(callRef("openRoots"));
  ASSERT_EQ(names.size(), 7u) << "no card folder Speicherkarte";
  EXPECT_EQ(names[4], u"Klingeltöne/") << "UTF-8 of the table arrives intact";
  EXPECT_EQ(textsOf(callRef("rootPaths"))[4], u"/My Documents/Klingeltöne/");
  EXPECT_TRUE(textsOf(callRef("noRoots")).empty());
  call("closeRoots");
}

INSTANTIATE_TEST_SUITE_P(Heap, FileJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

// Every file and roots native of the class image is bound to the port's function.
TEST(FileNatives, AreBoundToThePort) {
  struct Case {
    const char* cls;
    const char* method;
    const void* function;
  };
  const Case cases[] = {
      {"com/vorn/file/NativeFile", "fileOpen", reinterpret_cast<const void*>(&OPL_os_fileOpen)},
      {"com/vorn/file/NativeFile", "finalize", reinterpret_cast<const void*>(&OPL_os_fileFinalize)},
      {"com/vorn/file/NativeFile", "fileRead", reinterpret_cast<const void*>(&OPL_os_fileRead)},
      {"com/vorn/file/NativeFile", "fileWrite", reinterpret_cast<const void*>(&OPL_os_fileWrite)},
      {"com/vorn/file/NativeFile", "fileClose", reinterpret_cast<const void*>(&OPL_os_fileClose)},
      {"com/vorn/file/NativeFile", "fileTruncate", reinterpret_cast<const void*>(&OPL_os_fileTruncate)},
      {"com/vorn/file/NativeFile", "fileSeek", reinterpret_cast<const void*>(&OPL_os_fileSeek)},
      {"com/vorn/file/NativeFile", "fileFlush", reinterpret_cast<const void*>(&OPL_os_fileFlush)},
      {"com/vorn/file/NativeFile", "fileCut", reinterpret_cast<const void*>(&OPL_os_fileCut)},
      {"com/vorn/file/NativeFile", "fileSize", reinterpret_cast<const void*>(&OPL_os_fileSize)},
      {"com/vorn/file/NativeFile", "fileExists", reinterpret_cast<const void*>(&OPL_os_fileExists)},
      {"com/vorn/file/NativeFile", "fileDelete", reinterpret_cast<const void*>(&OPL_os_fileDelete)},
      {"com/vorn/file/NativeFile", "fileRename", reinterpret_cast<const void*>(&OPL_os_fileRename)},
      {"com/vorn/file/NativeFile", "fileMkdir", reinterpret_cast<const void*>(&OPL_os_fileMkdir)},
      {"com/vorn/file/NativeFile", "fileFlushFolder", reinterpret_cast<const void*>(&OPL_os_fileFlushFolder)},
      {"com/vorn/file/NativeFile", "fileSetSuite", reinterpret_cast<const void*>(&OPL_os_fileSetSuite)},
      {"com/vorn/file/NativeFile", "fileListNext", reinterpret_cast<const void*>(&OPL_os_fileListNext)},
      {"com/vorn/file/NativeFile", "fileListClose", reinterpret_cast<const void*>(&OPL_os_fileListClose)},
      {"com/vorn/file/NativeFile", "fileDirectorySize", reinterpret_cast<const void*>(&OPL_os_fileDirectorySize)},
      {"com/vorn/file/NativeFile", "fileTotalSize", reinterpret_cast<const void*>(&OPL_os_fileTotalSize)},
      {"com/vorn/file/NativeFile", "fileAvailableSize", reinterpret_cast<const void*>(&OPL_os_fileAvailableSize)},
      {"com/vorn/file/NativeFile", "fileFsInfo", reinterpret_cast<const void*>(&OPL_os_fileFsInfo)},
      {"com/vorn/file/NativeFile", "fileLastModified", reinterpret_cast<const void*>(&OPL_os_fileLastModified)},
      {"com/vorn/file/NativeFile", "fileSetHidden", reinterpret_cast<const void*>(&OPL_os_fileSetHidden)},
      {"com/vorn/file/NativeFile", "fileSetReadable", reinterpret_cast<const void*>(&OPL_os_fileSetReadable)},
      {"com/vorn/file/NativeFile", "fileSetWritable", reinterpret_cast<const void*>(&OPL_os_fileSetWritable)},
      {"com/vorn/file/NativeFile", "fileIsHidden", reinterpret_cast<const void*>(&OPL_os_fileIsHidden)},
      {"com/vorn/file/NativeFile", "fileCanRead", reinterpret_cast<const void*>(&OPL_os_fileCanRead)},
      {"com/vorn/file/NativeFile", "fileCanWrite", reinterpret_cast<const void*>(&OPL_os_fileCanWrite)},
      {"com/vorn/file/NativeFile", "fileIsValidName", reinterpret_cast<const void*>(&OPL_os_fileIsValidName)},
      {"com/vorn/file/NativeFile", "fileIsRootName", reinterpret_cast<const void*>(&OPL_os_fileIsRootName)},
      {"com/vorn/file/FileRoots", "initRoots", reinterpret_cast<const void*>(&jpl_fc_initRoots)},
      {"com/vorn/file/FileRoots", "shutdownRoots", reinterpret_cast<const void*>(&jpl_fc_shutdownRoots)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const MethodCode* code = methodOf(c.cls, c.method);
    EXPECT_EQ(code->kind, kCodeNative);
    EXPECT_EQ(code->nativeFunction(), c.function);
  }
}

}  // namespace
}  // namespace vorn
