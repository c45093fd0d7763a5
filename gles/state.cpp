// GL state entry points: the sticky error, capabilities, client arrays on and off, fragment and
// rasterisation state, clear values, viewport and scissor, depth range, hints and pixel storage.
// An invalid argument records its error and changes nothing.
#include <iterator>
#include <utility>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

void sgl_setError(uint32_t code) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr && ctx->error == GL_NO_ERROR) ctx->error = code;
}

void sgl_setInvalidEnum() { sgl_setError(GL_INVALID_ENUM); }
void sgl_setInvalidValue() { sgl_setError(GL_INVALID_VALUE); }

namespace {

// What a capability change does besides storing its flag.
enum class CapEffect : uint8_t {
  kNone,           // stored only
  kOnChange,       // sgl_onCapabilityChange when the flag changes
  kScissor,        // on change: the clip rectangle, then sgl_onCapabilityChange
  kAlways,         // sgl_onCapabilityChange on every call
  kPaletteAlways,  // arrays re-resolved and sgl_onCapabilityChange on every call
};

struct CapabilityRow {
  GLenum cap;
  uint8_t SglContext::*field;
  CapEffect effect;
};

constexpr CapabilityRow kCapabilities[] = {
    {GL_ALPHA_TEST, &SglContext::alphaTestEnabled, CapEffect::kOnChange},
    {GL_BLEND, &SglContext::blendEnabled, CapEffect::kOnChange},
    {GL_COLOR_LOGIC_OP, &SglContext::colorLogicOpEnabled, CapEffect::kOnChange},
    {GL_COLOR_MATERIAL, &SglContext::colorMaterialEnabled, CapEffect::kNone},
    {GL_CULL_FACE, &SglContext::cullFaceEnabled, CapEffect::kOnChange},
    {GL_DEPTH_TEST, &SglContext::depthTestEnabled, CapEffect::kOnChange},
    {GL_DITHER, &SglContext::ditherEnabled, CapEffect::kNone},
    {GL_FOG, &SglContext::fogEnabled, CapEffect::kOnChange},
    {GL_LIGHTING, &SglContext::lightingEnabled, CapEffect::kNone},
    {GL_LINE_SMOOTH, &SglContext::lineSmoothEnabled, CapEffect::kOnChange},
    {GL_NORMALIZE, &SglContext::normalizeEnabled, CapEffect::kNone},
    {GL_POINT_SMOOTH, &SglContext::pointSmoothEnabled, CapEffect::kOnChange},
    {GL_POLYGON_OFFSET_FILL, &SglContext::polygonOffsetFillEnabled, CapEffect::kOnChange},
    {GL_RESCALE_NORMAL, &SglContext::rescaleNormalEnabled, CapEffect::kNone},
    {GL_SCISSOR_TEST, &SglContext::scissorEnabled, CapEffect::kScissor},
    {GL_MATRIX_PALETTE_OES, &SglContext::matrixPaletteEnabled, CapEffect::kPaletteAlways},
    {GL_POINT_SPRITE_OES, &SglContext::pointSpriteEnabled, CapEffect::kAlways},
};
static_assert(std::size(kCapabilities) == 17);

// Accepted without any effect: no stencil buffer, no multisampling.
constexpr GLenum kIgnoredCapabilities[] = {GL_STENCIL_TEST, GL_MULTISAMPLE,
                                           GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE,
                                           GL_SAMPLE_COVERAGE};

struct ClientArrayRow {
  GLenum array;
  int index;  // the texture-coordinate row is offset by the client-active unit
};

constexpr ClientArrayRow kClientArrays[] = {
    {GL_VERTEX_ARRAY, kSglArrayVertex},
    {GL_NORMAL_ARRAY, kSglArrayNormal},
    {GL_COLOR_ARRAY, kSglArrayColor},
    {GL_TEXTURE_COORD_ARRAY, kSglArrayTexCoord0},
    {GL_WEIGHT_ARRAY_OES, kSglArrayWeight},
    {GL_MATRIX_INDEX_ARRAY_OES, kSglArrayMatrixIndex},
    {GL_POINT_SIZE_ARRAY_OES, kSglArrayPointSize},
};
static_assert(std::size(kClientArrays) == 7);

// Depth-function codes of the raster state, in GL enum order NEVER..ALWAYS.
constexpr int32_t kDepthFuncCodes[8] = {-1, 0, 2, 1, 3, 4, 5, 6};
static_assert(GL_ALWAYS - GL_NEVER + 1 == std::size(kDepthFuncCodes));

bool isCompareFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

constexpr GLenum kSourceFactors[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
constexpr GLenum kDestinationFactors[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA};

template <typename T, size_t N>
bool contains(const T (&table)[N], T value) {
  for (const T& v : table) {
    if (v == value) return true;
  }
  return false;
}

int32_t clampUnit(int32_t v) { return v < 0 ? 0 : v > kSglOne ? kSglOne : v; }

}  // namespace

void sgl_setCapability(uint32_t cap, uint8_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  for (const CapabilityRow& row : kCapabilities) {
    if (row.cap != cap) continue;
    uint8_t& stored = ctx->*row.field;
    const bool changed = stored != flag;
    stored = flag;
    switch (row.effect) {
      case CapEffect::kNone:
        break;
      case CapEffect::kOnChange:
        if (changed) sgl_onCapabilityChange(cap, flag);
        break;
      case CapEffect::kScissor:
        if (changed) {
          sgl_updateClipRect(ctx);
          sgl_onCapabilityChange(cap, flag);
        }
        break;
      case CapEffect::kPaletteAlways:
        ctx->arraysResolved = 0;
        // With the palette on, the normal-matrix flag stands for the palette's normal matrices:
        // the modelview's must be computed afresh once lighting uses it again.
        ctx->normalMatrixValid = 0;
        sgl_onCapabilityChange(cap, flag);
        break;
      case CapEffect::kAlways:
        sgl_onCapabilityChange(cap, flag);
        break;
    }
    return;
  }
  if (cap == GL_TEXTURE_2D) {
    if (ctx->texture2DEnabled[ctx->activeTexture & 1] != flag) sgl_onCapabilityChange(cap, flag);
  } else if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) {
    SglLight& light = ctx->lights[cap - GL_LIGHT0];
    if (light.enabled != flag) {
      light.enabled = flag;
      ctx->enabledLightCountValid = 0;
    }
  } else if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5) {
    const uint32_t bit = 1u << (cap - GL_CLIP_PLANE0);
    ctx->clipPlaneBits = flag ? (ctx->clipPlaneBits | bit) : (ctx->clipPlaneBits & ~bit);
  } else if (!contains(kIgnoredCapabilities, static_cast<GLenum>(cap))) {
    sgl_setInvalidEnum();
  }
}

