// InflateStream over zlib's inflate.
#include "m3g/inflate_stream.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "m3g/glue.h"

namespace vorn::m3g {

namespace {

voidpf m3g_zalloc(voidpf, uInt items, uInt size) { return m3g_alloc(size_t{items} * size); }
void m3g_zfree(voidpf, voidpf block) { m3g_free(block); }

}  // namespace

InflateStream* InflateStream::create(int32_t bufferSize) {
  if (bufferSize <= 0) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return nullptr;
  }
  InflateStream* s = m3g_new<InflateStream>();
  if (s == nullptr) return nullptr;
  s->bufferSize = bufferSize;
  s->zstream = m3g_new<z_stream>();
  s->inputBuffer = static_cast<uint8_t*>(m3g_alloc(static_cast<size_t>(bufferSize)));
  s->outBuffer = static_cast<uint8_t*>(m3g_alloc(static_cast<size_t>(bufferSize)));
  if (s->zstream == nullptr || s->inputBuffer == nullptr || s->outBuffer == nullptr) {
    close(s);
    return nullptr;
  }
  z_stream& z = *s->zstream;
  z.zalloc = m3g_zalloc;
  z.zfree = m3g_zfree;
  z.opaque = s;
  z.next_in = s->inputBuffer;
  z.avail_in = 0;
  if (inflateInit_(&z, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    // zlib's state could not be allocated (the allocator has made OutOfMemoryError pending).
    m3g_setPendingException(JavaException::OutOfMemory);
    m3g_delete(s->zstream);
    s->zstream = nullptr;
    close(s);
    return nullptr;
  }
  return s;
}

void InflateStream::close(InflateStream* s) {
  if (s == nullptr) return;
  if (s->zstream != nullptr) {
    inflateEnd(s->zstream);
    m3g_delete(s->zstream);
  }
  m3g_free(s->inputBuffer);
  m3g_free(s->outBuffer);
  m3g_delete(s);
}

int32_t InflateStream::setInput(const PinnedArray<uint8_t>* data, int32_t length) {
  if (data == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
  } else if (length < 0 || length > data->count()) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
  } else if (length > bufferSize) {
    m3g_setPendingException(JavaException::IllegalArgument);
  } else {
    if (length > 0) std::memcpy(inputBuffer, data->data(), static_cast<size_t>(length));
    zstream->next_in = inputBuffer;
    zstream->avail_in = static_cast<uInt>(length);
    status = kMoreOutput;
  }
  return 0;
}

void InflateStream::refill() {
  if (outAvail != 0 || status != kMoreOutput) return;
  outPos = 0;
  zstream->next_out = outBuffer;
  zstream->avail_out = static_cast<uInt>(bufferSize);
  const int result = inflate(zstream, Z_NO_FLUSH);
  const int32_t produced = bufferSize - static_cast<int32_t>(zstream->avail_out);
  if (result == Z_BUF_ERROR && zstream->avail_in == 0) {
    // No progress for want of input: the previous call consumed its input exactly as it filled
    // the output buffer. That is the end of this input, not an error.
    outAvail = produced;
    status = kNeedsInput;
  } else if (result < 0 || result == Z_NEED_DICT) {
    // Loader streams have no preset dictionary. Nothing of a failed call is readable.
    outAvail = 0;
    status = kError;
  } else {
    outAvail = produced;
    status = result == Z_STREAM_END ? kStreamEnd : (zstream->avail_out == 0 ? kMoreOutput : kNeedsInput);
  }
}

int32_t InflateStream::readByte() {
  refill();
  if (outAvail == 0) return status;
  --outAvail;
  return outBuffer[outPos++];
}

int32_t InflateStream::read(ArrayView<uint8_t> out, int32_t offset, int32_t length) {
  if (out.data == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return 0;
  }
  if (offset < 0 || length < 0 || int64_t{offset} + length > out.count) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0;
  }
  int32_t copied = 0;
  while (copied < length) {
    refill();
    if (outAvail == 0) break;
    const int32_t n = std::min(length - copied, outAvail);
    std::memcpy(out.data + offset + copied, outBuffer + outPos, static_cast<size_t>(n));
    outPos += n;
    outAvail -= n;
    copied += n;
  }
  return copied;
}

}  // namespace vorn::m3g

// ---- Natives of the loader's inflater ---------------------------------------------------------------

namespace {
using vorn::m3g::InflateStream;
namespace glue = vorn::m3g::glue;
using Stream = glue::Handle<InflateStream>;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_Loader_inflateCreate() { return glue::staticNative<&InflateStream::create, Int>(); }
int32_t m3g_Loader_inflateSetInput() {
  return glue::staticNative<&InflateStream::setInput, Stream, glue::In<uint8_t>, Int>();
}
int32_t m3g_Loader_inflateReadByte() { return glue::staticNative<&InflateStream::readByte, Stream>(); }
int32_t m3g_Loader_inflateRead() {
  // Inflates straight into the Java array: zlib allocates nothing on the Java heap.
  return glue::staticNative<&InflateStream::read, Stream, glue::InPlace<uint8_t>, Int, Int>();
}
int32_t m3g_Loader_inflateStatus() { return glue::staticNative<&InflateStream::getStatus, Stream>(); }
void m3g_Loader_inflateClose() { glue::staticNative<&InflateStream::close, glue::HandleWord<InflateStream>>(); }

}  // extern "C"
