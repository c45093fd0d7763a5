// Texture upload: the conversion of caller pixels into the two texel layouts the samplers read,
// box-filtered mipmap generation and OES paletted images.
#include <cstring>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_texture.h"

namespace {

// 8-bit r, g, b to RGB565.
constexpr uint32_t pack565(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// Channels of texels whose source arrives rotated: red lands in blue, green in red, blue in green.
constexpr uint32_t rotate565(uint32_t v) {
  const uint32_t blue = (v >> 11) & 0x1F;
  const uint32_t green = (v & 0x1F) << 1 | ((v >> 4) & 1);
  const uint32_t red = (v >> 6) & 0x1F;
  return red << 11 | green << 5 | blue;
}
static_assert(rotate565(0xF800) == 0x001F && rotate565(0x001F) == 0x07E0 &&
              rotate565(0x07C0) == 0xF800);

template <bool Rotate>
uint16_t out16(uint32_t v) {
  return static_cast<uint16_t>(Rotate ? rotate565(v) : v);
}
template <bool Rotate>
uint32_t out32(uint32_t v) {
  return Rotate ? (v & 0xFFFF0000u) | rotate565(v & 0xFFFF) : v;
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A: alpha only, colour 0.
void convertAlpha(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i) t[i] = static_cast<uint32_t>(s[i]) << 16;
}

// L: grey.
void convertLuminance(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint16_t*>(d);
  for (uint32_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(pack565(s[i], s[i], s[i]));
}

// LA: grey and alpha.
void convertLuminanceAlpha(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 2) t[i] = pack565(s[0], s[0], s[0]) | s[1] << 16;
}

template <bool Rotate>
void convertRgb8(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint16_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 3) t[i] = out16<Rotate>(pack565(s[0], s[1], s[2]));
}

template <bool Rotate>
void copy565(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint16_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 2) t[i] = out16<Rotate>(read16(s));
}

// X: an 18-bit colour word back to RGB565 (blue: its upper four bits, then bit 31).
constexpr uint32_t from18(uint32_t t) { return ((t & 0x03FF) << 1) | (t >> 31) | (t & 0xF800); }

template <bool Rotate>
void convert18(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint16_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 4) t[i] = out16<Rotate>(from18(read32(s)) & 0xFFFF);
}

// XA: the same keeping the alpha byte.
template <bool Rotate>
void convert18Alpha(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 4) {
    const uint32_t v = read32(s);
    t[i] = out32<Rotate>(((v & 0x03FF) << 1) | (v >> 31) | (v & 0x00FFF800));
  }
}

uint32_t rgba8(const uint8_t* s) { return pack565(s[0], s[1], s[2]) | static_cast<uint32_t>(s[3]) << 16; }

template <bool Rotate>
void convertRgba8(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 4) t[i] = out32<Rotate>(rgba8(s));
}

uint32_t from4444(uint32_t v) {
  const uint32_t r = (v >> 12) & 15, g = (v >> 8) & 15, b = (v >> 4) & 15, a = v & 15;
  return (r << 1 | r >> 3) << 11 | (g << 2 | g >> 2) << 5 | (b << 1 | b >> 3) | (a << 4 | a) << 16;
}

template <bool Rotate>
void convert4444(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 2) t[i] = out32<Rotate>(from4444(read16(s)));
}

uint32_t from5551(uint32_t v) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 6) & 31, b = (v >> 1) & 31;
  return r << 11 | (g << 1 | g >> 4) << 5 | b | ((v & 1) ? 0xFFu << 16 : 0u);
}

template <bool Rotate>
void convert5551(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 2) t[i] = out32<Rotate>(from5551(read16(s)));
}

template <bool Rotate>
void copy32(const uint8_t* s, void* d, uint32_t n) {
  auto* t = static_cast<uint32_t*>(d);
  for (uint32_t i = 0; i < n; ++i, s += 4) t[i] = out32<Rotate>(read32(s));
}

constexpr uint32_t kRgb = GL_RGB, kRgba = GL_RGBA, kUb = GL_UNSIGNED_BYTE;
constexpr uint32_t k565 = kSglTexel565, k565A8 = kSglTexel565A8;
constexpr uint32_t k4444 = GL_UNSIGNED_SHORT_4_4_4_4, k5551 = GL_UNSIGNED_SHORT_5_5_5_1;
constexpr uint32_t kRgbR = kSglFormatRgbRotated, kRgbaR = kSglFormatRgbaRotated;

}  // namespace

