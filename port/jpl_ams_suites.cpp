// The suite database's natives (com/vorn/ams/AmsNatives): the on-device translator, which checks
// an installed suite's JAR and JAD and translates its classes into a suite image against the class
// library linked into this program, and the request for the next VM run, which names the suite
// image that the next VM start places.
//
// Files are the device's, read and written through the file port as native code (not counted
// against the MIDlets' storage quota). The translator runs on the VM thread.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "image/builder/image_builder.h"
#include "image/builder/suite.h"
#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/stored_code.h"
#include "kernel/suite_image.h"
#include "port/jpl_text.h"
#include "port/vorn_file.h"

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;

extern "C" {
extern const uint8_t vorn_image_link[];
extern const uint8_t vorn_image_link_end[];
}

namespace {

// What the translator reads: a JAR and a JAD of installable size.
constexpr int64_t kMaxJarBytes = 64 << 20;
constexpr int64_t kMaxJadBytes = 64 << 10;
constexpr size_t kFileBuffer = 64 << 10;
// The writes of a suite image as it is built.
constexpr size_t kImageBuffer = 256 << 10;

// A suite image file mapped whole (read-only) from the device; unmapped when destroyed.
class MappedImage final : public vorn::SuiteImageFile {
 public:
  // The mapping of the file at `path`, or null when it cannot be mapped.
  static std::unique_ptr<MappedImage> map(const std::u16string& path) {
    auto image = std::make_unique<MappedImage>();
    if (jpl_file_mapRead(path.data(), static_cast<int>(path.size()), INT32_MAX, &image->view_) != 0) return nullptr;
    return image;
  }
  MappedImage() = default;
  MappedImage(const MappedImage&) = delete;
  MappedImage& operator=(const MappedImage&) = delete;
  ~MappedImage() override { jpl_file_unmap(&view_); }
  const uint8_t* data() const override { return view_.bytes; }
  size_t size() const override { return view_.size; }

 private:
  JplFileView view_;
};

// The image file last checked whole and found sound, kept mapped for the run that follows the
// check (the launcher checks an image, then asks for the run that places it): the same file is
// neither read nor checked a second time. Kept while the file at its path is still that file: the
// database replaces an image by moving a new file to its name, which gives another size or time.
class CheckedImage {
 public:
  bool holds(const std::u16string& path) const {
    return image_ != nullptr && path == path_ && stamp(path) == stamp_;
  }
  void keep(const std::u16string& path, std::unique_ptr<MappedImage> image) {
    path_ = path;
    stamp_ = stamp(path);
    image_ = std::move(image);
  }
  std::unique_ptr<MappedImage> take() { return std::move(image_); }
  void clear() { image_.reset(); }

 private:
  // The file's size and last write time.
  static std::pair<int64_t, int64_t> stamp(const std::u16string& path) {
    const int count = static_cast<int>(path.size());
    return {jpl_file_size(path.data(), count, kJplFsNative), jpl_file_lastModified(path.data(), count, kJplFsNative)};
  }
  std::u16string path_;
  std::pair<int64_t, int64_t> stamp_;
  std::unique_ptr<MappedImage> image_;
};
CheckedImage g_checked;

// What the next run is for (com/vorn/ams/Manager).
struct RunRequest {
  bool set = false;
  std::u16string midlet, storage, install;
  bool hasMidlet = false, hasStorage = false, hasInstall = false;
  int32_t after = 0;
};
RunRequest g_next;

std::u16string textOf(const StringObject* s) { return std::u16string(s->chars(), static_cast<size_t>(s->count)); }

[[noreturn]] void throwIo(const std::string& message) {
  vorn::VornKNI_ThrowNamedWithMessage("java/io/IOException", message.c_str());
  vorn::VornKNI_ThrowByCode(vorn::kKniIO);
}

// Reads count bytes from the file's position into out, in pieces of at most kFileBuffer; false
// when the file ends or fails first.
bool readExactly(FileHandle file, uint8_t* out, size_t count) {
  for (size_t at = 0; at < count;) {
    const int n = jpl_file_read(file, out + at, static_cast<int>(std::min(count - at, kFileBuffer)));
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// A whole file of the device, or false when it cannot be read or is larger than limit.
bool readDeviceFile(const std::u16string& path, int64_t limit, std::vector<uint8_t>* out) {
  const int size = jpl_file_size(path.data(), static_cast<int>(path.size()), kJplFsNative);
  if (size < 0 || size > limit) return false;
  FileHandle file;
  if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeRead, kJplFsNative, &file) != 0)
    return false;
  out->resize(static_cast<size_t>(size));
  const bool whole = readExactly(file, out->data(), out->size());
  jpl_file_close(file);
  return whole;
}

// A JAR file of the device read again, a range at a time: the builder keeps a suite's class files
// as ranges of it (checked against their size and CRC each time they are read) rather than copies.
class DeviceJarSource : public imagebuild::JarSource {
 public:
  explicit DeviceJarSource(const std::u16string& path) {
    open_ = jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeRead, kJplFsNative, &file_) == 0;
  }
  ~DeviceJarSource() override {
    if (open_) jpl_file_close(file_);
  }
  DeviceJarSource(const DeviceJarSource&) = delete;
  DeviceJarSource& operator=(const DeviceJarSource&) = delete;

