// The image decoders (PNG, GIF, WBMP, JPEG) and the format sniffer in front of them.
//
// Each decoder reads encoded data through the caller's data pointer and builds one immutable
// image through an ImageSink, in the sink's fixed order (palette, descriptor, alpha plane, init,
// rows, finishAlpha). A decoder never throws a Java exception itself: it returns a DecodeResult,
// and jpl_lcdui_decodeImage (lcdui_services.h) turns a failure into IllegalArgumentException or
// OutOfMemoryError. The sink's own operations may still throw (init: the image budget, a refused
// DIB section); everything a decoder holds is released by RAII when that happens, and the JPEG
// decoder never lets such a throw cross a libjpeg frame.
//
// The data pointer is an interior root of the caller (a pointer into a Java byte[]): any call
// that may allocate on the Java heap (allocArray, init) can move the array, so a decoder reads
// through *data again after such a call and never keeps a copy of the pointer across one.
#pragma once

#include <cstdint>

#include "lcdui/image_sink.h"

namespace vorn {

enum class DecodeResult : int32_t {
  ok,           // the image stands
  malformed,    // the data is not an image this decoder accepts: IllegalArgumentException
  outOfMemory,  // a buffer the decoding needs could not be had: OutOfMemoryError
};

// The sniffer: picks the decoder by the data's first bytes (the PNG signature, "GIF", 0x00 0x00
// for WBMP, 0xFF 0xD8 0xFF for JPEG); malformed for anything else.
DecodeResult lcdui_decodeImage(ImageSink* sink, const uint8_t** data, int32_t length);

DecodeResult pngDecode(const uint8_t** data, int32_t length, ImageSink* sink);
DecodeResult gifDecode(const uint8_t** data, int32_t length, ImageSink* sink);
DecodeResult wbmpDecode(const uint8_t** data, int32_t length, ImageSink* sink);
DecodeResult jpegDecode(const uint8_t** data, int32_t length, ImageSink* sink);

// ---- What the decoders share ----------------------------------------------------------------------

// The encoded bytes not yet consumed, read through the caller's data pointer.
struct DecodeInput {
  const uint8_t** data;
  int64_t remaining;

  const uint8_t* at() const { return *data; }
  // One byte; 0 once the data is used up (nothing is consumed then).
  uint8_t byte() {
    if (remaining <= 0) return 0;
    --remaining;
    return *(*data)++;
  }
  // Consumes n bytes (n no more than remaining).
  void skip(int64_t n) {
    *data += n;
    remaining -= n;
  }
};

// Image sizes a decoder accepts: 1 to 65535 each way (what the descriptor holds; an image of no
// pixels is no image).
inline constexpr bool decodableSize(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Steps 3 to 5 of building an image: the descriptor array, the alpha plane of width x height
// bytes when alphaPlane, then init. malformed for a size outside decodableSize (checked before
// anything is allocated). The arrays' element pointers become interior roots that stay on the
// root stack until the caller restores it.
DecodeResult lcdui_beginImage(ImageSink* sink, int64_t width, int64_t height, bool alphaPlane);
// An alpha plane of width x height bytes for an image whose init has run.
DecodeResult lcdui_addAlphaPlane(ImageSink* sink, int64_t width, int64_t height);
// An opaque palette entry (top byte 0) other than `excluded` whose RGB565 pixel is `pixel`, or -1.
int32_t lcdui_findPaletteColour(const uint32_t* palette, uint32_t count, uint16_t pixel, int32_t excluded);
// Gives entry i a colour whose RGB565 pixel no opaque entry has, so that it can be the key colour
// without making opaque pixels transparent: first one channel moved by 1 to 255 either way (blue,
// green, red in turn), then all three moved together (a channel that would leave 0 to 255
// becomes 0). When nothing qualifies the entry stays.
void lcdui_uniqueColour(uint32_t* palette, uint32_t count, uint32_t i);

// setPalette, checking that the sink could keep the palette (a sink without one would read
// index rows as RGB 3-3-2).
DecodeResult lcdui_setPalette(ImageSink* sink, const uint32_t* colours, int32_t n);

}  // namespace vorn
