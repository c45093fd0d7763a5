// Image2D: pixel storage, the ways an image is filled, and rectangle updates.
#include "m3g/image2d.h"

#include <algorithm>
#include <cstring>

#include "m3g/glue.h"

namespace vorn::m3g {

// Frees both blocks and clears the pointers, so the struct no longer refers to memory it has
// handed back.
void DecodedImage::release() {
  m3g_free(pixels);
  m3g_free(palette);
  pixels = nullptr;
  palette = nullptr;
}

// A result of 0 marks an unknown format; validFormatAndSize relies on it to refuse the format.
int32_t m3g_getSourceBytesPerPixel(int32_t format) {
  switch (format) {
    case ImageFormat::ALPHA:
    case ImageFormat::LUMINANCE:
      return 1;
    case ImageFormat::LUMINANCE_ALPHA:
      return 2;
    case ImageFormat::RGB:
      return 3;
    case ImageFormat::RGBA:
      return 4;
    default:
      return 0;
  }
}

namespace {

// The 1..32767 range matches what the int16_t width and height fields can hold, so the casts in
// prepare never truncate a validated size.
bool validFormatAndSize(int32_t format, int32_t width, int32_t height) {
  if (m3g_getSourceBytesPerPixel(format) == 0 || width < 1 || width > kMaxImageDimension || height < 1 ||
      height > kMaxImageDimension) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return false;
  }
  return true;
}

// Source pixels to stored texels: ImageFormat::RGB and ImageFormat::RGBA packed, the other formats copied.
void convertRun(int32_t format, const uint8_t* source, uint8_t* out, int64_t count) {
  // RGB turns 3 source bytes into 2 stored bytes per pixel, so 10 pixels read 30 bytes and write
  // 20. RGBA keeps 4 bytes per pixel. Every other format is copied byte for byte at the stored
  // size per pixel.
  switch (format) {
    case ImageFormat::RGB:
      for (int64_t i = 0; i < count; ++i) m3g_packRGB565(out + 2 * i, source + 3 * i);
      break;
    case ImageFormat::RGBA:
      for (int64_t i = 0; i < count; ++i) m3g_packRGB565A8(out + 4 * i, source + 4 * i);
      break;
    default:
      std::memcpy(out, source, static_cast<size_t>(count * m3g_getBytesPerPixel(format)));
      break;
  }
}

// The image is deleted when init leaves an exception pending, so callers get either a finished
// image or null. A null from m3g_new is passed on unchanged.
template <class Init>
Image2D* createWith(Init&& init) {
  Image2D* image = m3g_new<Image2D>();
  if (image == nullptr) return nullptr;
  init(image);
  if (m3g_getPendingException() != nullptr) {
    m3g_delete(image);
    return nullptr;
  }
  return image;
}

}  // namespace

// generation is not copied and starts again at 1. When allocation fails, pixels stays null and the
// pending exception makes duplicate discard the copy.
Image2D::Image2D(const Image2D& source)
    : Object3D(source),
      width(source.width),
      height(source.height),
      format(source.format),
      isMutable(source.isMutable),
      paletted(source.paletted),
      changed(source.changed) {
  // An empty image, such as one the loader made with duplicate(nullptr), is copied without a pixel
  // block.
  if (source.pixels == nullptr) return;
  const size_t bytes = source.pixelBlockSize();
  pixels = static_cast<uint8_t*>(m3g_alloc(bytes));
  if (pixels != nullptr) std::memcpy(pixels, source.pixels, bytes);
}

Image2D::~Image2D() { m3g_free(pixels); }

// A paletted 64x64 RGB image, at 2 stored bytes per texel, takes 256*2 + 4096 = 4608 bytes. A
// direct 10x10 RGBA image, at 4 bytes, takes 400.
size_t Image2D::pixelBlockSize() const {
  const size_t texels = size_t(width) * size_t(height);
  const size_t bpp = static_cast<size_t>(m3g_getBytesPerPixel(format));
  return paletted ? kPaletteEntries * bpp + texels : texels * bpp;
}

