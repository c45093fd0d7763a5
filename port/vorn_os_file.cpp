// The file natives over the file port.
#include "port/vorn_os_file.h"

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"
#include "port/vorn_file.h"
#include "port/vorn_file_space.h"

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;

namespace {

// Registers a variable holding a Java reference for the duration of the native; a full root
// stack is an internal consistency failure reported under this module's name.
template <class T>
void pushRoot(T* const* slot) {
  VORN_ASSERT_AT(Vorn_nativeCallStateAdr + 1 < Vorn_nativeCallStateLimit, "cfg/cldc/src/vorn_file", __LINE__,
                 "(Vorn_nativeCallStateAdr + 1) < Vorn_nativeCallStateLimit");
  *Vorn_nativeCallStateAdr++ = reinterpret_cast<NativeCallWord>(slot);
}

// The start of every native: the calling thread's native state exists afterwards. Getting it may
// allocate, so the native's references are roots meanwhile (and until the native returns).
class NativeEntry {
 public:
  template <class... T>
  explicit NativeEntry(T* const*... references) {
    (pushRoot(references), ...);
    vorn::VornKNI_CurrentNativeState();
  }

 private:
  NativeRootScope scope_;  // restores the root stack, also when a throw leaves the native
};

void requireNotNull(const void* reference) {
  if (reference == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
}

// offset and length index a slice of array; the sum is taken in 64 bits.
void requireSlice(const ArrayObject* array, int32_t offset, int32_t length) {
  requireNotNull(array);
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > array->length) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
}

// An out-array the native writes `elements` elements of.
void requireOut(const ArrayObject* array, int32_t elements) {
  requireNotNull(array);
  if (array->length < elements) vorn::VornKNI_ThrowByCode(vorn::kKniArrayIndexOutOfBounds);
}

// A path or name from Java: its characters and count.
struct Text {
  const char16_t* chars;
  int count;
};

Text textOf(const StringObject* string) {
  requireNotNull(string);
  return Text{string->chars(), string->count};
}

// The fields of the open-file object, found once.
struct FileFields {
  uint32_t path = 0;
  uint32_t handle = 0;
  uint32_t open = 0;
};

const FileFields& fileFields() {
  static FileFields fields;
  if (fields.path == 0) {
    ClassObject* cls = vorn::VornKNI_FindClass("com/vorn/file/NativeFile");
    fields.path = vorn::VornKNI_FindField(cls, "path", "Ljava/lang/String;", 0);
    fields.handle = vorn::VornKNI_FindField(cls, "handle", "I", 0);
    fields.open = vorn::VornKNI_FindField(cls, "open", "Z", 0);
    VORN_ASSERT(fields.path != 0 && fields.handle != 0 && fields.open != 0);
  }
  return fields;
}

template <class T>
T& fieldAt(ObjectHeader* object, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// The natives of one path: the path's characters go to a port operation.
template <class Operation>
int32_t onPath(ClassObject* cls, StringObject* path, Operation operation) {
  NativeEntry entry(&cls, &path);
  const Text p = textOf(path);
  return operation(p.chars, p.count);
}

// The natives of one path with a 64-bit answer in out[0] (a long[]); they return its low word.
template <class Operation>
int32_t onPathLong(ClassObject* cls, StringObject* path, ArrayObject* out, Operation operation) {
  NativeEntry entry(&cls, &path, &out);
  const Text p = textOf(path);
  requireOut(out, 1);
  const int64_t value = operation(p.chars, p.count);
  out->elements<int64_t>()[0] = value;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t OPL_os_fileOpen(ObjectHeader* file, int32_t mode) {
  NativeEntry entry(&file);
  const FileFields& fields = fileFields();
  const Text path = textOf(reinterpret_cast<StringObject*>(vorn::referenceAt(file, fields.path).get()));
  FileHandle handle = INVALID_HANDLE_VALUE;
  const int opened = jpl_file_open(path.chars, path.count, mode, kJplFsJava, &handle);
  if (opened != kJplFileOk) return opened == kJplFileFull ? kJplFileFull : kJplFileFailed;
  if (!jpl_file_handleFitsWord(handle)) {
    jpl_file_close(handle);
    return kJplFileFailed;
  }
  fieldAt<int32_t>(file, fields.handle) = jpl_file_wordFromHandle(handle);
  fieldAt<uint8_t>(file, fields.open) = 1;
  return kJplFileOk;
}

void OPL_os_fileFinalize(ObjectHeader* file) {
  NativeEntry entry(&file);
  const FileFields& fields = fileFields();
  if (fieldAt<uint8_t>(file, fields.open) == 0) return;
  jpl_file_close(jpl_file_handleFromWord(fieldAt<int32_t>(file, fields.handle)));
  fieldAt<int32_t>(file, fields.handle) = -1;
  fieldAt<uint8_t>(file, fields.open) = 0;
}

int32_t OPL_os_fileRead(ClassObject* cls, int32_t handle, ArrayObject* data, int32_t offset, int32_t length) {
  NativeEntry entry(&cls, &data);
  requireSlice(data, offset, length);
  return jpl_file_read(jpl_file_handleFromWord(handle), data->elements<uint8_t>() + offset, length);
}

int32_t OPL_os_fileWrite(ClassObject* cls, int32_t handle, ArrayObject* data, int32_t offset,
                         int32_t length) {
  NativeEntry entry(&cls, &data);
  requireSlice(data, offset, length);
  return jpl_file_write(jpl_file_handleFromWord(handle), data->elements<uint8_t>() + offset, length,
                        kJplFsJava);
}

int32_t OPL_os_fileClose(ClassObject* cls, int32_t handle) {
  NativeEntry entry(&cls);
  return jpl_file_close(jpl_file_handleFromWord(handle));
}

int32_t OPL_os_fileTruncate(ClassObject* cls, int32_t handle, int32_t length) {
  NativeEntry entry(&cls);
  return jpl_file_truncate(jpl_file_handleFromWord(handle), length, kJplFsJava);
}

int32_t OPL_os_fileSeek(ClassObject* cls, int32_t handle, int32_t position) {
  NativeEntry entry(&cls);
  return jpl_file_seek(jpl_file_handleFromWord(handle), position, kJplFsJava);
}

int32_t OPL_os_fileFlush(ClassObject* cls, int32_t handle) {
  NativeEntry entry(&cls);
  return jpl_file_flush(jpl_file_handleFromWord(handle));
}

int32_t OPL_os_fileCut(ClassObject* cls, int32_t handle, int32_t length) {
  NativeEntry entry(&cls);
  switch (jpl_file_cut(jpl_file_handleFromWord(handle), length, kJplFsJava)) {
    case kJplFileOk: return 0;
    case kJplFileTakenBack: return 2;
    case kJplFileKept: return 3;
    default: return 1;
  }
}

int32_t OPL_os_fileSize(ClassObject* cls, StringObject* path) {
  return onPath(cls, path,
                [&](const char16_t* chars, int count) { return jpl_file_size(chars, count, kJplFsJava); });
}

int32_t OPL_os_fileExists(ClassObject* cls, StringObject* path) {
  return onPath(cls, path,
                [&](const char16_t* chars, int count) { return jpl_file_exists(chars, count, kJplFsJava); });
}

int32_t OPL_os_fileDelete(ClassObject* cls, StringObject* path) {
  return onPath(cls, path,
                [&](const char16_t* chars, int count) { return jpl_file_delete(chars, count, kJplFsJava); });
}

int32_t OPL_os_fileRename(ClassObject* cls, StringObject* path, StringObject* newPath) {
  NativeEntry entry(&cls, &path, &newPath);
  const Text from = textOf(path);
  const Text to = textOf(newPath);
  return jpl_file_rename(from.chars, from.count, to.chars, to.count, kJplFsJava);
}

int32_t OPL_os_fileMkdir(ClassObject* cls, StringObject* path) {
  return onPath(cls, path,
                [&](const char16_t* chars, int count) { return jpl_file_mkdir(chars, count, kJplFsJava); });
}

int32_t OPL_os_fileSetSuite(ClassObject* cls, StringObject* folder) {
  return onPath(cls, folder, [&](const char16_t* chars, int count) {
    jpl_space_setRunningSuite(std::u16string_view(chars, static_cast<size_t>(count)));
    return kJplFileOk;
  });
}

int32_t OPL_os_fileFlushFolder(ClassObject* cls, StringObject* path) {
  return onPath(cls, path, [&](const char16_t* chars, int count) { return jpl_file_flushFolder(chars, count); });
}

int32_t OPL_os_fileListNext(ClassObject* cls, StringObject* directory, ArrayObject* listing,
                            ArrayObject* out) {
  NativeEntry entry(&cls, &directory, &listing, &out);
  const Text dir = textOf(directory);
  requireOut(listing, 2);
  requireNotNull(out);
  int32_t& word = listing->elements<int32_t>()[1];
  FileHandle search = jpl_file_handleFromWord(word);
  // The capacity in bytes of a char[] of any length fits in 32 bits only up to 2^30 elements.
  const int64_t capacity = static_cast<int64_t>(out->length) * 2;
  const int32_t result =
      jpl_file_listNext(dir.chars, dir.count, out->elements<char16_t>(),
                        capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity), 0, &search);
  if (!jpl_file_handleFitsWord(search)) {
    jpl_file_listClose(0, search);
    word = -1;
    return kJplFileFailed;
  }
  word = jpl_file_wordFromHandle(search);
  return result;
}

int32_t OPL_os_fileListClose(ClassObject* cls, ArrayObject* listing) {
  NativeEntry entry(&cls, &listing);
  requireOut(listing, 2);
  int32_t& word = listing->elements<int32_t>()[1];
  jpl_file_listClose(0, jpl_file_handleFromWord(word));
  word = -1;  // a second close ends nothing
  return kJplFileOk;
}

int32_t OPL_os_fileDirectorySize(ClassObject* cls, StringObject* path, int32_t includeSubdirectories,
                                 ArrayObject* out) {
  return onPathLong(cls, path, out, [&](const char16_t* chars, int count) {
    return jpl_file_directorySize(chars, count, includeSubdirectories != 0);
  });
}

int32_t OPL_os_fileTotalSize(ClassObject* cls, StringObject* path, ArrayObject* out) {
  return onPathLong(cls, path, out, [&](const char16_t* chars, int count) {
    return jpl_file_totalSize(chars, count, kJplFsJava);
  });
}

int32_t OPL_os_fileAvailableSize(ClassObject* cls, StringObject* path, ArrayObject* out) {
  return onPathLong(cls, path, out, [&](const char16_t* chars, int count) {
    return jpl_file_availableSize(chars, count, kJplFsJava);
  });
}

int32_t OPL_os_fileUsedSize(ClassObject* cls, StringObject* path, ArrayObject* out) {
  return onPathLong(cls, path, out, [&](const char16_t* chars, int count) {
    return jpl_file_usedSize(chars, count, kJplFsJava);
  });
}

int32_t OPL_os_fileFsInfo(ClassObject* cls, StringObject* path, ArrayObject* out) {
  NativeEntry entry(&cls, &path, &out);
  const Text p = textOf(path);
  requireOut(out, 2);
  int32_t* values = out->elements<int32_t>();
  return jpl_file_fsInfo(p.chars, p.count, kJplFsJava, &values[0], &values[1]);
}

int32_t OPL_os_fileLastModified(ClassObject* cls, StringObject* path, ArrayObject* out) {
  return onPathLong(cls, path, out, [&](const char16_t* chars, int count) {
    return jpl_file_lastModified(chars, count, kJplFsJava);
  });
}

int32_t OPL_os_fileSetHidden(ClassObject* cls, StringObject* path, int32_t hidden) {
  return onPath(cls, path, [&](const char16_t* chars, int count) {
    return jpl_file_setHidden(chars, count, hidden != 0);
  });
}

int32_t OPL_os_fileSetReadable(ClassObject* cls, StringObject* path, int32_t) {
  return onPath(cls, path, [](const char16_t*, int) { return jpl_file_setReadable(); });
}

int32_t OPL_os_fileSetWritable(ClassObject* cls, StringObject* path, int32_t writable) {
  return onPath(cls, path, [&](const char16_t* chars, int count) {
    return jpl_file_setWritable(chars, count, writable != 0);
  });
}

int32_t OPL_os_fileIsHidden(ClassObject* cls, StringObject* path) {
  return onPath(cls, path, [&](const char16_t* chars, int count) { return jpl_file_isHidden(chars, count); });
}

int32_t OPL_os_fileCanRead(ClassObject* cls, StringObject* path) {
  return onPath(cls, path, [](const char16_t*, int) { return jpl_file_canRead(); });
}

int32_t OPL_os_fileCanWrite(ClassObject* cls, StringObject* path) {
  return onPath(cls, path, [&](const char16_t* chars, int count) { return jpl_file_canWrite(chars, count); });
}

int32_t OPL_os_fileIsValidName(ClassObject* cls, StringObject* name, int32_t kind) {
  return onPath(cls, name,
                [&](const char16_t* chars, int count) { return jpl_file_isValidName(chars, count, kind); });
}

int32_t OPL_os_fileIsRootName(ClassObject* cls, StringObject* name) {
  return onPath(cls, name,
                [&](const char16_t* chars, int count) { return jpl_file_isRootName(chars, count); });
}
