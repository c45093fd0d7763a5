// The texture environment entry points: glTexEnvx and glTexEnvxv record the environment of the
// active texture unit as small codes (mode, combiner words, packed environment colour) and the
// point-sprite coordinate replacement flag. The combiner path turns the codes into stage records
// once per triangle (combiner_stages.cpp).
#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"

namespace {

struct EnumCode {
  GLenum value;
  uint32_t code;
};

constexpr EnumCode kModes[] = {
    {GL_MODULATE, 0}, {GL_DECAL, 1}, {GL_REPLACE, 2}, {GL_BLEND, 3}, {GL_ADD, 4}, {GL_COMBINE, 5},
};

// Combine functions; the two DOT3 functions (codes 7 and 8) are RGB-only.
constexpr EnumCode kFunctions[] = {
    {GL_MODULATE, 1}, {GL_ADD, 2},      {GL_ADD_SIGNED, 3}, {GL_INTERPOLATE, 4},
    {GL_REPLACE, 5},  {GL_SUBTRACT, 6}, {GL_DOT3_RGB, 7},   {GL_DOT3_RGBA, 8},
};
constexpr uint32_t kFirstRgbOnlyFunction = 7;

// GL_TEXTURE0..3 name this unit's own texture, as GL_TEXTURE does.
constexpr EnumCode kSources[] = {
    {GL_TEXTURE, 1},  {GL_TEXTURE0, 1},  {GL_TEXTURE1, 1},      {GL_TEXTURE2, 1},
    {GL_TEXTURE3, 1}, {GL_CONSTANT, 2}, {GL_PRIMARY_COLOR, 3}, {GL_PREVIOUS, 4},
};

// Operands; the two colour operands (codes 2 and 3) are RGB-only.
constexpr EnumCode kOperands[] = {
    {GL_SRC_ALPHA, 0}, {GL_ONE_MINUS_SRC_ALPHA, 1}, {GL_SRC_COLOR, 2}, {GL_ONE_MINUS_SRC_COLOR, 3},
};
constexpr uint32_t kFirstRgbOnlyOperand = 2;

// Parameters of the combiner row: the word each one sets and the table its values come from.
enum class Kind { kFunction, kSource, kOperand, kScale };
struct CombinerParameter {
  GLenum pname;
  int word;
  Kind kind;
  bool rgb;  // RGB words accept the RGB-only functions and operands
};

constexpr CombinerParameter kParameters[] = {
    {GL_COMBINE_RGB, kSglCombineRgb, Kind::kFunction, true},
    {GL_COMBINE_ALPHA, kSglCombineAlpha, Kind::kFunction, false},
    {GL_SRC0_RGB, kSglSrc0Rgb, Kind::kSource, true},
    {GL_SRC1_RGB, kSglSrc1Rgb, Kind::kSource, true},
    {GL_SRC2_RGB, kSglSrc2Rgb, Kind::kSource, true},
    {GL_SRC0_ALPHA, kSglSrc0Alpha, Kind::kSource, false},
    {GL_SRC1_ALPHA, kSglSrc1Alpha, Kind::kSource, false},
    {GL_SRC2_ALPHA, kSglSrc2Alpha, Kind::kSource, false},
    {GL_OPERAND0_RGB, kSglOperand0Rgb, Kind::kOperand, true},
    {GL_OPERAND1_RGB, kSglOperand1Rgb, Kind::kOperand, true},
    {GL_OPERAND2_RGB, kSglOperand2Rgb, Kind::kOperand, true},
    {GL_OPERAND0_ALPHA, kSglOperand0Alpha, Kind::kOperand, false},
    {GL_OPERAND1_ALPHA, kSglOperand1Alpha, Kind::kOperand, false},
    {GL_OPERAND2_ALPHA, kSglOperand2Alpha, Kind::kOperand, false},
    {GL_RGB_SCALE, kSglRgbScale, Kind::kScale, true},
    {GL_ALPHA_SCALE, kSglAlphaScale, Kind::kScale, false},
};
static_assert(sizeof(kParameters) / sizeof(kParameters[0]) == 16);

template <size_t N>
bool lookUp(const EnumCode (&table)[N], GLenum value, uint32_t* code) {
  for (const EnumCode& e : table) {
    if (e.value == value) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

// The code of a combiner parameter's value, or false when the value is not accepted.
bool combinerCode(const CombinerParameter& p, GLfixed value, uint32_t* code) {
  const auto v = static_cast<GLenum>(value);
  switch (p.kind) {
    case Kind::kFunction:
      return lookUp(kFunctions, v, code) && (p.rgb || *code < kFirstRgbOnlyFunction);
    case Kind::kSource:
      return lookUp(kSources, v, code);
    case Kind::kOperand:
      return lookUp(kOperands, v, code) && (p.rgb || *code < kFirstRgbOnlyOperand);
    case Kind::kScale:
      *code = static_cast<uint32_t>(value);  // 16.16, unchecked
      return true;
  }
  return false;
}

// An environment colour component as an 8-bit channel: 255 from 0xFF01 up, else bits 8-15; a
// negative component is 0 (the colour is stored unclamped, as the fog colour is).
uint32_t channel8(GLfixed c) {
  return c >= 0xFF01 ? 255u : c < 0 ? 0u : static_cast<uint32_t>(c >> 8) & 255u;
}

}  // namespace

extern "C" void glTexEnvx(GLenum target, GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const uint32_t unit = ctx->activeTexture & 1u;
  if (target == GL_POINT_SPRITE_OES) {
    if (pname != GL_COORD_REPLACE_OES) {
      sgl_setInvalidEnum();
      return;
    }
    ctx->coordReplace[unit] = param != 0 ? 1 : 0;
    return;
  }
  if (target != GL_TEXTURE_ENV) {
    sgl_setInvalidEnum();
    return;
  }
  // Every environment call re-derives the raster state, accepted or not.
  ctx->rasterStateValid = 0;
  uint32_t code = 0;
  if (pname == GL_TEXTURE_ENV_MODE) {
    if (lookUp(kModes, static_cast<GLenum>(param), &code)) {
      ctx->texEnvMode[unit] = code;
    } else {
      sgl_setInvalidEnum();
    }
    return;
  }
  for (const CombinerParameter& p : kParameters) {
    if (p.pname != pname) continue;
    if (combinerCode(p, param, &code)) {
      ctx->combiner[unit][p.word] = code;
    } else {
      sgl_setInvalidEnum();
    }
    return;
  }
  sgl_setInvalidEnum();
}

extern "C" void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (target != GL_TEXTURE_ENV && target != GL_POINT_SPRITE_OES) {
    sgl_setInvalidEnum();
    return;
  }
  if (params == nullptr) {
    sgl_setInvalidValue();
    return;
  }
  if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_COLOR) {
    // The colour is read by the span sources directly: no re-derivation.
    ctx->texEnvColorPacked[ctx->activeTexture & 1u] = channel8(params[3]) << 24 |
                                                      channel8(params[0]) << 16 |
                                                      channel8(params[1]) << 8 | channel8(params[2]);
    return;
  }
  glTexEnvx(target, pname, params[0]);
}
