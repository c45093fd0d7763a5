// Texture entry points: names and objects, level uploads (plain and paletted), parameters and the
// selection of the active and client-active texture unit.

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_texture.h"

namespace {

constexpr int32_t kMaxTextureSize = 1024;

bool validSize(int32_t n) { return n >= 0 && n <= kMaxTextureSize && (n & (n - 1)) == 0; }

constexpr uint32_t kUploadFormats[] = {GL_ALPHA,
                                       GL_RGB,
                                       GL_RGBA,
                                       GL_LUMINANCE,
                                       GL_LUMINANCE_ALPHA,
                                       kSglFormatRgbRotated,
                                       kSglFormatRgbaRotated,
                                       kSglFormatRgbaInPlace,
                                       kSglFormatRgbInPlace};

bool isUploadFormat(uint32_t f) {
  for (uint32_t v : kUploadFormats) {
    if (v == f) return true;
  }
  return false;
}

// An OES paletted format: index bits, palette entry bytes, and the format and type its entries
// are expanded as (for the kept formats: what a null image is specified as).
struct PaletteFormat {
  uint32_t internalFormat;
  uint32_t bits;
  uint32_t entryBytes;
  uint32_t format, type;
  bool kept;  // the level stays paletted
};

constexpr PaletteFormat kPaletteFormats[] = {
    {GL_PALETTE4_RGB8_OES, 4, 3, GL_RGB, GL_UNSIGNED_BYTE, false},
    {GL_PALETTE4_RGBA8_OES, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, false},
    {GL_PALETTE4_R5_G6_B5_OES, 4, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},
    {GL_PALETTE4_RGBA4_OES, 4, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
    {GL_PALETTE4_RGB5_A1_OES, 4, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},
    {GL_PALETTE8_RGB8_OES, 8, 3, GL_RGB, GL_UNSIGNED_BYTE, false},
    {GL_PALETTE8_RGBA8_OES, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, true},
    {GL_PALETTE8_R5_G6_B5_OES, 8, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
    {GL_PALETTE8_RGBA4_OES, 8, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
    {GL_PALETTE8_RGB5_A1_OES, 8, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},
    {kSglPalette8Rgba8InPlace, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, true},
    {kSglPalette8Rgb565InPlace, 8, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
};

const PaletteFormat* findPaletteFormat(uint32_t f) {
  for (const PaletteFormat& p : kPaletteFormats) {
    if (p.internalFormat == f) return &p;
  }
  return nullptr;
}

void recordError(uint32_t code) {
  if (code != 0) sgl_setError(code);
}

// Binds the default object to unit and records name 0 for it.
void bindDefault(SglContext* ctx, uint32_t unit) {
  ctx->boundTexture[unit] = ctx->textures[0];
  ctx->boundTextureName[unit] = 0;
}

}  // namespace

void sgl_refreshWrapModes() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const uint32_t unit = ctx->activeTexture & 1;
  const SglTexture* t = ctx->boundTexture[unit];
  if (t == nullptr) return;
  sgl_setWrapMode(unit, 0, t->wrapS == GL_CLAMP_TO_EDGE ? 2 : 1);
  sgl_setWrapMode(unit, 1, t->wrapT == GL_CLAMP_TO_EDGE ? 2 : 1);
}

extern "C" {

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  if (sgl_currentContext() == nullptr) return;
  if (target != GL_TEXTURE_2D) {
    sgl_setInvalidEnum();
    return;
  }
  if (!validSize(width) || !validSize(height) || level < 0 || border != 0) {
    sgl_setInvalidValue();
    return;
  }
  if (!isUploadFormat(static_cast<uint32_t>(internalformat)) || !isUploadFormat(format)) {
    sgl_setInvalidValue();
    return;
  }
  if (width == 0 || height == 0) return;
  recordError(sgl_texImageCore(level, static_cast<uint32_t>(internalformat), width, height, format,
                               type, pixels));
}

void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                            GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data) {
  if (sgl_currentContext() == nullptr) return;
  if (target != GL_TEXTURE_2D) {
    sgl_setInvalidEnum();
    return;
  }
  if (!validSize(width) || !validSize(height) || level < 0 || border != 0) {
    sgl_setInvalidValue();
    return;
  }
  const PaletteFormat* pf = findPaletteFormat(internalformat);
  if (pf == nullptr) {
    sgl_setInvalidEnum();
    return;
  }
  const int64_t paletteBytes = static_cast<int64_t>(pf->entryBytes) << pf->bits;
  const int64_t rowBytes = (static_cast<int64_t>(pf->bits) * width + 7) / 8;
  if (imageSize != paletteBytes + rowBytes * height) {
    sgl_setInvalidEnum();
    return;
  }
  if (data == nullptr) {
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(pf->format), width, height, 0,
                 pf->format, pf->type, nullptr);
    return;
  }
  // A level of no texels would be sampled as if it had some: like glTexImage2D, nothing happens.
  if (width == 0 || height == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint8_t* indices = bytes + paletteBytes;
  if (pf->kept) {
    recordError(sgl_paletteImageCore(level, width, height, internalformat, indices, bytes));
    return;
  }
  const size_t expandedBytes = static_cast<size_t>(pf->entryBytes) * width * height;
  auto* expanded = static_cast<uint8_t*>(sgl_malloc(expandedBytes));
  if (expanded == nullptr) {
    sgl_setError(GL_OUT_OF_MEMORY);
    return;
  }
  uint8_t* out = expanded;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = indices + rowBytes * y;
    for (int32_t x = 0; x < width; ++x) {
      // 4-bit indices: the high nibble comes first.
      const uint32_t index = pf->bits == 8 ? row[x] : (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
      const uint8_t* entry = bytes + index * pf->entryBytes;
      for (uint32_t b = 0; b < pf->entryBytes; ++b) *out++ = entry[b];
    }
  }
  glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(pf->format), width, height, 0, pf->format,
               pf->type, expanded);
  sgl_free(expanded);
}

void glTexParameterx(GLenum target, GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (target != GL_TEXTURE_2D) {
    sgl_setInvalidEnum();
    return;
  }
  SglTexture* t = ctx->boundTexture[ctx->activeTexture & 1];
  const auto value = static_cast<uint32_t>(param);
  switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
      t->magFilter = value;
      break;
    case GL_TEXTURE_MIN_FILTER:
      t->minFilter = value;
      break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      if (value != GL_REPEAT && value != GL_CLAMP_TO_EDGE) {
        sgl_setInvalidEnum();
        return;
      }
      (pname == GL_TEXTURE_WRAP_S ? t->wrapS : t->wrapT) = value;
      sgl_refreshWrapModes();
      break;
    case GL_GENERATE_MIPMAP:
      t->generateMipmap = value;
      break;
    default:
      sgl_setInvalidEnum();
      break;
  }
}

