// The suite database's natives (com/vorn/ams/AmsNatives): the on-device translator, which checks
// an installed suite's JAR and JAD and translates its classes into a suite image against the class
// library linked into this program, and the request for the next VM run, which names the suite
// image that the next VM start places.
//
// Files are the device's, read and written through the file port as native code (not counted
// against the MIDlets' storage quota). The translator runs on the VM thread.
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "image/builder/image_builder.h"
#include "image/builder/suite.h"
#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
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

// A whole file of the device, or false when it cannot be read or is larger than limit.
bool readDeviceFile(const std::u16string& path, int64_t limit, std::vector<uint8_t>* out) {
  const int size = jpl_file_size(path.data(), static_cast<int>(path.size()), kJplFsNative);
  if (size < 0 || size > limit) return false;
  FileHandle file;
  if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeRead, kJplFsNative, &file) != 0)
    return false;
  out->resize(static_cast<size_t>(size));
  size_t at = 0;
  while (at < out->size()) {
    const int n = jpl_file_read(file, out->data() + at, static_cast<int>(std::min(out->size() - at, kFileBuffer)));
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  jpl_file_close(file);
  return at == out->size();
}

// Writes a file of the device whole (an earlier one is replaced); false on failure.
bool writeDeviceFile(const std::u16string& path, const uint8_t* bytes, size_t size) {
  const int count = static_cast<int>(path.size());
  jpl_file_delete(path.data(), count, kJplFsNative);
  FileHandle file;
  if (jpl_file_open(path.data(), count, kJplFileModeWrite, kJplFsNative, &file) != 0) return false;
  size_t at = 0;
  while (at < size) {
    const int n = jpl_file_write(file, bytes + at, static_cast<int>(std::min(size - at, kFileBuffer)), kJplFsNative);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  // On the disk before an install commits to it.
  const bool flushed = at == size && jpl_file_flush(file) == 0;
  const bool closed = jpl_file_close(file) == 0 && flushed;
  if (at == size && closed) return true;
  jpl_file_delete(path.data(), count, kJplFsNative);
  return false;
}

std::string utf8(const std::u16string& text) { return jpl_utf16ToUtf8(text, text.size() * 3 + 1); }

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

ArrayObject* AmsNatives_translate(ClassObject*, StringObject* jarPath, StringObject* jadPath, StringObject* imagePath) {
  if (jarPath == nullptr || imagePath == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const std::u16string jar = textOf(jarPath), image = textOf(imagePath);
  const std::u16string jad = jadPath != nullptr ? textOf(jadPath) : std::u16string();
  imagebuild::BuiltSuite built;
  std::string problem;
  {
    std::vector<uint8_t> jarBytes, jadBytes;
    if (!readDeviceFile(jar, kMaxJarBytes, &jarBytes)) throwIo(utf8(jar) + ": cannot be read or is too large");
    if (jadPath != nullptr && !readDeviceFile(jad, kMaxJadBytes, &jadBytes))
      throwIo(utf8(jad) + ": cannot be read or is too large");
    try {
      const std::string jadText(jadBytes.begin(), jadBytes.end());
      imagebuild::Suite suite = imagebuild::parseSuite(
          imagebuild::SuiteInput{utf8(jar), jadPath != nullptr ? utf8(jad) : std::string()}, jarBytes, jadText);
      built = imagebuild::buildSuiteImage(std::move(suite), vorn_image_link,
                                          static_cast<size_t>(vorn_image_link_end - vorn_image_link));
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  if (!problem.empty()) throwIo(problem);
  if (!writeDeviceFile(image, built.image.data(), built.image.size())) throwIo(utf8(image) + ": cannot be written");

  // {attributes, icons}: the icon of each MIDlet-<n>, then the suite's MIDlet-Icon.
  NativeRootScope scope;
  ArrayObject* result = vorn::VornKNI_NewObjectArray(2);
  Vorn_pushRoot(&result);
  ArrayObject* attributes = stringArray(attributeTexts(built.attributes));
  result->elements<vorn::ObjectRef>()[0] = reinterpret_cast<ObjectHeader*>(attributes);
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

ArrayObject* AmsNatives_readJad(ClassObject*, StringObject* jadPath) {
  if (jadPath == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const std::u16string jad = textOf(jadPath);
  std::vector<uint8_t> bytes;
  if (!readDeviceFile(jad, kMaxJadBytes, &bytes)) throwIo(utf8(jad) + ": cannot be read or is too large");
  std::vector<std::string> texts;
  std::string problem;
  try {
    texts = attributeTexts(imagebuild::parseAttributes(std::string(bytes.begin(), bytes.end()), utf8(jad), false));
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
  std::vector<uint8_t> bytes;
  if (!readDeviceFile(textOf(imagePath), INT32_MAX, &bytes)) return 1;
  return vorn::checkSuiteImage(bytes).empty() ? 0 : 1;
}

int32_t AmsNatives_setNextRun(ClassObject*, StringObject* imagePath, StringObject* midlet, StringObject* storage,
                              int32_t after, StringObject* install) {
  std::vector<uint8_t> bytes;
  if (imagePath != nullptr && !readDeviceFile(textOf(imagePath), INT32_MAX, &bytes)) return 0;
  vorn::setNextSuiteImage(std::move(bytes));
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

int32_t AmsNatives_copyHostFile(ClassObject*, StringObject* hostPath, StringObject* devicePath) {
  if (hostPath == nullptr || devicePath == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  std::ifstream in(utf8(textOf(hostPath)), std::ios::binary);
  if (!in) return 0;
  std::vector<uint8_t> bytes;
  std::vector<char> buffer(kFileBuffer);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    bytes.insert(bytes.end(), buffer.data(), buffer.data() + in.gcount());
    if (static_cast<int64_t>(bytes.size()) > kMaxJarBytes) return 0;
  }
  if (in.bad()) return 0;
  return writeDeviceFile(textOf(devicePath), bytes.data(), bytes.size()) ? 1 : 0;
}

}  // extern "C"
