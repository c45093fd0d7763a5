// Matrix stacks of a context, their entry points (with the OES matrix palette and query matrix)
// and the derived matrices the vertex pipeline reads.
#include <cstring>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

namespace {

constexpr int32_t kIdentity[16] = {kSglOne, 0, 0, 0, 0, kSglOne, 0, 0,
                                   0, 0, kSglOne, 0, 0, 0, 0, kSglOne};

void setIdentity(int32_t* m) { std::memcpy(m, kIdentity, sizeof(kIdentity)); }

SglMatrixStack& currentStack(SglContext* ctx) { return ctx->stacks[ctx->matrixMode]; }

}  // namespace

void sgl_initMatrices(SglContext* ctx) {
  for (auto& m : ctx->modelviewMatrices) setIdentity(m);
  for (auto& m : ctx->projectionMatrices) setIdentity(m);
  for (auto& unit : ctx->textureMatrices) {
    for (auto& m : unit) setIdentity(m);
  }
  for (auto& m : ctx->paletteMatrices) setIdentity(m);
  ctx->stacks[kSglModeModelview] = {ctx->modelviewMatrices[0], 0, kSglModelviewDepth - 1};
  ctx->stacks[kSglModeProjection] = {ctx->projectionMatrices[0], 0, kSglProjectionDepth - 1};
  // The palette is no stack: its record designates the current palette matrix.
  ctx->stacks[kSglModePalette] = {ctx->paletteMatrices[0], 0, 0};
  ctx->stacks[kSglModeTexture0] = {ctx->textureMatrices[0][0], 0, kSglTextureDepth - 1};
  ctx->stacks[kSglModeTexture1] = {ctx->textureMatrices[1][0], 0, kSglTextureDepth - 1};
  ctx->textureMatrixNonIdentity[0] = ctx->textureMatrixNonIdentity[1] = 0;
  ctx->modelviewIsIdentity = 1;
  ctx->projectionKind = kSglMatrixIdentity;
  ctx->mvpKind = kSglMatrixIdentity;
  ctx->matricesValid = 0;
  ctx->normalMatrixValid = 0;
  ctx->matrixMode = kSglModeModelview;
  ctx->currentPaletteMatrix = 0;
}

int32_t* sgl_topMatrix(SglContext* ctx) {
  SglMatrixStack& s = currentStack(ctx);
  return s.matrices + 16 * s.depth;
}

void sgl_matrixChanged(SglContext* ctx) {
  switch (ctx->matrixMode) {
    case kSglModeModelview:
      ctx->normalMatrixValid = 0;
      ctx->modelviewIsIdentity = 0;
      break;
    case kSglModeProjection:
      ctx->projectionKind = kSglMatrixGeneral;
      break;
    case kSglModeTexture0:
    case kSglModeTexture1:
      ctx->textureMatrixNonIdentity[ctx->matrixMode - kSglModeTexture0] = 1;
      break;
    default:
      break;
  }
}

void sgl_updateMatrices() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (ctx->matrixPaletteEnabled) {
    for (int i = 0; i < kSglPaletteMatrices; ++i) {
      sgl_normalMatrix(ctx->paletteNormalMatrices[i], ctx->paletteMatrices[i],
                       ctx->rescaleNormalEnabled);
    }
    ctx->normalMatrixValid = 1;
  }
  if (!ctx->matricesValid) {
    const SglMatrixStack& p = ctx->stacks[kSglModeProjection];
    const SglMatrixStack& mv = ctx->stacks[kSglModeModelview];
    int32_t* m = ctx->mvpMatrix;
    sgl_matrixMultiply(m, p.matrices + 16 * p.depth, mv.matrices + 16 * mv.depth);
    // Three-multiply form: coordinate r of (x, y, z, 1) is
    // ((m[4+r] + x)(m[r] + y) >> 16) + (m[8+r] z >> 16) - t[12+r] - (x y >> 16).
    std::memcpy(ctx->mvpTerms, m, 12 * sizeof(int32_t));
    for (int r = 0; r < 4; ++r) {
      ctx->mvpTerms[12 + r] = sgl_wrapSub(sgl_fixedMul(m[r], m[4 + r]), m[12 + r]);
    }
    ctx->mvpKind = ctx->modelviewIsIdentity ? ctx->projectionKind : kSglMatrixGeneral;
    sgl_updateFogCoefficients(ctx);
    ctx->matricesValid = 1;
  }
}

