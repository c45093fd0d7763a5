// The loader's work on a scene file's bytes where they lie: the checksum of a section and the
// decoding of the arrays that make up most of a file (vertex, index and keyframe data). The Java
// loader (javax.microedition.m3g.SceneReader) checks the file's structure and calls these for the
// bulk of the bytes; each reads and writes the Java arrays in place (ArrayView), allocating nothing
// on the Java heap.
#pragma once

#include <cstdint>

#include "m3g/pinned_array.h"

namespace vorn::m3g::loader {

// The Adler-32 checksum of data[offset .. offset + length) (zlib's, starting from 1).
// NullPointerException for a null array, IndexOutOfBoundsException for a range outside it.
int32_t adler32(ArrayView<const uint8_t> data, int32_t offset, int32_t length);

// Decode count little-endian values from data[offset ..] into out[0 .. count): floats of 4 bytes,
// shorts of 2, and unsigned values of size 1, 2 or 4 bytes. NullPointerException for a null array,
// IndexOutOfBoundsException when the bytes or the elements are not all there (counted in 64 bits:
// the counts come from the file), IllegalArgumentException for another size. decodeUnsigned
// returns -1 when a 4-byte value is above Integer.MAX_VALUE (the loader's callers take them as
// ints), else 0.
void decodeFloats(ArrayView<const uint8_t> data, int32_t offset, ArrayView<float> out, int32_t count);
void decodeShorts(ArrayView<const uint8_t> data, int32_t offset, ArrayView<int16_t> out, int32_t count);
int32_t decodeUnsigned(ArrayView<const uint8_t> data, int32_t offset, ArrayView<int32_t> out, int32_t count,
                       int32_t size);

// count keyframes of a 4-byte unsigned time and `components` 4-byte floats each, from
// data[offset ..] into times[0 .. count) and values[0 .. count x components); the same
// exceptions, and -1 when a time is above Integer.MAX_VALUE, else 0.
int32_t decodeKeyframes(ArrayView<const uint8_t> data, int32_t offset, int32_t count, int32_t components,
                        ArrayView<int32_t> times, ArrayView<float> values);

}  // namespace vorn::m3g::loader