void glGenTextures(GLsizei n, GLuint* textures) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (n < 0) {
    sgl_setInvalidValue();
    return;
  }
  if (textures == nullptr) return;
  for (GLsizei i = 0; i < n; ++i) {
    GLuint name = 0xFFFFFFFFu;
    for (uint32_t slot = 1; slot < kSglTextureSlots; ++slot) {
      if (ctx->textures[slot] != nullptr) continue;
      if (sgl_allocTexture(ctx, slot) != nullptr) name = slot;
      break;
    }
    textures[i] = name;
  }
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || n < 1 || textures == nullptr) return;
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint name = textures[i];
    if (name == 0 || name >= static_cast<GLuint>(kSglTextureSlots)) continue;
    SglTexture* t = ctx->textures[name];
    if (t == nullptr) continue;
    for (uint32_t unit = 0; unit < 2; ++unit) {
      if (ctx->boundTexture[unit] == t) bindDefault(ctx, unit);
    }
    sgl_freeTextureLevels(t);
    sgl_free(t);
    ctx->textures[name] = nullptr;
  }
}

void glBindTexture(GLenum, GLuint texture) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const uint32_t unit = ctx->activeTexture & 1;
  SglTexture* t = nullptr;
  if (texture < static_cast<GLuint>(kSglTextureSlots)) {
    t = ctx->textures[texture];
    if (t == nullptr) t = sgl_allocTexture(ctx, texture);
  }
  if (t != nullptr) {
    ctx->boundTexture[unit] = t;
    ctx->boundTextureName[unit] = texture;
  } else {
    bindDefault(ctx, unit);
  }
  sgl_refreshWrapModes();
}

void glActiveTexture(GLenum texture) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (texture != GL_TEXTURE0 && texture != GL_TEXTURE1) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->activeTexture = texture - GL_TEXTURE0;
  if (ctx->matrixMode == kSglModeTexture0 || ctx->matrixMode == kSglModeTexture1) {
    ctx->matrixMode = kSglModeTexture0 + ctx->activeTexture;
  }
}

void glClientActiveTexture(GLenum texture) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (texture != GL_TEXTURE0 && texture != GL_TEXTURE1) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->clientActiveTexture = texture - GL_TEXTURE0;
}

}  // extern "C"