const SglTexelConversion sglTexelConversions[kSglTexelConversionRows + 1] = {
    {GL_ALPHA, kUb, 1, GL_ALPHA, k565A8, 4, convertAlpha},
    {GL_LUMINANCE, kUb, 1, GL_LUMINANCE, k565, 2, convertLuminance},
    {GL_LUMINANCE_ALPHA, kUb, 2, GL_LUMINANCE_ALPHA, k565A8, 4, convertLuminanceAlpha},
    {kRgb, kUb, 3, kRgbR, k565, 2, convertRgb8<false>},
    {kRgb, k565, 2, kRgbR, k565, 2, copy565<false>},
    {kRgb, kSglTexel18, 4, kRgbR, k565, 2, convert18<false>},
    {kRgbR, kUb, 3, kRgbR, k565, 2, convertRgb8<true>},
    {kRgbR, k565, 2, kRgbR, k565, 2, copy565<true>},
    {kRgbR, kSglTexel18, 4, kRgbR, k565, 2, convert18<true>},
    {kRgba, kUb, 4, kRgbaR, k565A8, 4, convertRgba8<false>},
    {kRgba, k4444, 2, kRgbaR, k565A8, 4, convert4444<false>},
    {kRgba, k5551, 2, kRgbaR, k565A8, 4, convert5551<false>},
    {kRgba, k565A8, 4, kRgbaR, k565A8, 4, copy32<false>},
    {kRgba, kSglTexel18A8, 4, kRgbaR, k565A8, 4, convert18Alpha<false>},
    {kRgbaR, kUb, 4, kRgbaR, k565A8, 4, convertRgba8<true>},
    {kRgbaR, k4444, 2, kRgbaR, k565A8, 4, convert4444<true>},
    {kRgbaR, k5551, 2, kRgbaR, k565A8, 4, convert5551<true>},
    {kRgbaR, k565A8, 4, kRgbaR, k565A8, 4, copy32<true>},
    {kRgbaR, kSglTexel18A8, 4, kRgbaR, k565A8, 4, convert18Alpha<true>},
    {kSglFormatRgbInPlace, k565, 2, kSglFormatRgbInPlace, k565, 2, nullptr},
    {kSglFormatRgbInPlace, kSglTexel18, 4, kSglFormatRgbInPlace, kSglTexel18, 4, nullptr},
    {kSglFormatRgbaInPlace, k565A8, 4, kSglFormatRgbaInPlace, k565A8, 4, nullptr},
    {kSglFormatRgbaInPlace, kSglTexel18A8, 4, kSglFormatRgbaInPlace, kSglTexel18A8, 4, nullptr},
    {0, 0, 0, 0, 0, 0, nullptr},
};
static_assert(sizeof(sglTexelConversions) / sizeof(sglTexelConversions[0]) ==
              kSglTexelConversionRows + 1);

namespace {

const SglTexelConversion* findConversion(uint32_t format, uint32_t type) {
  for (const SglTexelConversion* row = sglTexelConversions; row->format != 0; ++row) {
    if (row->format == format && row->type == type) return row;
  }
  return nullptr;
}

// A new level record with the size fields set; null when it cannot be allocated.
SglTextureLevel* newLevel(uint32_t width, uint32_t height, uint32_t internalFormat,
                          uint32_t texelType) {
  auto* l = static_cast<SglTextureLevel*>(sgl_malloc(sizeof(SglTextureLevel)));
  if (l == nullptr) return nullptr;
  l->width = width;
  l->height = height;
  l->log2Width = static_cast<uint32_t>(sgl_log2PowerOfTwo(width));
  l->log2Height = static_cast<uint32_t>(sgl_log2PowerOfTwo(height));
  l->border = 0;
  l->internalFormat = internalFormat;
  l->texelType = texelType;
  l->texels = nullptr;
  l->palette = nullptr;
  return l;
}

// A level whose texels could not be allocated must never be sampled: it goes again.
void dropLevel(SglTexture* t, int slot) {
  sgl_free(t->levels[slot]);
  t->levels[slot] = nullptr;
}

SglTexture* boundTexture() {
  SglContext* ctx = sgl_currentContext();
  return ctx->boundTexture[ctx->activeTexture & 1];
}

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits.
uint32_t widen5(uint32_t c) { return c << 3 | c >> 2; }
uint32_t widen6(uint32_t c) { return c << 2 | c >> 4; }

// The average of four RGB565 values, channel by channel at 8 bits.
uint32_t average565(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t v[4] = {a, b, c, d};
  uint32_t r = 0, g = 0, bl = 0;
  for (uint32_t x : v) {
    r += widen5((x >> 11) & 31);
    g += widen6((x >> 5) & 63);
    bl += widen5(x & 31);
  }
  return ((r >> 2) >> 3) << 11 | ((g >> 2) >> 2) << 5 | ((bl >> 2) >> 3);
}

}  // namespace

void sgl_freeLevelsFrom(SglTexture* texture, int from) {
  for (int i = from < 0 ? 0 : from; i < kSglMipLevels; ++i) {
    sgl_freeTextureLevel(texture->levels[i]);
    texture->levels[i] = nullptr;
  }
}

