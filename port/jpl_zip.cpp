#include "port/jpl_zip.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/ref.h"
#include "kernel/vorn_assert.h"

namespace {

using vorn::ArrayObject;
using vorn::ObjectHeader;

constexpr int kRawWindowBits = -15;
constexpr int kDeflateWindowBits = -14;  // raw deflate data, 16 KB window
constexpr int kDeflateMemLevel = 7;
constexpr int32_t kDeflateLevel = 3;

voidpf zipAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void zipFree(voidpf, voidpf address) { std::free(address); }

// Clears what zlib reads before the init call and sets the allocation routines.
void prepare(z_stream* stream) {
  stream->zalloc = zipAlloc;
  stream->zfree = zipFree;
  stream->opaque = nullptr;
  stream->next_in = nullptr;
  stream->avail_in = 0;
  stream->next_out = nullptr;
  stream->avail_out = 0;
  stream->data_type = 0;
}

void setBuffers(z_stream* stream, const uint8_t* input, int32_t inputLength, uint8_t* output, int32_t outputLength) {
  stream->next_in = const_cast<Bytef*>(input);
  stream->avail_in = static_cast<uInt>(inputLength);
  stream->next_out = output;
  stream->avail_out = static_cast<uInt>(outputLength);
}

void counts(const z_stream* stream, int32_t inputLength, int32_t outputLength, int32_t* consumed, int32_t* produced) {
  *consumed = inputLength - static_cast<int32_t>(stream->avail_in);
  *produced = outputLength - static_cast<int32_t>(stream->avail_out);
}

// ---- The natives' streams ----

// A z_stream of a Java stream object; its address (that of the z_stream, the first member) is the
// word the object keeps.
struct JavaZStream {
  z_stream z;
  bool deflating;
};
static_assert(offsetof(JavaZStream, z) == 0);

std::mutex g_liveLock;
std::unordered_map<uint32_t, JavaZStream*>& liveStreams() {
  static auto* live = new std::unordered_map<uint32_t, JavaZStream*>;
  return *live;
}

struct StreamFields {
  uint32_t stream;
  uint32_t consumed;
  uint32_t produced;
};

StreamFields findFields(const char* className) {
  vorn::ClassObject* cls = vorn::VornKNI_FindClass(className);
  StreamFields f{};
  f.stream = vorn::VornKNI_FindField(cls, "stream", "I", 0);
  f.consumed = vorn::VornKNI_FindField(cls, "consumed", "I", 0);
  f.produced = vorn::VornKNI_FindField(cls, "produced", "I", 0);
  VORN_ASSERT(f.stream != 0 && f.consumed != 0 && f.produced != 0);
  return f;
}

const StreamFields& fieldsFor(bool deflating) {
  // Found once: the image's layout does not change while the program runs.
  static const StreamFields inflater = findFields("com/vorn/zip/InflaterInputStream");
  static const StreamFields deflater = findFields("com/vorn/zip/DeflaterOutputStream");
  return deflating ? deflater : inflater;
}

int32_t readInt(ObjectHeader* object, uint32_t offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<uint8_t*>(object) + offset, sizeof v);
  return v;
}
void writeInt(ObjectHeader* object, uint32_t offset, int32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(object) + offset, &v, sizeof v);
}

// The receiver's stream when `word` is the one its field holds and a live stream of the kind.
JavaZStream* heldStream(ObjectHeader* self, int32_t word, bool deflating) {
  if (self == nullptr || word == 0 || readInt(self, fieldsFor(deflating).stream) != word) return nullptr;
  std::lock_guard<std::mutex> lock(g_liveLock);
  const auto found = liveStreams().find(static_cast<uint32_t>(word));
  if (found == liveStreams().end() || found->second->deflating != deflating) return nullptr;
  return found->second;
}

// A new stream set up by init, registered as live: its word, or 0.
int32_t newStream(bool deflating) {
  JavaZStream* s = vorn::lowNew<JavaZStream>();
  if (s == nullptr) return 0;
  s->deflating = deflating;
  const int32_t result = deflating ? jpl_deflate_init(&s->z, kDeflateLevel) : jpl_inflate_init(&s->z, kInflateRaw);
  if (result != 0) {
    vorn::lowDelete(s);
    return 0;
  }
  const uint32_t word = vorn::wordFromPointer(s);
  std::lock_guard<std::mutex> lock(g_liveLock);
  liveStreams()[word] = s;
  return static_cast<int32_t>(word);
}

// Ends and frees the receiver's stream and clears its field: the end's result.
int32_t endStream(ObjectHeader* self, JavaZStream* s) {
  {
    std::lock_guard<std::mutex> lock(g_liveLock);
    liveStreams().erase(vorn::wordFromPointer(s));
  }
  writeInt(self, fieldsFor(s->deflating).stream, 0);
  const int32_t result = s->deflating ? jpl_deflate_end(&s->z) : jpl_inflate_end(&s->z);
  vorn::lowDelete(s);
  return result;
}

// The elements of a slice, after the checks: NullPointerException for a null array,
// IndexOutOfBoundsException for a slice that does not lie inside it (in 64 bits).
uint8_t* sliceOf(ArrayObject* array, int32_t offset, int32_t length) {
  if (array == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  if (offset < 0 || length < 0 || int64_t{offset} + length > array->length) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
  return array->elements<uint8_t>() + offset;
}

void storeCounts(ObjectHeader* self, bool deflating, int32_t consumed, int32_t produced) {
  const StreamFields& f = fieldsFor(deflating);
  writeInt(self, f.consumed, consumed);
  writeInt(self, f.produced, produced);
}

}  // namespace

