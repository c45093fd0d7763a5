// Texture objects and their mip levels.
#pragma once

#include <cstdint>

struct SglContext;

struct SglTextureLevel {
  uint32_t width, height;          // texels, powers of two up to 1024
  uint32_t log2Width, log2Height;  // 1 -> 0, 2 -> 1 ... 1024 -> 10
  uint32_t border;                 // always 0
  uint32_t internalFormat;         // GL format or vendor code
  uint32_t texelType;              // texel layout; for paletted levels the paletted format
  void* texels;                    // row-major, width per row
  void* palette;                   // paletted levels only: 256 entries
};

inline constexpr int kSglMipLevels = 6;
inline constexpr int kSglTextureSlots = 256;

struct SglTexture {
  SglTextureLevel* levels[kSglMipLevels];  // null = not specified
  uint32_t wrapS, wrapT;                   // GL_REPEAT or GL_CLAMP_TO_EDGE
  uint32_t magFilter, minFilter;           // stored unchecked
  uint32_t generateMipmap;
};

// Internal formats and texel types beyond the public ones.
inline constexpr uint32_t kSglFormatRgbRotated = 0x190B;   // converted RGB; as a source: rotated
inline constexpr uint32_t kSglFormatRgbaRotated = 0x190C;  // converted RGBA; as a source: rotated
inline constexpr uint32_t kSglFormatRgbaInPlace = 0x190E;  // RGBA texels in the caller's memory
inline constexpr uint32_t kSglFormatRgbInPlace = 0x190F;   // RGB texels in the caller's memory
inline constexpr uint32_t kSglPalette8Rgba8InPlace = 0x8BA0;
inline constexpr uint32_t kSglPalette8Rgb565InPlace = 0x8BA1;
inline constexpr uint32_t kSglTexel565 = 0x8363;     // 16 bits: RGB565
inline constexpr uint32_t kSglTexel565A8 = 0x8364;   // 32 bits: RGB565 | alpha << 16
inline constexpr uint32_t kSglTexel18 = 0x8365;      // 32 bits: 16 bits of an 18-bit colour
inline constexpr uint32_t kSglTexel18A8 = 0x8366;    // 32 bits: 18-bit colour and alpha

// Converts count source texels into texels of the row's texel type.
typedef void (*SglTexelConvert)(const uint8_t* source, void* texels, uint32_t count);

// One way of turning caller pixels of (format, type) into a level; convert null: the level uses
// the caller's memory in place.
struct SglTexelConversion {
  uint32_t format, type, sourceBytes;
  uint32_t internalFormat, texelType, texelBytes;
  SglTexelConvert convert;
};
inline constexpr int kSglTexelConversionRows = 23;
// The rows, followed by a row of zeros that ends the lookup.
extern const SglTexelConversion sglTexelConversions[kSglTexelConversionRows + 1];

// Creates an object with the default state in slot of ctx's texture table: the object, or null
// when it cannot be allocated (the slot is left as it was).
SglTexture* sgl_allocTexture(SglContext* ctx, uint32_t slot);
// Frees the six levels of an object: the level data it owns, then each level record.
void sgl_freeTextureLevels(SglTexture* texture);
// Frees one level record and the data it owns (null is accepted).
void sgl_freeTextureLevel(SglTextureLevel* level);

// The level upload behind glTexImage2D and the paletted upload behind glCompressedTexImage2D, on
// the object bound to the active unit: 0, or the GL error to record.
uint32_t sgl_texImageCore(int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                          uint32_t format, uint32_t type, const void* pixels);
uint32_t sgl_paletteImageCore(int32_t level, int32_t width, int32_t height, uint32_t format,
                              const void* indices, const void* palette);
// Builds level slot of texture from previous by a 2×2 box filter: 0 or GL_OUT_OF_MEMORY.
uint32_t sgl_generateMipLevel(SglTexture* texture, int slot, const SglTextureLevel* previous);
// The active unit's wrap codes from its bound object (1 repeat, 2 clamp to edge).
void sgl_refreshWrapModes();
// Frees levels from..5 of texture.
void sgl_freeLevelsFrom(SglTexture* texture, int from);
