// Texture objects: creation with the default state and release of their levels.
#include "gles/sgl_context.h"
#include "gles/sgl_texture.h"

SglTexture* sgl_allocTexture(SglContext* ctx, uint32_t slot) {
  if (slot >= kSglTextureSlots) return nullptr;
  auto* t = static_cast<SglTexture*>(sgl_malloc(sizeof(SglTexture)));
  if (t == nullptr) return nullptr;
  for (auto& level : t->levels) level = nullptr;
  t->wrapS = GL_REPEAT;
  t->wrapT = GL_REPEAT;
  t->magFilter = GL_LINEAR;
  t->minFilter = GL_NEAREST_MIPMAP_LINEAR;
  t->generateMipmap = 0;
  ctx->textures[slot] = t;
  return t;
}

namespace {

// Levels of these formats use the caller's texels in place.
bool texelsInPlace(uint32_t format) {
  return format == 0x190E || format == 0x190F || format == 0x8BA0 || format == 0x8BA1;
}
// Levels of these formats also use the caller's palette in place.
bool paletteInPlace(uint32_t format) { return format == 0x8BA0 || format == 0x8BA1; }

}  // namespace

void sgl_freeTextureLevel(SglTextureLevel* level) {
  if (level == nullptr) return;
  if (!texelsInPlace(level->internalFormat)) sgl_free(level->texels);
  if (!paletteInPlace(level->internalFormat)) sgl_free(level->palette);
  sgl_free(level);
}

void sgl_freeTextureLevels(SglTexture* texture) {
  for (auto& level : texture->levels) {
    sgl_freeTextureLevel(level);
    level = nullptr;
  }
}