int32_t jpl_inflate_init(z_stream* stream, int32_t mode) {
  prepare(stream);
  const int result = mode == kInflateZlib ? inflateInit_(stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)))
                                          : inflateInit2_(stream, kRawWindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  return result == Z_OK ? 0 : -1;
}

int32_t jpl_inflate_run(z_stream* stream, const uint8_t* input, int32_t inputLength, uint8_t* output,
                        int32_t outputLength, int32_t* consumed, int32_t* produced) {
  setBuffers(stream, input, inputLength, output, outputLength);
  int32_t result;
  for (;;) {
    const int code = inflate(stream, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      result = kZipStreamEnd;
    } else if (code == Z_OK) {
      // Each Z_OK made progress, so the loop ends.
      if (stream->avail_in > 0 && stream->avail_out > 0) continue;
      result = kZipMore;
    } else if (code == Z_BUF_ERROR) {
      result = kZipMore;
    } else {
      result = kZipError;
    }
    break;
  }
  counts(stream, inputLength, outputLength, consumed, produced);
  return result;
}

int32_t jpl_inflate_end(z_stream* stream) { return inflateEnd(stream) == Z_OK ? 0 : -1; }

int32_t jpl_deflate_init(z_stream* stream, int32_t level) {
  prepare(stream);
  const int result = deflateInit2_(stream, level, Z_DEFLATED, kDeflateWindowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY,
                                   ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  return result == Z_OK ? 0 : -1;
}

int32_t jpl_deflate_run(z_stream* stream, const uint8_t* input, int32_t inputLength, uint8_t* output,
                        int32_t outputLength, int32_t flush, int32_t* consumed, int32_t* produced) {
  setBuffers(stream, input, inputLength, output, outputLength);
  const int code = deflate(stream, flush);
  counts(stream, inputLength, outputLength, consumed, produced);
  if (code == Z_STREAM_END) return kZipStreamEnd;
  return code == Z_OK ? kZipMore : kZipError;
}

int32_t jpl_deflate_end(z_stream* stream) {
  if (stream == nullptr || stream->state == nullptr) return -1;
  return deflateEnd(stream) == Z_OK ? 0 : -1;
}

extern "C" {

int32_t OPL_os_crc32(vorn::ClassObject*, ArrayObject* data, int32_t offset, int32_t length) {
  const uint8_t* bytes = sliceOf(data, offset, length);
  // zlib's crc32 gives the kernel's Vorn_crc32 value about ten times as fast (it works on words,
  // not bytes).
  return static_cast<int32_t>(crc32(0, bytes, static_cast<uInt>(length)));
}

int32_t OPL_os_inflaterInit(vorn::ClassObject*) { return newStream(false); }

int32_t OPL_os_inflate(ObjectHeader* self, int32_t stream, ArrayObject* input, int32_t inputOffset, int32_t inputLength,
                       ArrayObject* output, int32_t outputOffset, int32_t outputLength) {
  const uint8_t* in = sliceOf(input, inputOffset, inputLength);
  uint8_t* out = sliceOf(output, outputOffset, outputLength);
  JavaZStream* s = heldStream(self, stream, false);
  if (s == nullptr) return kZipError;
  int32_t consumed = 0;
  int32_t produced = 0;
  const int32_t result = jpl_inflate_run(&s->z, in, inputLength, out, outputLength, &consumed, &produced);
  storeCounts(self, false, consumed, produced);
  return result;
}

int32_t OPL_os_inflaterEnd(ObjectHeader* self, int32_t stream) {
  JavaZStream* s = heldStream(self, stream, false);
  return s == nullptr ? -1 : endStream(self, s);
}

void OPL_os_inflaterFinalize(ObjectHeader* self) {
  if (JavaZStream* s = heldStream(self, readInt(self, fieldsFor(false).stream), false)) endStream(self, s);
}

int32_t OPL_os_deflaterInit(vorn::ClassObject*) { return newStream(true); }

int32_t OPL_os_deflate(ObjectHeader* self, int32_t stream, ArrayObject* input, int32_t inputOffset, int32_t inputLength,
                       ArrayObject* output, int32_t outputOffset, int32_t outputLength, int32_t flush) {
  const uint8_t* in = sliceOf(input, inputOffset, inputLength);
  uint8_t* out = sliceOf(output, outputOffset, outputLength);
  JavaZStream* s = heldStream(self, stream, true);
  if (s == nullptr) return kZipError;
  int32_t consumed = 0;
  int32_t produced = 0;
  const int32_t result = jpl_deflate_run(&s->z, in, inputLength, out, outputLength, flush, &consumed, &produced);
  storeCounts(self, true, consumed, produced);
  return result;
}

int32_t OPL_os_deflaterEnd(ObjectHeader* self, int32_t stream) {
  JavaZStream* s = heldStream(self, stream, true);
  return s == nullptr ? -1 : endStream(self, s);
}

void OPL_os_deflaterFinalize(ObjectHeader* self) {
  if (JavaZStream* s = heldStream(self, readInt(self, fieldsFor(true).stream), true)) endStream(self, s);
}

}  // extern "C"

void jpl_zip_cleanupAfterRun() {
  // The Java objects that held these streams went with the ended run's heap, and their finalizers
  // never ran: nothing can end the streams any more.
  std::unordered_map<uint32_t, JavaZStream*> ended;
  {
    std::lock_guard<std::mutex> lock(g_liveLock);
    ended.swap(liveStreams());
  }
  for (auto& [word, s] : ended) {
    if (s->deflating) {
      jpl_deflate_end(&s->z);
    } else {
      jpl_inflate_end(&s->z);
    }
    vorn::lowDelete(s);
  }
}

int32_t Vorn_liveZipStreams() {
  std::lock_guard<std::mutex> lock(g_liveLock);
  return static_cast<int32_t>(liveStreams().size());
}