  bool read(uint64_t at, size_t count, uint8_t* out) const override {
    if (!open_ || at + count > static_cast<uint64_t>(kMaxJarBytes)) return false;
    if (jpl_file_seek(file_, static_cast<int32_t>(at), kJplFsNative) != 0) return false;
    return readExactly(file_, out, count);
  }

 private:
  FileHandle file_{};
  bool open_ = false;
};

// How writing a file of the device ended.
enum class Written { kOk, kFailed, kDiskFull };

// The message of a device file that could not be written.
const char kNoSpace[] = "no space left on the device";

// Writes a file of the device a piece at a time, in writes of `bufferBytes` (kFileBuffer unless
// told); what it wrote already can be read back and overwritten in place. The file is made (an
// earlier one replaced) by the first write, or, appending, the bytes follow those of the file that
// is there; what is left of a file that could not be written whole, or that was not finished, is
// removed.
class DeviceFileWriter {
 public:
  enum Mode { kNew, kAppend };
  explicit DeviceFileWriter(const std::u16string& path, Mode mode = kNew, size_t bufferBytes = kFileBuffer)
      : path_(path), mode_(mode), bufferBytes_(bufferBytes) {}
  DeviceFileWriter(const DeviceFileWriter&) = delete;
  DeviceFileWriter& operator=(const DeviceFileWriter&) = delete;
  ~DeviceFileWriter() {
    if (open_) jpl_file_close(file_);
    if (made_ && (!finished_ || result_ != Written::kOk)) jpl_file_delete(path_.data(), count(), kJplFsNative);
  }

  // Adds the bytes to the file; false once a write has failed.
  bool write(const uint8_t* bytes, size_t size) {
    make();
    while (result_ == Written::kOk && size > 0) {
      const size_t n = std::min(size, bufferBytes_ - buffer_.size());
      buffer_.insert(buffer_.end(), bytes, bytes + n);
      bytes += n;
      size -= n;
      if (buffer_.size() == bufferBytes_) drain();
    }
    return result_ == Written::kOk;
  }

  // Writes what is buffered, then the bytes over the file's first bytes; false once a write has
  // failed.
  bool writeAtStart(const uint8_t* bytes, size_t size) { return rewrite(0, bytes, size); }

  // Writes what is buffered, makes it durable (on the disk before an install commits to it) and
  // closes the file: how writing it ended.
  Written finish() {
    make();
    if (result_ == Written::kOk) drain();
    if (result_ == Written::kOk) {
      const int flushed = jpl_file_flush(file_);
      if (flushed != kJplFileOk) result_ = flushed == kJplFileFull ? Written::kDiskFull : Written::kFailed;
    }
    if (open_ && jpl_file_close(file_) != kJplFileOk && result_ == Written::kOk) result_ = Written::kFailed;
    open_ = false;
    finished_ = true;
    return result_;
  }

