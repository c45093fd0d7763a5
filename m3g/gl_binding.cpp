// Format sizes, texel packers and the RGB565 conversion of LCDUI images.
#include "m3g/gl_binding.h"

#include <cstring>

#include "lcdui/lcdui_services.h"

using namespace vorn;
using namespace vorn::m3g;

int32_t m3g_getImageBuffer(ObjectHeader* image, ImageSourceDescriptor* source) {
  ImageBuffer* buffer = Vorn_getImageBuffer(image);
  if (buffer == nullptr) return 0;
  source->width = static_cast<int16_t>(buffer->width > 0x7FFF ? 0 : buffer->width);
  source->height = static_cast<int16_t>(buffer->height > 0x7FFF ? 0 : buffer->height);
  source->pixels = imagePixels(*buffer);
  source->stride = static_cast<int32_t>(buffer->stride);
  source->alphaPlane = nullptr;
  source->keyColor = 0;
  source->mode = kSourceOpaque;
  // The flags tell which transparency the image uses: the key colour when it is marked as such,
  // otherwise the alpha plane (which need not hold values other than 0 and 255).
  if ((buffer->flags & kImageTransparent) != 0) {
    if ((buffer->flags & kImageKeyColour) != 0) {
      source->keyColor = buffer->key;
      source->mode = kSourceKeyColor;
    } else if (uint8_t* plane = Vorn_getImageAlpha(buffer, image)) {
      source->alphaPlane = plane;
      source->mode = kSourceAlphaPlane;
    }
  }
  return 1;
}

int32_t m3g_getBytesPerPixel(int32_t format) {
  switch (format) {
    case ImageFormat::ALPHA:
    case ImageFormat::LUMINANCE:
      return 1;
    case ImageFormat::LUMINANCE_ALPHA:
    case ImageFormat::RGB:
      return 2;
    case ImageFormat::RGBA:
      return 4;
    default:
      return 0;
  }
}

void m3g_packRGB565(uint8_t* out, const uint8_t* rgb) {
  const uint16_t v = static_cast<uint16_t>((rgb[0] & 0xF8) << 8 | (rgb[1] & 0xFC) << 3 | rgb[2] >> 3);
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void m3g_packRGB565A8(uint8_t* out, const uint8_t* rgba) {
  m3g_packRGB565(out, rgba);
  out[2] = rgba[3];
  out[3] = 0;
}

namespace {

// (3 R + 6 G + B) / 10 over the channels widened to 8 bits by bit replication.
uint8_t luminance(uint16_t p) {
  const uint32_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
  const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  return static_cast<uint8_t>((3 * r + 6 * g + b) / 10);
}

// The alpha of pixel i: the plane's byte, or 0 where the pixel is the key colour, else opaque.
uint8_t alphaOf(const ImageSourceDescriptor& s, int32_t i, uint16_t p) {
  if (s.mode == kSourceAlphaPlane) return s.alphaPlane[i];
  return s.mode == kSourceKeyColor && p == s.keyColor ? 0 : 255;
}

}  // namespace

void m3g_convertFromRGB565(const ImageSourceDescriptor& s, uint8_t* out, int32_t format) {
  const int32_t bpp = m3g_getBytesPerPixel(format);
  if (bpp == 0) return;
  for (int32_t y = 0; y < s.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(s.pixels) + int64_t{y} * s.stride);
    if (format == ImageFormat::RGB) {
      std::memcpy(out + int64_t{y} * s.width * 2, row, size_t{2} * s.width);
      continue;
    }
    for (int32_t x = 0; x < s.width; ++x) {
      const int32_t i = y * s.width + x;
      const uint16_t p = row[x];
      uint8_t* o = out + int64_t{i} * bpp;
      switch (format) {
        case ImageFormat::ALPHA:
          // Without transparency the luminance stands in for alpha.
          o[0] = s.mode == kSourceOpaque ? luminance(p) : alphaOf(s, i, p);
          break;
        case ImageFormat::LUMINANCE:
          o[0] = luminance(p);
          break;
        case ImageFormat::LUMINANCE_ALPHA:
          o[0] = luminance(p);
          o[1] = alphaOf(s, i, p);
          break;
        case ImageFormat::RGBA:
          o[0] = static_cast<uint8_t>(p);
          o[1] = static_cast<uint8_t>(p >> 8);
          o[2] = alphaOf(s, i, p);
          o[3] = 0;
          break;
      }
    }
  }
}