void sgl_setClientState(uint32_t array, uint8_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  for (const ClientArrayRow& row : kClientArrays) {
    if (row.array != array) continue;
    int index = row.index;
    if (array == GL_TEXTURE_COORD_ARRAY) index += static_cast<int>(ctx->clientActiveTexture & 1);
    ctx->arrays[index].enabled = flag;
    ctx->arraysResolved = 0;
    return;
  }
  sgl_setInvalidEnum();
}

int sgl_isValidBlendFactor(uint32_t factor, int isDestination) {
  return isDestination ? contains(kDestinationFactors, factor) : contains(kSourceFactors, factor);
}

void sgl_updateDepthRemap(SglContext* ctx) {
  if (ctx->depthNear == 0 && ctx->depthFar == kSglOne) {
    ctx->depthRemapActive = 0;
    return;
  }
  // The line through (0, near << 14) and (depthScale, far << 14) maps window depth 0..2^30 onto
  // near × 2^30 .. far × 2^30.
  const int32_t x0 = 0;
  const int32_t y0 = ctx->depthNear << 14;
  const int32_t x1 = ctx->depthScale;
  const int32_t y1 = ctx->depthFar << 14;
  const int32_t slope = static_cast<int32_t>((static_cast<int64_t>(y1 - y0) * sgl_fixedRecip(x1)) >> 16);
  ctx->depthRemapSlope = slope;
  ctx->depthRemapIntercept = y0 - sgl_fixedMul(slope, x0);
  ctx->depthRemapActive = 1;
}

extern "C" {

GLenum glGetError() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return GL_NO_ERROR;
  GLenum e = ctx->error;
  ctx->error = GL_NO_ERROR;
  return e;
}

void glEnable(GLenum cap) { sgl_setCapability(cap, 1); }
void glDisable(GLenum cap) { sgl_setCapability(cap, 0); }
void glEnableClientState(GLenum array) { sgl_setClientState(array, 1); }
void glDisableClientState(GLenum array) { sgl_setClientState(array, 0); }

void glClearColorx(GLclampx red, GLclampx green, GLclampx blue, GLclampx alpha) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  sgl_setVec4(ctx->clearColor, red, green, blue, alpha);  // clamped when clearing
}

