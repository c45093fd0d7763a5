#include "port/vorn_os_charconv.h"

#include "kernel/kni.h"
#include "port/jpl_charconv.h"

namespace {

using vorn::ArrayObject;

void requireArray(const ArrayObject* array) {
  if (array == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
}

// offset and length index a slice of array: both non-negative and offset + length within the
// array. The sum is taken in 64 bits so that values near 2^31 cannot wrap past the test.
void requireSlice(const ArrayObject* array, int32_t offset, int32_t length) {
  if (offset < 0 || length < 0 ||
      static_cast<int64_t>(offset) + static_cast<int64_t>(length) > array->length) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
}

}  // namespace

int32_t OPL_os_charConvDecode(vorn::ClassObject* /*receiver*/, int32_t id, ArrayObject* src,
                              int32_t srcOffset, int32_t srcLength, ArrayObject* dst,
                              int32_t dstOffset, ArrayObject* consumed) {
  requireArray(src);
  requireArray(dst);
  requireArray(consumed);
  requireSlice(src, srcOffset, srcLength);
  // The room is everything from dstOffset to the end, so dstOffset may equal the length (room 0).
  requireSlice(dst, dstOffset, 0);
  if (consumed->length < 1) vorn::VornKNI_ThrowByCode(vorn::kKniArrayIndexOutOfBounds);

  const auto* bytes = src->elements<uint8_t>() + srcOffset;
  uint16_t* out = dst->elements<uint16_t>() + dstOffset;
  int used = 0;
  const int produced = jpl_charconv_decode(id, bytes, srcLength, out, dst->length - dstOffset, &used);
  if (produced >= 0) consumed->elements<int32_t>()[0] = used;
  return produced;
}

int32_t OPL_os_charConvEncode(vorn::ClassObject* /*receiver*/, int32_t id, ArrayObject* src,
                              int32_t srcOffset, int32_t srcLength, ArrayObject* dst,
                              int32_t dstOffset) {
  requireArray(src);
  requireArray(dst);
  requireSlice(src, srcOffset, srcLength);
  requireSlice(dst, dstOffset, 0);

  const uint16_t* chars = src->elements<uint16_t>() + srcOffset;
  auto* out = dst->elements<uint8_t>() + dstOffset;
  return jpl_charconv_encode(id, chars, srcLength, out, dst->length - dstOffset);
}