extern "C" {

void glMatrixMode(GLenum mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  switch (mode) {
    case GL_MODELVIEW:
      ctx->matrixMode = kSglModeModelview;
      break;
    case GL_PROJECTION:
      ctx->matrixMode = kSglModeProjection;
      break;
    case GL_TEXTURE:
      ctx->matrixMode = kSglModeTexture0 + (ctx->activeTexture & 1);
      break;
    case GL_MATRIX_PALETTE_OES:
      ctx->matrixMode = kSglModePalette;
      break;
    default:
      sgl_setInvalidEnum();
      break;
  }
}

void glPushMatrix() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  SglMatrixStack& s = currentStack(ctx);
  if (s.depth >= s.maxDepth) {
    sgl_setError(GL_STACK_OVERFLOW);
    return;
  }
  std::memcpy(s.matrices + 16 * (s.depth + 1), s.matrices + 16 * s.depth, 16 * sizeof(int32_t));
  ++s.depth;
}

void glPopMatrix() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  SglMatrixStack& s = currentStack(ctx);
  if (s.depth > 0) {
    --s.depth;
    sgl_matrixChanged(ctx);
  } else {
    sgl_setError(GL_STACK_UNDERFLOW);
  }
  ctx->matricesValid = 0;
}

void glLoadIdentity() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  setIdentity(sgl_topMatrix(ctx));
  sgl_matrixChanged(ctx);
  switch (ctx->matrixMode) {
    case kSglModeTexture0:
    case kSglModeTexture1:
      ctx->textureMatrixNonIdentity[ctx->matrixMode - kSglModeTexture0] = 0;
      break;
    case kSglModeProjection:
      ctx->projectionKind = kSglMatrixIdentity;
      break;
    case kSglModeModelview:
      ctx->modelviewIsIdentity = 1;
      break;
    default:
      break;
  }
  ctx->matricesValid = 0;
}

void glLoadMatrixx(const GLfixed* m) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || m == nullptr) return;
  std::memcpy(sgl_topMatrix(ctx), m, 16 * sizeof(int32_t));
  sgl_matrixChanged(ctx);
  ctx->matricesValid = 0;
}

void glLoadMatrixf(const GLfloat* m) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || m == nullptr) return;
  sgl_floatMatrixToFixed(sgl_topMatrix(ctx), m);
  sgl_matrixChanged(ctx);
  ctx->matricesValid = 0;
}

void glMultMatrixf(const GLfloat* m) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || m == nullptr) return;
  int32_t fixed[16];
  int32_t product[16];
  int32_t* top = sgl_topMatrix(ctx);
  sgl_floatMatrixToFixed(fixed, m);
  sgl_matrixMultiply(product, top, fixed);
  std::memcpy(top, product, sizeof(product));
  sgl_matrixChanged(ctx);
  ctx->matricesValid = 0;
}

void glCurrentPaletteMatrixOES(GLuint index) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (index >= static_cast<GLuint>(kSglPaletteMatrices)) {
    sgl_setInvalidValue();
    return;
  }
  ctx->currentPaletteMatrix = index;
  ctx->stacks[kSglModePalette].matrices = ctx->paletteMatrices[index];
}

void glLoadPaletteFromModelViewMatrixOES() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const SglMatrixStack& mv = ctx->stacks[kSglModeModelview];
  std::memcpy(ctx->paletteMatrices[ctx->currentPaletteMatrix], mv.matrices + 16 * mv.depth,
              16 * sizeof(int32_t));
}

GLbitfield glQueryMatrixxOES(GLfixed mantissa[16], GLint exponent[16]) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return 0;
  if (mantissa != nullptr) std::memcpy(mantissa, sgl_topMatrix(ctx), 16 * sizeof(int32_t));
  if (exponent != nullptr) {
    for (int i = 0; i < 16; ++i) exponent[i] = 0;
  }
  return 0;  // every component is valid
}

}  // extern "C"