void glClearDepthx(GLclampx depth) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr) ctx->clearDepth = depth;
}

void glClear(GLbitfield mask) { sgl_clearBuffers(mask); }

void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  ctx->colorMask = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
  ctx->rasterStateValid = 0;
}

void glDepthMask(GLboolean flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  ctx->depthWriteMask = flag != 0;
  ctx->depthWrite = flag != 0;
  ctx->rasterStateValid = 0;
}

void glDepthFunc(GLenum func) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (!isCompareFunc(func)) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->depthFunc = func;
  ctx->depthFuncCode = kDepthFuncCodes[func - GL_NEVER];
  ctx->rasterStateValid = 0;
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (!sgl_isValidBlendFactor(sfactor, 0) || !sgl_isValidBlendFactor(dfactor, 1)) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->blendSrc = ctx->rasterBlendSrc = sfactor;
  ctx->blendDst = ctx->rasterBlendDst = dfactor;
  ctx->rasterStateValid = 0;
}

void glAlphaFuncx(GLenum func, GLclampx ref) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (!isCompareFunc(func)) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->alphaFunc = func;
  ctx->alphaRef = clampUnit(ref);
}

void glShadeModel(GLenum mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (mode != GL_FLAT && mode != GL_SMOOTH) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->shadeModel = mode;
}

void glCullFace(GLenum mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->cullFaceMode = mode;
}

void glFrontFace(GLenum mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (mode != GL_CW && mode != GL_CCW) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->frontFace = mode;
}

void glPolygonOffset(GLfloat factor, GLfloat units) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  // Values beyond the 16.16 range saturate instead of wrapping.
  ctx->polygonOffsetFactor = sgl_floatToIntSaturate(static_cast<double>(factor) * 65536.0 + 0.5);
  ctx->polygonOffsetUnits = sgl_floatToIntSaturate(static_cast<double>(units) * 65536.0 + 0.5);
  ctx->polygonOffsetDepth = (ctx->polygonOffsetUnits >> 16) * 3;
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (width < 0 || height < 0) {
    sgl_setInvalidValue();
    return;
  }
  sgl_setVec4(ctx->viewport, x, y, width, height);
  sgl_updateClipRect(ctx);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (width < 0 || height < 0) {
    sgl_setInvalidValue();
    return;
  }
  sgl_setVec4(ctx->scissorBox, x, y, height, width);
  sgl_updateClipRect(ctx);
}

void glDepthRangex(GLclampx zNear, GLclampx zFar) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  zNear = clampUnit(zNear);
  zFar = clampUnit(zFar);
  if (zNear == ctx->depthNear && zFar == ctx->depthFar) return;
  ctx->depthNear = zNear;
  ctx->depthFar = zFar;
  sgl_updateDepthRemap(ctx);
  ctx->rasterStateValid = 0;
}

void glPixelStorei(GLenum pname, GLint param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  // The value is stored as given: uploads read rows with whatever alignment the caller set.
  if (pname == GL_PACK_ALIGNMENT) {
    ctx->packAlignment = static_cast<uint32_t>(param);
  } else if (pname == GL_UNPACK_ALIGNMENT) {
    ctx->unpackAlignment = static_cast<uint32_t>(param);
  } else {
    sgl_setInvalidEnum();
  }
}

void glHint(GLenum target, GLenum mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  // DONT_CARE, FASTEST, NICEST and the renderer's quality values share the low 16 bits
  // 0x1100..0x1109; the whole value is kept, since its upper bits select quality options.
  const uint32_t low = mode & 0xFFFF;
  if (low < GL_DONT_CARE || low > 0x1109) {
    sgl_setInvalidEnum();
    return;
  }
  switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT:
      ctx->perspectiveHint = mode;
      break;
    case GL_POINT_SMOOTH_HINT:
      ctx->pointSmoothHint = mode;
      break;
    case GL_LINE_SMOOTH_HINT:
      ctx->lineSmoothHint = mode;
      break;
    case GL_FOG_HINT:
      ctx->fogHint = mode;
      break;
    case SGL_RASTER_QUALITY_HINT:
      ctx->rasterQualityHint = mode;
      break;
    case SGL_LIGHTING_SPEED_HINT:
      ctx->lightingSpeedHint = mode;
      sgl_selectLightingEvaluator(ctx);
      break;
    case GL_GENERATE_MIPMAP_HINT:
      ctx->generateMipmapHint = mode;
      break;
    default:
      sgl_setInvalidEnum();
      break;
  }
}

}  // extern "C"