// The new block is allocated before the old one is freed, so a failed allocation leaves the image
// as it was. isMutable and paletted are reset here, and callers set them again afterwards.
bool Image2D::prepare(int32_t newFormat, int32_t newWidth, int32_t newHeight, size_t bytes) {
  auto* block = static_cast<uint8_t*>(m3g_alloc(bytes));
  if (block == nullptr) return false;
  m3g_free(pixels);
  pixels = block;
  format = newFormat;
  width = static_cast<int16_t>(newWidth);
  height = static_cast<int16_t>(newHeight);
  isMutable = 0;
  paletted = 0;
  markChanged();
  return true;
}

// The block is sized from the stored bytes per pixel, while convertRun reads the source at the
// source bytes per pixel.
void Image2D::fillFromPixels(int32_t f, int32_t w, int32_t h, const uint8_t* source) {
  const int64_t texels = int64_t{w} * h;
  if (!prepare(f, w, h, static_cast<size_t>(texels * m3g_getBytesPerPixel(f)))) return;
  convertRun(f, source, pixels, texels);
}

void Image2D::fillFromPalette(int32_t f, int32_t w, int32_t h, const uint8_t* indices, const uint8_t* palette,
                              int64_t paletteBytes) {
  const int32_t sourceBpp = m3g_getSourceBytesPerPixel(f);
  const int32_t bpp = m3g_getBytesPerPixel(f);
  // Only whole entries count, up to 256. A 30-byte RGB palette gives 10 entries, and a 1000-byte
  // RGB palette still gives 256.
  const int32_t entries = static_cast<int32_t>(std::min<int64_t>(paletteBytes / sourceBpp, kPaletteEntries));
  const int64_t texels = int64_t{w} * h;
  if (f == ImageFormat::RGB || f == ImageFormat::RGBA) {
    // The block is 256 palette entries in texel form, followed by one index byte per texel.
    if (!prepare(f, w, h, static_cast<size_t>(kPaletteEntries * bpp + texels))) return;
    // Entries the palette does not supply are zero, so every index selects a defined texel.
    std::memset(pixels, 0, static_cast<size_t>(kPaletteEntries * bpp));
    convertRun(f, palette, pixels, entries);
    std::memcpy(pixels + kPaletteEntries * bpp, indices, static_cast<size_t>(texels));
    paletted = 1;
    return;
  }
  // The one-channel and luminance-alpha formats store each index's entry directly; an index past
  // the supplied entries gives zero bytes.
  if (!prepare(f, w, h, static_cast<size_t>(texels * bpp))) return;
  // With LUMINANCE_ALPHA and 3 supplied entries, an index of 5 gives a texel of two zero bytes.
  for (int64_t i = 0; i < texels; ++i) {
    const int32_t index = indices[i];
    if (index < entries) {
      std::memcpy(pixels + i * bpp, palette + index * sourceBpp, static_cast<size_t>(bpp));
    } else {
      std::memset(pixels + i * bpp, 0, static_cast<size_t>(bpp));
    }
  }
}

// This assumes 2 stored bytes per texel, so it is called only for RGB images. Each index picks the
// 2-byte entry at 2*index in the palette area.
void Image2D::storePalettedAsDirect() {
  const int64_t texels = int64_t{width} * height;
  auto* direct = static_cast<uint8_t*>(m3g_alloc(static_cast<size_t>(texels * 2)));
  if (direct == nullptr) return;  // stays paletted, OutOfMemoryError pending
  const uint8_t* indices = pixels + kPaletteEntries * 2;
  for (int64_t i = 0; i < texels; ++i) std::memcpy(direct + 2 * i, pixels + 2 * indices[i], 2);
  m3g_free(pixels);
  pixels = direct;
  paletted = 0;
}

// Setting every byte to 0xFF gives white in each stored layout, with alpha 255 where there is one.
void Image2D::initializeMutable(int32_t f, int32_t w, int32_t h) {
  if (!validFormatAndSize(f, w, h)) return;
  const size_t bytes = static_cast<size_t>(int64_t{w} * h * m3g_getBytesPerPixel(f));
  if (!prepare(f, w, h, bytes)) return;
  std::memset(pixels, 0xFF, bytes);  // opaque white
  isMutable = 1;
}

// The array must hold at least w*h pixels in source layout. Nothing is changed when
// requireElements refuses it.
void Image2D::initializePixels(int32_t f, int32_t w, int32_t h, const PinnedArray<uint8_t>* source) {
  if (!validFormatAndSize(f, w, h)) return;
  if (!requireElements(source, int64_t{w} * h * m3g_getSourceBytesPerPixel(f))) return;
  fillFromPixels(f, w, h, source->data());
}

