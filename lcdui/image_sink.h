// The image sink: the one table of operations through which every decoder and image constructor
// builds an ImageBuffer, and the image budget that holds the total size of the DIB sections.
//
// A builder uses a sink in a fixed order:
//  1. ImageSink_create (mutable, allocArray, dropAlpha, context);
//  2. setPalette whenever the palette becomes known, before the rows that use it;
//  3. descriptorSize, then allocArray (image, 28, 0): `descriptor` = the array's elements;
//  4. when the image needs an alpha plane, allocArray (image, width x height, 1): `alpha`;
//  5. init (width, height); when it returns 0 nothing more is done;
//  6. setTransparent, setRow / setRowIndexed per row, setARGB, copyFrom, copyRegion, then
//     finishAlpha when an alpha plane was given;
//  7. getSize and destroy.
// The sink lives for one native call and is native memory only; it never frees Java arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lcdui/image_buffer.h"
#include "kernel/kni.h"
#include "kernel/object_model.h"

namespace vorn {

struct ImageSink;

// The caller's callbacks: allocArray (image, n, which) makes a byte[] of n elements and stores it
// in the Image's alpha field (which != 0) or descriptor field (n == -1 clears the descriptor
// field); dropAlpha (sink) clears the alpha field of the Image the sink's context holds.
using SinkAllocArray = ArrayObject* (*)(ObjectHeader* image, int32_t n, int32_t which);
using SinkDropAlpha = void (*)(ImageSink* sink);

// The table, in its fixed order of 23 words. Palette entries are 0x00RRGGBB; an entry with a
// non-zero top byte is transparent and writes the key colour.
struct ImageSink {
  intptr_t version;          // 0: 8
  ImageSink* state;          // 1: the sink itself
  ImageBuffer* descriptor;   // 2: the ImageBuffer being filled (set by the caller)
  uint8_t* alpha;            // 3: the alpha plane's first byte, or null (set by the caller)
  void* context;             // 4: the caller's context: the root-registered word holding the Image
  void (*setPalette)(ImageSink* sink, const uint32_t* colours, int32_t n);
  int32_t (*descriptorSize)(ImageSink* sink, int32_t width, int32_t height);
  int32_t (*init)(ImageSink* sink, int32_t width, int32_t height);
  void* spare;               // 8: never set, never called
  void (*setRow)(ImageSink* sink, int32_t row, const uint8_t* data, const uint8_t* alphaRow, int32_t rgb);
  void (*setRowIndexed)(ImageSink* sink, int32_t row, const uint8_t* data);
  void (*copyFrom)(ImageSink* sink, const ImageBuffer* source);
  SinkDropAlpha dropAlpha;   // 12: the caller's callback
  void (*copyRegion)(ImageSink* sink, const ImageBuffer* source, const uint8_t* sourceAlpha, int32_t x,
                     int32_t y, int32_t width, int32_t height, int32_t transform);
  void (*setARGB)(ImageSink* sink, const int32_t* rgb, int32_t width, int32_t height, int32_t processAlpha);
  void (*destroy)(ImageSink* sink);
  void (*getSize)(ImageSink* sink, int32_t* width, int32_t* height);
  SinkAllocArray allocArray; // 17: the caller's callback
  void (*setTransparent)(ImageSink* sink, uint32_t colour, int32_t index);
  void (*finishAlpha)(ImageSink* sink);
  ImageBuffer* current;      // 20: the descriptor most recently used by an operation
  uint32_t* palette;         // 21: native palette, or null
  intptr_t isMutable;        // 22: non-zero for a mutable image
};
static_assert(sizeof(ImageSink) == 23 * sizeof(void*));
static_assert(offsetof(ImageSink, spare) == 8 * sizeof(void*));
static_assert(offsetof(ImageSink, dropAlpha) == 12 * sizeof(void*));
static_assert(offsetof(ImageSink, allocArray) == 17 * sizeof(void*));
static_assert(offsetof(ImageSink, isMutable) == 22 * sizeof(void*));

inline constexpr int32_t kImageDescriptorSize = 28;

// A new sink with every operation filled in, or null when the native heap is exhausted.
ImageSink* ImageSink_create(int32_t isMutable, SinkAllocArray allocArray, SinkDropAlpha dropAlpha,
                            void* context);

// ---- The image budget ---------------------------------------------------------------------------

// One per process, VM thread only: the bytes of all live DIB sections made by the sink, and the
// limit from "com.vorn.imagebufferlimit" (0: none), read at the first init.
struct ImageBudget {
  uint64_t used;
  uint32_t limit;
  bool parsed;
};
extern ImageBudget lcdui_imageBudget;

// The limit a property value gives: a decimal number (leading blanks and a sign accepted) with an
// optional K/k or M/m suffix, when the shifted value fits in 31 bits; otherwise `previous`.
uint32_t lcdui_parseImageBufferLimit(const char* text, uint32_t previous);

// The DIB section bytes of an image.
inline uint64_t lcdui_imageBytes(uint64_t width, uint64_t height) { return imageStride(width) * height; }

// Releases an image's DIB section and its share of the budget.
void jpl_lcdui_releaseImageBuffer(ImageBuffer* buffer);

}  // namespace vorn