  // Reads or overwrites [at, at + size) of what the file holds; false when that fails (or lies
  // beyond it), as a failed write does.
  bool read(uint64_t at, uint8_t* bytes, size_t size) { return revisit(at, bytes, size, false); }
  bool rewrite(uint64_t at, const uint8_t* bytes, size_t size) {
    return revisit(at, const_cast<uint8_t*>(bytes), size, true);
  }

  Written result() const { return result_; }

 private:
  bool revisit(uint64_t at, uint8_t* bytes, size_t size, bool writing) {
    make();
    if (result_ == Written::kOk) drain();
    if (result_ != Written::kOk) return false;
    if (at > end_ || size > end_ - at || end_ > INT32_MAX ||
        jpl_file_seek(file_, static_cast<int32_t>(at), kJplFsNative) != kJplFileOk) {
      result_ = Written::kFailed;
      return false;
    }
    // (The bytes are in memory already: as few writes as the file takes.)
    while (size > 0) {
      const int piece = static_cast<int>(std::min<size_t>(size, INT32_MAX));
      const int n = writing ? jpl_file_write(file_, bytes, piece, kJplFsNative) : jpl_file_read(file_, bytes, piece);
      if (n <= 0) {
        result_ = n == kJplFileFull ? Written::kDiskFull : Written::kFailed;
        return false;
      }
      bytes += n;
      size -= static_cast<size_t>(n);
    }
    if (jpl_file_seek(file_, static_cast<int32_t>(end_), kJplFsNative) != kJplFileOk) result_ = Written::kFailed;
    return result_ == Written::kOk;
  }

  int count() const { return static_cast<int>(path_.size()); }
  void make() {
    if (made_) return;
    made_ = true;
    if (mode_ == kNew) jpl_file_delete(path_.data(), count(), kJplFsNative);
    const int size = mode_ == kAppend ? jpl_file_size(path_.data(), count(), kJplFsNative) : 0;
    if (size < 0 ||
        jpl_file_open(path_.data(), count(), kJplFileModeRead | kJplFileModeWrite, kJplFsNative, &file_) != 0) {
      result_ = Written::kFailed;
      return;
    }
    open_ = true;
    end_ = static_cast<uint64_t>(size);
    if (mode_ == kAppend && jpl_file_seek(file_, size, kJplFsNative) != kJplFileOk) result_ = Written::kFailed;
    buffer_.reserve(bufferBytes_);
  }
  void drain() {
    size_t at = 0;
    while (at < buffer_.size()) {
      const int n = jpl_file_write(file_, buffer_.data() + at, static_cast<int>(buffer_.size() - at), kJplFsNative);
      if (n <= 0) {
        result_ = n == kJplFileFull ? Written::kDiskFull : Written::kFailed;
        return;
      }
      at += static_cast<size_t>(n);
      end_ += static_cast<uint64_t>(n);
    }
    buffer_.clear();
  }

  std::u16string path_;
  Mode mode_;
  size_t bufferBytes_;
  FileHandle file_{};
  bool made_ = false, open_ = false, finished_ = false;
  Written result_ = Written::kOk;
  std::vector<uint8_t> buffer_;
  uint64_t end_ = 0;  // bytes the file holds
};

// The suite image's file as the builder writes it.
class ImageFileOnDevice : public imagebuild::ImageFile {
 public:
  explicit ImageFileOnDevice(DeviceFileWriter& file) : file_(file) {}
  bool failed() const { return failed_; }
  void append(const uint8_t* bytes, size_t size) override { check(file_.write(bytes, size)); }
  void read(uint64_t at, uint8_t* bytes, size_t size) override { check(file_.read(at, bytes, size)); }
  void rewrite(uint64_t at, const uint8_t* bytes, size_t size) override { check(file_.rewrite(at, bytes, size)); }

 private:
  void check(bool done) {
    if (done) return;
    failed_ = true;
    throw std::runtime_error("the suite image cannot be written");
  }
  DeviceFileWriter& file_;
  bool failed_ = false;
};

