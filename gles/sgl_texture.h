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
static_assert(sizeof(SglTextureLevel) == 36);

inline constexpr int kSglMipLevels = 6;
inline constexpr int kSglTextureSlots = 256;

struct SglTexture {
  SglTextureLevel* levels[kSglMipLevels];  // null = not specified
  uint32_t wrapS, wrapT;                   // GL_REPEAT or GL_CLAMP_TO_EDGE
  uint32_t magFilter, minFilter;           // stored unchecked
  uint32_t generateMipmap;
};
static_assert(sizeof(SglTexture) == 44);

// Creates an object with the default state in slot of ctx's texture table: the object, or null
// when it cannot be allocated (the slot is left as it was).
SglTexture* sgl_allocTexture(SglContext* ctx, uint32_t slot);
// Frees the six levels of an object: the level data it owns, then each level record.
void sgl_freeTextureLevels(SglTexture* texture);