// The palette is checked after the format, size and index count, so an invalid size is reported
// before a short palette.
void Image2D::initializePalette(int32_t f, int32_t w, int32_t h, const PinnedArray<uint8_t>* indices,
                                const PinnedArray<uint8_t>* palette) {
  if (!validFormatAndSize(f, w, h)) return;
  if (indices == nullptr || palette == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  const int32_t sourceBpp = m3g_getSourceBytesPerPixel(f);
  if (!requireElements(indices, int64_t{w} * h)) return;
  // A palette is refused only when it is both shorter than 256 entries and not a whole number of
  // entries. For RGB, 30 bytes pass, 31 bytes fail, and 769 bytes pass.
  if (palette->count() < kPaletteEntries * sourceBpp && palette->count() % sourceBpp != 0)
    return m3g_setPendingException(JavaException::IllegalArgument);
  fillFromPalette(f, w, h, indices->data(), palette->data(), palette->count());
  // Small ImageFormat::RGB images are cheaper to draw direct than through a palette.
  if (m3g_getPendingException() == nullptr && f == ImageFormat::RGB && w <= 64 && h <= 64) storePalettedAsDirect();
}

// Each create function builds the image through createWith with the matching initialize function.
Image2D* Image2D::createMutable(int32_t f, int32_t w, int32_t h) {
  return createWith([&](Image2D* image) { image->initializeMutable(f, w, h); });
}

Image2D* Image2D::createPixels(int32_t f, int32_t w, int32_t h, const PinnedArray<uint8_t>* source) {
  return createWith([&](Image2D* image) { image->initializePixels(f, w, h, source); });
}

Image2D* Image2D::createPalette(int32_t f, int32_t w, int32_t h, const PinnedArray<uint8_t>* indices,
                                const PinnedArray<uint8_t>* palette) {
  return createWith([&](Image2D* image) { image->initializePalette(f, w, h, indices, palette); });
}

// initializeMutable validates the size and allocates the block. The source is then converted into
// that block, and isMutable is cleared so set refuses the result.
Image2D* Image2D::createFromSource(int32_t f, const ImageSourceDescriptor& source) {
  return createWith([&](Image2D* image) {
    image->initializeMutable(f, source.width, source.height);
    if (m3g_getPendingException() != nullptr) return;
    m3g_convertFromRGB565(source, image->pixels, f);
    image->isMutable = 0;
  });
}

Image2D* Image2D::createFromImage(int32_t f, ObjectHeader* image) {
  ImageSourceDescriptor source{};
  if (image == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  // An image without pixels, or one wider or higher than 32767, gives a size the checks refuse.
  if (m3g_getImageBuffer(image, &source) == 0) source.width = 0;
  return createFromSource(f, source);
}

// Unlike the create functions, a null source here is not an error.
Image2D* Image2D::duplicate(const Image2D* source) {
  Image2D* image = source == nullptr ? m3g_new<Image2D>() : m3g_new<Image2D>(*source);
  if (image != nullptr && m3g_getPendingException() != nullptr) {
    m3g_delete(image);
    return nullptr;
  }
  return image;
}

// A mutable image is never paletted. Only initializeMutable sets isMutable, after prepare has
// cleared paletted, so set can write direct texels.
void Image2D::set(int32_t x, int32_t y, int32_t w, int32_t h, const PinnedArray<uint8_t>* source) {
  if (source == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!isMutable) return m3g_setPendingException(JavaException::IllegalState);
  const int32_t sourceBpp = m3g_getSourceBytesPerPixel(format);
  // The sums are computed in 64 bits so that a huge x plus w cannot wrap around and pass the
  // check.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t{x} + w > width || int64_t{y} + h > height ||
      source->count() < int64_t{w} * h * sourceBpp)
    return m3g_setPendingException(JavaException::IllegalArgument);
  const int32_t bpp = m3g_getBytesPerPixel(format);
  // Row r reads from offset r*w*sourceBpp and writes to texel (y+r)*width + x. For an RGB image 8
  // wide, with x=2 and y=1, row 0 lands at byte (8+2)*2 = 20.
  for (int32_t r = 0; r < h; ++r) {
    convertRun(format, source->data() + int64_t{r} * w * sourceBpp, pixels + (int64_t{y + r} * width + x) * bpp, w);
  }
  markChanged();
}

// The checks run in order: a null array gives IOException, a bad range gives
// IndexOutOfBoundsException, and an unreadable image gives IOException. The range is checked in 64
// bits.
void Image2D::decode(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length,
                     bool (*reader)(const uint8_t*, size_t, DecodedImage*)) {
  if (data == nullptr) return m3g_setPendingException(JavaException::IO);
  if (offset < 0 || length < 0 || int64_t{offset} + length > data->count())
    return m3g_setPendingException(JavaException::IndexOutOfBounds);
  DecodedImage decoded;
  if (!reader(data->data() + offset, static_cast<size_t>(length), &decoded))
    return m3g_setPendingException(JavaException::IO);
  // A reader's palette goes through fillFromPalette, so a PNG palette with fewer than 256 entries
  // gets zeroed entries for the rest.
  if (decoded.palette != nullptr) {
    fillFromPalette(decoded.format, decoded.width, decoded.height, decoded.pixels, decoded.palette, decoded.paletteBytes);
  } else {
    fillFromPixels(decoded.format, decoded.width, decoded.height, decoded.pixels);
  }
  // The fill functions convert the data into the image's own block, so the decoded buffers are
  // freed here even when prepare failed.
  decoded.release();
}

// The PNG and JPEG entry points differ only in the reader they pass to decode.
void Image2D::decodePNG(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length) {
  decode(data, offset, length, readPNG);
}

void Image2D::decodeJPEG(const PinnedArray<uint8_t>* data, int32_t offset, int32_t length) {
  decode(data, offset, length, readJPEG);
}

}  // namespace vorn::m3g