std::string utf8(const std::u16string& text) { return jpl_utf16ToUtf8(text, text.size() * 3 + 1); }

// The suite's methods compiled to machine code and kept in its image file: the code follows the
// image's bytes as it is made, in writes of kCodeBuffer bytes, and the file's header is written
// last. An image that cannot be compiled stays as it is (its methods are compiled as they run);
// one that cannot be written whole is gone, as when the image itself could not be written.
constexpr size_t kCodeBuffer = kImageBuffer;

// A device file read whole into low memory, where the compile relocates and works on it in place.
class LowCopy {
 public:
  // The file's bytes, or null when it is missing, empty, larger than `limit` or cannot be read.
  static std::unique_ptr<LowCopy> read(const std::u16string& path, int64_t limit) {
    const int size = jpl_file_size(path.data(), static_cast<int>(path.size()), kJplFsNative);
    if (size <= 0 || size > limit) return nullptr;
    auto copy = std::make_unique<LowCopy>();
    copy->bytes_ = static_cast<uint8_t*>(Vorn_lowAllocAligned(static_cast<size_t>(size), 16));
    if (copy->bytes_ == nullptr) return nullptr;
    copy->size_ = static_cast<size_t>(size);
    FileHandle file;
    if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeRead, kJplFsNative, &file) != 0)
      return nullptr;
    // One byte more than its size tells a file that grew since it was measured.
    uint8_t extra = 0;
    const bool whole = readExactly(file, copy->bytes_, copy->size_) && jpl_file_read(file, &extra, 1) <= 0;
    jpl_file_close(file);
    return whole ? std::move(copy) : nullptr;
  }
  LowCopy() = default;
  LowCopy(const LowCopy&) = delete;
  LowCopy& operator=(const LowCopy&) = delete;
  // Its pages go back to the system as it is freed: low memory keeps the pages it hands out.
  ~LowCopy() {
    Vorn_lowGiveBack(bytes_, size_);
    Vorn_lowFree(bytes_);
  }
  uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

Written storeCompiledCode(const std::u16string& path) {
  // The image is read into the memory the compile works in (not mapped and copied): the install
  // holds it once.
  const std::unique_ptr<LowCopy> image = LowCopy::read(path, INT32_MAX);
  if (image == nullptr) return Written::kFailed;
  const uint8_t* bytes = image->data();
  const size_t size = image->size();
  // The file is opened for the code's first piece; until then a refusal leaves it as it is.
  std::unique_ptr<DeviceFileWriter> file;
  const auto opened = [&] {
    if (file == nullptr) file = std::make_unique<DeviceFileWriter>(path, DeviceFileWriter::kAppend, kCodeBuffer);
    return file.get();
  };
  std::string why;
  const bool made = vorn::compileSuiteImage(
      bytes, size,
      vorn::StoredCodeOutput{
          [&](const uint8_t* bytes, size_t size) { return opened()->write(bytes, size); },
          [&](const vorn::SuiteImageHeader& header) {
            return opened()->writeAtStart(reinterpret_cast<const uint8_t*>(&header), sizeof header);
          },
          nullptr,
          true},
      &why);
  if (file == nullptr) return made ? Written::kFailed : Written::kOk;
  if (made) return file->finish();
  // A write that failed says how (a full disk is told as such).
  return file->result() != Written::kOk ? file->result() : Written::kFailed;
}

// A new array of the array class that the name names ("[Ljava/lang/String;").
ArrayObject* newArray(const char* arrayClass, size_t length) {
  return vorn::heap::VornRT_newArray(static_cast<int32_t>(length), vorn::VornKNI_FindClass(arrayClass));
}

