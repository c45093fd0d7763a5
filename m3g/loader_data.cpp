#include "m3g/loader_data.h"

#include <bit>

#include <zlib.h>

#include "m3g/glue.h"

namespace vorn::m3g::loader {

namespace {

// Whether the views are there, count elements of `size` bytes (size at most the data's length) lie
// in data from offset, and count values in out; records the exception when not. Counted in 64 bits:
// the counts come from the file.
template <class E>
bool inRange(ArrayView<const uint8_t> data, int32_t offset, int32_t count, int64_t size, ArrayView<E> out,
             int64_t values) {
  if (data.data == nullptr || out.data == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return false;
  }
  if (offset < 0 || count < 0 || int64_t{offset} + count * size > data.count || values > out.count) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return false;
  }
  return true;
}

template <int Size>
uint32_t littleEndian(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = Size - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

float littleEndianFloat(const uint8_t* p) { return std::bit_cast<float>(littleEndian<4>(p)); }

// Unsigned values of Size bytes; false at the first above Integer.MAX_VALUE.
template <int Size>
bool decodeUnsignedOf(const uint8_t* p, int32_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += Size) {
    const uint32_t v = littleEndian<Size>(p);
    if (v > 0x7fffffffu) return false;
    out[i] = static_cast<int32_t>(v);
  }
  return true;
}

}  // namespace

int32_t adler32(ArrayView<const uint8_t> data, int32_t offset, int32_t length) {
  if (data.data == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return 0;
  }
  if (offset < 0 || length < 0 || int64_t{offset} + length > data.count) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0;
  }
  return static_cast<int32_t>(::adler32(1, data.data + offset, static_cast<uInt>(length)));
}

void decodeFloats(ArrayView<const uint8_t> data, int32_t offset, ArrayView<float> out, int32_t count) {
  if (!inRange(data, offset, count, 4, out, count)) return;
  const uint8_t* p = data.data + offset;
  for (int32_t i = 0; i < count; ++i, p += 4) out.data[i] = littleEndianFloat(p);
}

void decodeShorts(ArrayView<const uint8_t> data, int32_t offset, ArrayView<int16_t> out, int32_t count) {
  if (!inRange(data, offset, count, 2, out, count)) return;
  const uint8_t* p = data.data + offset;
  for (int32_t i = 0; i < count; ++i, p += 2) out.data[i] = static_cast<int16_t>(littleEndian<2>(p));
}

int32_t decodeUnsigned(ArrayView<const uint8_t> data, int32_t offset, ArrayView<int32_t> out, int32_t count,
                       int32_t size) {
  if (size != 1 && size != 2 && size != 4) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  if (!inRange(data, offset, count, size, out, count)) return 0;
  const uint8_t* p = data.data + offset;
  const bool fits = size == 1   ? decodeUnsignedOf<1>(p, out.data, count)
                    : size == 2 ? decodeUnsignedOf<2>(p, out.data, count)
                                : decodeUnsignedOf<4>(p, out.data, count);
  return fits ? 0 : -1;
}

int32_t decodeKeyframes(ArrayView<const uint8_t> data, int32_t offset, int32_t count, int32_t components,
                        ArrayView<int32_t> times, ArrayView<float> values) {
  // A keyframe takes 4 + 4 x components bytes: more components than the data could hold once
  // are out of range before any product is formed.
  if (components < 0 || components > data.count / 4) {
    m3g_setPendingException(data.data == nullptr ? JavaException::NullPointer : JavaException::IndexOutOfBounds);
    return 0;
  }
  if (!inRange(data, offset, count, 4 + int64_t{components} * 4, times, count) ||
      !inRange(data, offset, 0, 0, values, int64_t{count} * components)) {
    return 0;
  }
  const uint8_t* p = data.data + offset;
  float* v = values.data;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t time = littleEndian<4>(p);
    if (time > 0x7fffffffu) return -1;
    times.data[i] = static_cast<int32_t>(time);
    p += 4;
    for (int32_t c = 0; c < components; ++c, p += 4) *v++ = littleEndianFloat(p);
  }
  return 0;
}

}  // namespace vorn::m3g::loader

// ---- Natives of the loader --------------------------------------------------------------------------

namespace {
namespace glue = vorn::m3g::glue;
namespace loader = vorn::m3g::loader;
using glue::Int;
template <class E>
using InPlace = glue::InPlace<E>;
using Bytes = InPlace<const uint8_t>;
}  // namespace

extern "C" {

int32_t m3g_Loader_adler32() { return glue::staticNative<&loader::adler32, Bytes, Int, Int>(); }
void m3g_Loader_decodeFloats() { glue::staticNative<&loader::decodeFloats, Bytes, Int, InPlace<float>, Int>(); }
void m3g_Loader_decodeShorts() { glue::staticNative<&loader::decodeShorts, Bytes, Int, InPlace<int16_t>, Int>(); }
int32_t m3g_Loader_decodeUnsigned() {
  return glue::staticNative<&loader::decodeUnsigned, Bytes, Int, InPlace<int32_t>, Int, Int>();
}
int32_t m3g_Loader_decodeKeyframes() {
  return glue::staticNative<&loader::decodeKeyframes, Bytes, Int, Int, Int, InPlace<int32_t>, InPlace<float>>();
}

}  // extern "C"