// ---- Natives of Image2D -----------------------------------------------------------------------------

namespace {
using vorn::m3g::Image2D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Image2D>;
using glue::Int;
using Bytes = glue::In<uint8_t>;
}  // namespace

extern "C" {

// In each native, the template arguments after the method follow that method's parameters in
// order. In instance natives, Self comes first and stands for the receiver.
int32_t m3g_Image2D_createMutable() { return glue::staticNative<&Image2D::createMutable, Int, Int, Int>(); }
int32_t m3g_Image2D_createPixels() { return glue::staticNative<&Image2D::createPixels, Int, Int, Int, Bytes>(); }
int32_t m3g_Image2D_createPalette() {
  return glue::staticNative<&Image2D::createPalette, Int, Int, Int, Bytes, Bytes>();
}
int32_t m3g_Image2D_createFromImage() {
  return glue::staticNative<&Image2D::createFromImage, Int, glue::JavaObject>();
}
int32_t m3g_Image2D_duplicate() { return glue::staticNative<&Image2D::duplicate, glue::HandleWord<Image2D>>(); }
void m3g_Image2D_initializeMutable() { glue::instanceNative<&Image2D::initializeMutable, Self, Int, Int, Int>(); }
void m3g_Image2D_initializePixels() {
  glue::instanceNative<&Image2D::initializePixels, Self, Int, Int, Int, Bytes>();
}
void m3g_Image2D_initializePalette() {
  glue::instanceNative<&Image2D::initializePalette, Self, Int, Int, Int, Bytes, Bytes>();
}
void m3g_Image2D_decodePNG() { glue::instanceNative<&Image2D::decodePNG, Self, Bytes, Int, Int>(); }
void m3g_Image2D_decodeJPEG() { glue::instanceNative<&Image2D::decodeJPEG, Self, Bytes, Int, Int>(); }
void m3g_Image2D_set() { glue::instanceNative<&Image2D::set, Self, Int, Int, Int, Int, Bytes>(); }
int32_t m3g_Image2D_getFormat() { return glue::instanceNative<&Image2D::getFormat, Self>(); }
int32_t m3g_Image2D_getWidth() { return glue::instanceNative<&Image2D::getWidth, Self>(); }
int32_t m3g_Image2D_getHeight() { return glue::instanceNative<&Image2D::getHeight, Self>(); }
// Image2D::finalize deletes the image, and its destructor frees the pixel block.
void m3g_Image2D_finalize() { glue::instanceNative<&Image2D::finalize, glue::Finalizing<Image2D>>(); }

}  // extern "C"