// A Java String[] of the texts (UTF-8).
ArrayObject* stringArray(const std::vector<std::string>& texts) {
  NativeRootScope scope;
  ArrayObject* array = newArray("[Ljava/lang/String;", texts.size());
  Vorn_pushRoot(&array);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Decoded as the image's suite table decodes them, so that both give a suite one identity.
    const std::u16string units = imagebuild::decodeUtf8(texts[i]);
    StringObject* s = vorn::VornKNI_NewStringFromChars(units.data(), static_cast<int32_t>(units.size()));
    array->elements<vorn::ObjectRef>()[i] = reinterpret_cast<ObjectHeader*>(s);
  }
  return array;
}

std::vector<std::string> attributeTexts(const imagebuild::Attributes& attributes) {
  std::vector<std::string> texts;
  for (const auto& [name, value] : attributes) {
    texts.push_back(name);
    texts.push_back(value);
  }
  return texts;
}

StringObject* stringOrNull(bool has, const std::u16string& text) {
  return has ? vorn::VornKNI_NewStringFromChars(text.data(), static_cast<int32_t>(text.size())) : nullptr;
}

}  // namespace

extern "C" {

ArrayObject* AmsNatives_translate(ClassObject*, StringObject* jarPath, StringObject* jadPath, StringObject* imagePath,
                                   StringObject* jarName, StringObject* jadName) {
  if (jarPath == nullptr || imagePath == nullptr || jarName == nullptr || (jadPath != nullptr && jadName == nullptr))
    vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const std::u16string jar = textOf(jarPath), image = textOf(imagePath);
  const std::u16string jad = jadPath != nullptr ? textOf(jadPath) : std::u16string();
  // The reasons name the files as the user knows them, not the copies checked here.
  const std::string jarShown = utf8(textOf(jarName));
  const std::string jadShown = jadPath != nullptr ? utf8(textOf(jadName)) : std::string();
  imagebuild::BuiltSuite built;
  std::string problem;
  Written written = Written::kOk;
  {
    std::vector<uint8_t> jarBytes, jadBytes;
    if (!readDeviceFile(jar, kMaxJarBytes, &jarBytes)) throwIo(jarShown + ": cannot be read or is too large");
    const DeviceJarSource jarSource(jar);
    if (jadPath != nullptr && !readDeviceFile(jad, kMaxJadBytes, &jadBytes))
      throwIo(jadShown + ": cannot be read or is too large");
    // The image goes to its file as it is made, in writes of the size of the pieces the builder
    // reads back and completes; a refused suite leaves no file.
    DeviceFileWriter file(image, DeviceFileWriter::kNew, kImageBuffer);
    ImageFileOnDevice imageFile(file);
    try {
      const std::string jadText(jadBytes.begin(), jadBytes.end());
      imagebuild::Suite suite = imagebuild::parseSuite(
          imagebuild::SuiteInput{jarShown, jadShown}, jarBytes, jadText,
          &jarSource);
      // The suite holds what it needs of the JAR (its resources inflated, where its class files lie
      // in the JAR's file): the JAR's bytes go before the classes are loaded.
      std::vector<uint8_t>().swap(jarBytes);
      built = imagebuild::buildSuiteImage(
          std::move(suite), vorn_image_link, static_cast<size_t>(vorn_image_link_end - vorn_image_link), imageFile);
      written = file.finish();
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (imageFile.failed()) written = file.result();
  }
  if (written == Written::kOk && problem.empty()) {
    // What the translation took goes back to the system before the compile takes its share.
    HeapCompact(GetProcessHeap(), 0);
    written = storeCompiledCode(image);
  }
  if (written == Written::kDiskFull) throwIo(std::string(kNoSpace) + " for the suite's image");
  if (written != Written::kOk) throwIo(utf8(image) + ": cannot be written");
  if (!problem.empty()) throwIo(problem);

  // {attributes, icons, the line on the classes set aside}: the icon of each MIDlet-<n>, then the
  // suite's MIDlet-Icon.
  NativeRootScope scope;
  ArrayObject* result = vorn::VornKNI_NewObjectArray(3);
  Vorn_pushRoot(&result);
  ArrayObject* attributes = stringArray(attributeTexts(built.attributes));
  result->elements<vorn::ObjectRef>()[0] = reinterpret_cast<ObjectHeader*>(attributes);
  const std::string setAside = imagebuild::setAsideLine(built);
  result->elements<vorn::ObjectRef>()[2] =
      reinterpret_cast<ObjectHeader*>(stringOrNull(!setAside.empty(), imagebuild::decodeUtf8(setAside)));
  std::vector<std::string> iconNames;
  for (const imagebuild::MidletEntry& m : built.midlets) iconNames.push_back(m.icon);
  const std::string* suiteIcon = imagebuild::findAttribute(built.attributes, "MIDlet-Icon");
  iconNames.push_back(suiteIcon != nullptr ? *suiteIcon : std::string());
  ArrayObject* icons = newArray("[[B", iconNames.size());
  result->elements<vorn::ObjectRef>()[1] = reinterpret_cast<ObjectHeader*>(icons);
  Vorn_pushRoot(&icons);
  for (size_t i = 0; i < iconNames.size(); ++i) {
    std::string name = iconNames[i];
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    for (const auto& [iconName, bytes] : built.icons) {
      if (iconName != name || name.empty()) continue;
      ArrayObject* array = vorn::VornKNI_NewByteArray(static_cast<int32_t>(bytes.size()));
      std::copy(bytes.begin(), bytes.end(), array->elements<uint8_t>());
      icons->elements<vorn::ObjectRef>()[i] = reinterpret_cast<ObjectHeader*>(array);
      break;
    }
  }
  return result;
}

ArrayObject* AmsNatives_readJad(ClassObject*, StringObject* jadPath, StringObject* jadName) {
  if (jadPath == nullptr || jadName == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const std::u16string jad = textOf(jadPath);
  const std::string shown = utf8(textOf(jadName));
  std::vector<uint8_t> bytes;
  if (!readDeviceFile(jad, kMaxJadBytes, &bytes)) throwIo(shown + ": cannot be read or is too large");
  std::vector<std::string> texts;
  std::string problem;
  try {
    texts = attributeTexts(imagebuild::parseAttributes(std::string(bytes.begin(), bytes.end()), shown, false));
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) throwIo(problem);
  return stringArray(texts);
}

ArrayObject* AmsNatives_jarOfJad(ClassObject*, StringObject* value, StringObject* where) {
  if (value == nullptr || where == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  imagebuild::JarUrl jar;
  std::string problem;
  try {
    jar = imagebuild::parseJarUrl(utf8(textOf(value)), utf8(textOf(where)));
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) throwIo(problem);
  return stringArray({jar.url, jar.file});
}

int32_t AmsNatives_checkImage(ClassObject*, StringObject* imagePath) {
  if (imagePath == nullptr) return 1;
  const std::u16string path = textOf(imagePath);
  if (g_checked.holds(path)) return 0;
  g_checked.clear();
  std::unique_ptr<MappedImage> image = MappedImage::map(path);
  if (image == nullptr || !vorn::checkSuiteImage(image->data(), image->size()).empty()) return 1;
  g_checked.keep(path, std::move(image));
  return 0;
}

int32_t AmsNatives_setNextRun(ClassObject*, StringObject* imagePath, StringObject* midlet, StringObject* storage,
                              int32_t after, StringObject* install) {
  std::unique_ptr<MappedImage> image;
  bool checked = false;
  if (imagePath != nullptr) {
    const std::u16string path = textOf(imagePath);
    checked = g_checked.holds(path);
    image = checked ? g_checked.take() : MappedImage::map(path);
    if (image == nullptr) return 0;
  }
  g_checked.clear();
  vorn::setNextSuiteImage(std::move(image), checked);
  g_next = RunRequest{};
  g_next.set = true;
  g_next.hasMidlet = midlet != nullptr;
  if (midlet != nullptr) g_next.midlet = textOf(midlet);
  g_next.hasStorage = storage != nullptr;
  if (storage != nullptr) g_next.storage = textOf(storage);
  g_next.hasInstall = install != nullptr;
  if (install != nullptr) g_next.install = textOf(install);
  g_next.after = after;
  return 1;
}

ArrayObject* AmsNatives_takeRunRequest(ClassObject*) {
  if (!g_next.set) return nullptr;
  const RunRequest request = g_next;
  g_next = RunRequest{};
  NativeRootScope scope;
  ArrayObject* array = newArray("[Ljava/lang/String;", 4);
  Vorn_pushRoot(&array);
  StringObject* texts[4] = {nullptr, nullptr, nullptr, nullptr};
  texts[0] = stringOrNull(request.hasMidlet, request.midlet);
  array->elements<vorn::ObjectRef>()[0] = reinterpret_cast<ObjectHeader*>(texts[0]);
  texts[1] = stringOrNull(request.hasStorage, request.storage);
  array->elements<vorn::ObjectRef>()[1] = reinterpret_cast<ObjectHeader*>(texts[1]);
  texts[2] = vorn::VornKNI_NewStringFromUtf8(std::to_string(request.after).c_str());
  array->elements<vorn::ObjectRef>()[2] = reinterpret_cast<ObjectHeader*>(texts[2]);
  texts[3] = stringOrNull(request.hasInstall, request.install);
  array->elements<vorn::ObjectRef>()[3] = reinterpret_cast<ObjectHeader*>(texts[3]);
  return array;
}

StringObject* AmsNatives_suiteImageProblem(ClassObject*) {
  const std::string& problem = vorn::suiteImageProblem();
  return problem.empty() ? nullptr : vorn::VornKNI_NewStringFromUtf8(problem.c_str());
}

int32_t AmsNatives_storedCodeDamaged(ClassObject*) { return vorn::takeStoredCodeDamage() ? 1 : 0; }

void AmsNatives_copyHostFile(ClassObject*, StringObject* hostPath, StringObject* devicePath) {
  if (hostPath == nullptr || devicePath == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const std::string host = utf8(textOf(hostPath));
  const std::u16string device = textOf(devicePath);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(host, error);
  if (!std::filesystem::exists(status)) throwIo(host + ": no such file");
  if (std::filesystem::is_directory(status)) throwIo(host + ": a folder, not a suite");
  std::ifstream in(host, std::ios::binary);
  if (!in) throwIo(host + ": cannot be read");
  const int count = static_cast<int>(device.size());
  jpl_file_delete(device.data(), count, kJplFsNative);
  FileHandle file;
  if (jpl_file_open(device.data(), count, kJplFileModeWrite, kJplFsNative, &file) != 0)
    throwIo(utf8(device) + " cannot be written");
  // A piece at a time: the file is never held whole; its size is checked as it comes, since the
  // host file may grow while it is read.
  std::vector<char> buffer(kFileBuffer);
  int64_t total = 0;
  std::string problem;
  while (problem.empty() && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const int64_t n = in.gcount();
    if (in.bad()) {
      problem = host + ": cannot be read";
      break;
    }
    total += n;
    if (total > kMaxJarBytes) {
      problem = host + " is larger than " + std::to_string(kMaxJarBytes >> 20) + " MB";
      break;
    }
    for (int64_t at = 0; at < n && problem.empty();) {
      const int wrote = jpl_file_write(file, reinterpret_cast<const uint8_t*>(buffer.data()) + at,
                                       static_cast<int>(n - at), kJplFsNative);
      if (wrote <= 0) {
        problem = wrote == kJplFileFull ? std::string(kNoSpace) + " for a copy of " + host : utf8(device) + " cannot be written";
      } else {
        at += wrote;
      }
    }
  }
  if (problem.empty()) {
    const int flushed = jpl_file_flush(file);
    if (flushed != kJplFileOk) {
      problem = flushed == kJplFileFull ? std::string(kNoSpace) + " for a copy of " + host : utf8(device) + " cannot be written";
    }
  }
  if (jpl_file_close(file) != kJplFileOk && problem.empty()) problem = utf8(device) + " cannot be written";
  if (problem.empty()) return;
  jpl_file_delete(device.data(), count, kJplFsNative);
  throwIo(problem);
}

}  // extern "C"
