// What other parts of the program use of the LCDUI's images: the descriptor of an Image and its
// alpha plane, the screen's ImageBuffer, the dirty rectangle, and the callbacks through which
// image builders (the natives here and the image decoders) fill a sink.
//
// Pixel rows of an ImageBuffer are `stride` bytes apart, which is width x 2 rounded up to a
// multiple of 4: walk them with imageRow (lcdui/image_buffer.h), never by width x 2, or images of
// odd width come out sheared.
#pragma once

#include <cstdint>

#include "lcdui/image_buffer.h"
#include "lcdui/image_sink.h"

namespace vorn {

struct ObjectHeader;
struct ArrayObject;

// The ImageBuffer of a Java Image (the data of the byte[] it holds); null when the Image or that
// array is null.
ImageBuffer* Vorn_getImageBuffer(ObjectHeader* image);
// The Image's alpha plane (width x height bytes, rows of width bytes) when the buffer's flags say
// an alpha plane is in use and the Image holds one; else null.
uint8_t* Vorn_getImageAlpha(ImageBuffer* buffer, ObjectHeader* image);

// Widens the screen's dirty rectangle (inclusive corners) to include the given one.
void Vorn_addDirtyRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The screen's ImageBuffer: what the Graphics natives draw into for a Graphics without target
// Image, and what the 3D engine binds for the same case. Null until the display sets it.
void Vorn_setScreenImageBuffer(ImageBuffer* buffer);
ImageBuffer* Vorn_screenImageBuffer();

// The sink callbacks of the image natives: allocArray (Image, n, which) makes the descriptor
// array (which 0) or the alpha plane (which non-zero) of n bytes and stores it in the Image (n -1
// clears the descriptor field; out of memory throws); dropAlpha clears the Image's alpha plane.
ArrayObject* jpl_lcdui_allocImageArray(ObjectHeader* image, int32_t n, int32_t which);
void jpl_lcdui_dropAlpha(ImageSink* sink);

// Decodes an image (PNG, GIF, WBMP or JPEG) from *data (length bytes) through the sink; 0 when
// the data is not an image it can decode. *data is an interior root of the caller.
int32_t jpl_lcdui_decodeImage(ImageSink* sink, const uint8_t** data, int32_t length);

}  // namespace vorn