uint32_t sgl_generateMipLevel(SglTexture* texture, int slot, const SglTextureLevel* p) {
  const uint32_t w = p->width > 1 ? p->width / 2 : 1;
  const uint32_t h = p->height > 1 ? p->height / 2 : 1;
  SglTextureLevel* l = newLevel(w, h, p->internalFormat, p->texelType);
  if (l == nullptr) return GL_OUT_OF_MEMORY;
  const bool wide = p->texelType == kSglTexel565A8;
  l->texels = sgl_malloc(static_cast<size_t>(w) * h * (wide ? 4 : 2));
  if (l->texels == nullptr) {
    sgl_free(l);
    return GL_OUT_OF_MEMORY;
  }
  texture->levels[slot] = l;
  const uint32_t dx = p->width > 1 ? 1 : 0;
  const uint32_t dy = p->height > 1 ? p->width : 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t i = (2 * y) * p->width + 2 * x;
      const uint32_t idx[4] = {i, i + dx, i + dy, i + dy + dx};
      if (wide) {
        const auto* s = static_cast<const uint32_t*>(p->texels);
        uint32_t alpha = 0;
        for (uint32_t k : idx) alpha += (s[k] >> 16) & 0xFF;
        const uint32_t rgb = average565(s[idx[0]] & 0xFFFF, s[idx[1]] & 0xFFFF,
                                        s[idx[2]] & 0xFFFF, s[idx[3]] & 0xFFFF);
        static_cast<uint32_t*>(l->texels)[y * w + x] = rgb | (alpha >> 2) << 16;
      } else {
        const auto* s = static_cast<const uint16_t*>(p->texels);
        static_cast<uint16_t*>(l->texels)[y * w + x] =
            static_cast<uint16_t>(average565(s[idx[0]], s[idx[1]], s[idx[2]], s[idx[3]]));
      }
    }
  }
  return 0;
}

uint32_t sgl_texImageCore(int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                          uint32_t format, uint32_t type, const void* pixels) {
  if (pixels == nullptr) return GL_INVALID_VALUE;
  if (level >= kSglMipLevels) return 0;
  if (internalFormat != format) return GL_INVALID_OPERATION;
  const SglTexelConversion* row = findConversion(format, type);
  if (row == nullptr) return GL_INVALID_OPERATION;
  SglTexture* t = boundTexture();
  // Specifying a level discards it and every smaller one.
  sgl_freeLevelsFrom(t, level);
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  SglTextureLevel* l = newLevel(w, h, row->internalFormat, row->texelType);
  if (l == nullptr) return GL_INVALID_VALUE;
  t->levels[level] = l;
  if (row->convert == nullptr) {
    // The caller's memory, used in place; no mipmaps are made from it.
    l->texels = const_cast<void*>(pixels);
    return 0;
  }
  l->texels = sgl_malloc(static_cast<size_t>(row->texelBytes) * w * h);
  if (l->texels == nullptr) {
    dropLevel(t, level);
    return GL_OUT_OF_MEMORY;
  }
  const auto* src = static_cast<const uint8_t*>(pixels);
  auto* dst = static_cast<uint8_t*>(l->texels);
  for (uint32_t y = 0; y < h; ++y) {
    row->convert(src + static_cast<size_t>(y) * w * row->sourceBytes,
                 dst + static_cast<size_t>(y) * w * row->texelBytes, w);
  }
  if (t->generateMipmap != 0 && level < kSglMipLevels - 1) {
    sgl_freeLevelsFrom(t, level + 1);
    for (int i = level + 1; i < kSglMipLevels; ++i) {
      const SglTextureLevel* prev = t->levels[i - 1];
      if (prev->width == 1 && prev->height == 1) break;
      const uint32_t err = sgl_generateMipLevel(t, i, prev);
      if (err != 0) return err;
    }
  }
  return 0;
}

uint32_t sgl_paletteImageCore(int32_t level, int32_t width, int32_t height, uint32_t format,
                              const void* indices, const void* palette) {
  if (level >= kSglMipLevels) return 0;
  SglTexture* t = boundTexture();
  sgl_freeLevelsFrom(t, level);
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  SglTextureLevel* l = newLevel(w, h, format, format);
  if (l == nullptr) return GL_INVALID_VALUE;
  t->levels[level] = l;
  if (format == kSglPalette8Rgba8InPlace || format == kSglPalette8Rgb565InPlace) {
    l->texels = const_cast<void*>(indices);
    l->palette = const_cast<void*>(palette);
    return 0;
  }
  const bool rgba = format == GL_PALETTE8_RGBA8_OES;
  l->texels = sgl_malloc(static_cast<size_t>(w) * h);
  l->palette = sgl_malloc(rgba ? 1024 : 512);
  if (l->texels == nullptr || l->palette == nullptr) {
    sgl_free(l->texels);
    sgl_free(l->palette);
    dropLevel(t, level);
    return GL_INVALID_VALUE;
  }
  std::memcpy(l->texels, indices, static_cast<size_t>(w) * h);
  if (rgba) {
    const auto* s = static_cast<const uint8_t*>(palette);
    auto* d = static_cast<uint32_t*>(l->palette);
    for (int i = 0; i < 256; ++i) d[i] = rgba8(s + 4 * i);
  } else {
    std::memcpy(l->palette, palette, 512);
  }
  return 0;
}
