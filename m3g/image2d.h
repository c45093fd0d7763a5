// Image2D: the pixels of a texture or background image in one of five formats, stored in the
// renderer's texel layouts (m3g/gl_binding.h), and the PNG and JPEG readers that fill images from
// the loader's data.
//
// Pixel data from Java (pixel arrays, palettes, set) has 1, 1, 2, 3 and 4 bytes per pixel for
// ALPHA, LUMINANCE, LUMINANCE_ALPHA, RGB and RGBA (R, G, B, A order). A paletted image (RGB and RGBA
// only) stores 256 palette entries in texel form followed by width x height 8-bit indices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "m3g/gl_binding.h"
#include "m3g/object3d.h"
#include "m3g/pinned_array.h"

namespace vorn {
struct ObjectHeader;
}

namespace vorn::m3g {

// What a reader hands over: the size, the format and the pixels in source layout (and, for a
// palette image, the palette in source layout), all from m3g_alloc and owned by the receiver.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  uint8_t* pixels = nullptr;
  uint8_t* palette = nullptr;
  int32_t paletteBytes = 0;

  void release();
};

class Image2D : public Object3D {
 public:
  Image2D() = default;
  Image2D(const Image2D& source);  // the whole pixel block is copied
  ~Image2D() override;

  // New images, or null with the pending exception (the half-built image deleted).
  static Image2D* createMutable(int32_t format, int32_t width, int32_t height);
  static Image2D* createPixels(int32_t format, int32_t width, int32_t height, const PinnedArray<uint8_t>* pixels);
  static Image2D* createPalette(int32_t format, int32_t width, int32_t height, const PinnedArray<uint8_t>* indices,
                                const PinnedArray<uint8_t>* palette);
  static Image2D* createFromSource(int32_t format, const ImageSourceDescriptor& source);
  // From a Java LCDUI Image (IllegalArgumentException when it has no pixels or is larger than an
  // Image2D can be).
  static Image2D* createFromImage(int32_t format, ObjectHeader* image);
  // A copy of source, or with null an empty image (no pixels) for the loader.
  static Image2D* duplicate(const Image2D* source);
  static void finalize(Image2D* image) { m3g_delete(image); }

  // Fill an image in place (the loader's empty images); a previous pixel block is replaced.
  void initializeMutable(int32_t format, int32_t width, int32_t height);
  void initializePixels(int32_t format, int32_t width, int32_t height, const PinnedArray<uint8_t>* pixels);
  void initializePalette(int32_t format, int32_t width, int32_t height, const PinnedArray<uint8_t>* indices,
                         const PinnedArray<uint8_t>* palette);
  // Decode data[offset .. offset + length); IOException when the data is not a readable image,
  // IndexOutOfBoundsException when the range lies outside the array.
  void decodePNG(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length);
  void decodeJPEG(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length);
  // Writes a rectangle of a mutable image.
  void set(int32_t x, int32_t y, int32_t width, int32_t height, const PinnedArray<uint8_t>* pixels);

  int32_t getFormat() const { return format; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  // Bytes of the pixel block (palette and indices included).
  size_t pixelBlockSize() const;

  // The readers: true with out filled, or false with nothing left allocated. Images wider or
  // higher than 32767 pixels are refused.
  static bool readPNG(const uint8_t* data, size_t length, DecodedImage* out);
  static bool readJPEG(const uint8_t* data, size_t length, DecodedImage* out);

  int16_t width = 0;
  int16_t height = 0;
  uint8_t* pixels = nullptr;  // owned
  int32_t format = 0;
  uint8_t isMutable = 0;
  uint8_t paletted = 0;
  uint8_t changed = 0;  // set whenever the pixels are written; the texture upload clears it
  // Counts every write of the pixels or replacement of the pixel block (never 0), so each texture
  // made from the image knows whether its upload is current.
  uint32_t generation = 1;
  void markChanged() {
    changed = 1;
    if (++generation == 0) generation = 1;
  }

 private:
  // Checks format and size and allocates a block of `bytes`; false with the exception pending.
  bool prepare(int32_t format, int32_t width, int32_t height, size_t bytes);
  void fillFromPixels(int32_t format, int32_t width, int32_t height, const uint8_t* source);
  void fillFromPalette(int32_t format, int32_t width, int32_t height, const uint8_t* indices, const uint8_t* palette,
                       int64_t paletteBytes);
  void storePalettedAsDirect();
  void decode(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length,
              bool (*reader)(const uint8_t*, size_t, DecodedImage*));
};

// Source bytes per pixel of a format: 1, 1, 2, 3, 4; 0 for any other value.
int32_t m3g_getSourceBytesPerPixel(int32_t format);
inline constexpr int32_t kMaxImageDimension = 32767;
inline constexpr int32_t kPaletteEntries = 256;

}  // namespace vorn::m3g
