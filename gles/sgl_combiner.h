// The combiner path's stage record and the routines a span driver runs for each texture unit.
//
// Triangle setup builds one stage record per unit in use; the span driver then, for every span,
// fills the buffers the record asks for (primary colour, texels, environment colour), maps the
// operands, combines RGB and alpha into the record's output and scales. All buffers hold
// ARGB8888 entries and every routine touches only the entries of pass runs.
#pragma once

#include <cstdint>

struct SglEdge;
struct SglTextureLevel;

typedef void (*SglCombineFn)(uint32_t* out, const uint32_t* a, const uint32_t* b,
                             const uint32_t* c);
typedef void (*SglOperandFn)(uint32_t* dst, const uint32_t* src);

// Fixed-function stages that read only the previous colour and the unit's texels, with no
// operand mapping and no scale: two of them in a row run as one fused pass over the span.
enum SglFixedStage : uint8_t { kSglStageGeneral, kSglStageModulate, kSglStageReplace, kSglStageAdd };

struct SglCombinerStage {
  uint32_t* output;           // colorSpan for even units, stageSpan1 for odd ones
  uint32_t* primaryBuffer;    // primarySpan when the primary colour must be filled first
  uint32_t* texelBuffer;      // texelSpan when the stage reads its unit's texels
  uint32_t* constBuffer;      // constSpan when the stage reads the environment colour
  int32_t rgbScale;           // 16.16
  SglCombineFn rgbCombine;
  SglOperandFn rgbOperand[3];  // null: the source is used unchanged
  const uint32_t* rgbSource[3];
  int32_t alphaScale;         // 16.16
  SglCombineFn alphaCombine;
  SglOperandFn alphaOperand[3];
  const uint32_t* alphaSource[3];
  SglFixedStage fixed;        // kSglStageGeneral unless the stage is one of the plain forms
};

// Fills one stage record per texture unit in use (units 0 to textureUnitCount - 1) from the
// units' texture environments; levels: the units' texture levels, null for a unit without one.
void sgl_buildCombinerStages(SglCombinerStage* stages, const SglTextureLevel* const* levels);

// Span sources: the Gouraud primary colour, texels of unit u (affine or perspective-correct
// coordinates) decoded to ARGB8888, and one constant in every pass entry.
void sgl_fillPrimaryArgb(const SglEdge* edge, uint32_t* dst, const int32_t* xOffset);
void sgl_fetchTexels(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* dst,
                     const SglTextureLevel* level);
void sgl_fetchTexelsPersp(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* dst,
                          const SglTextureLevel* level);
// Both units' texels in one walk (one reciprocal per perspective interval for both); false, with
// nothing written, when the levels differ in texel layout or wrap kind.
bool sgl_fetchTexelPair(const SglEdge* edge, const int32_t* xOffset, bool perspective,
                        const SglTextureLevel* const* levels, uint32_t* dst0, uint32_t* dst1);
// sgl_fetchTexelPair for two RGB565 levels, leaving each texel as the level stores it (bits
// 0-15, the rest clear) for the fused pass to widen in its lanes; false, with nothing written,
// unless both levels hold RGB565 texels and wrap alike.
bool sgl_fetchTexelPair565(const SglEdge* edge, const int32_t* xOffset, bool perspective,
                           const SglTextureLevel* const* levels, uint32_t* dst0, uint32_t* dst1);
void sgl_fillConstant(uint32_t* dst, uint32_t value);
// The texel at integer coordinates (s, t), already wrapped into the level, decoded to ARGB8888 as
// the texel fetch decodes it (also used by points and lines).
uint32_t sgl_texelArgb(const SglTextureLevel* level, uint32_t s, uint32_t t);

// Two plain fixed-function stages (unit 0 on the Gouraud primary colour, unit 1 on its result)
// in one pass over the pass entries: t0 and t1 hold the units' texels (ARGB8888, or with raw565
// the opaque RGB565 words sgl_fetchTexelPair565 leaves), out gets the result. The same arithmetic
// as the stage routines, so the pictures are the same.
void sgl_combineFixedPair(const SglEdge* edge, const int32_t* xOffset, SglFixedStage stage0,
                          SglFixedStage stage1, const uint32_t* t0, const uint32_t* t1, uint32_t* out,
                          bool raw565 = false);

// The same two stages over two RGB565 levels that both repeat on both axes, with the texels
// fetched in the combine's own walk, four pixels at a time (no texel buffers): the result goes to
// out as ARGB8888 entries or, with surface non-null, straight to the RGB565 pixels from surface
// (the span's first pixel; for a plain write: every channel, no blending, no logic op), converted
// as the span writer converts. false, with nothing done, for other levels or wraps.
bool sgl_combineFetchedPair565(const SglEdge* edge, const int32_t* xOffset, bool perspective, SglFixedStage stage0,
                               SglFixedStage stage1, const SglTextureLevel* const* levels, uint32_t* out,
                               uint16_t* surface);

// Scale routines, run when a stage's scale is not 1.0: each of red, green and blue (or alpha)
// becomes min(255, channel × integer part of the scale).
void sgl_combineScaleRgb(uint32_t* out, const uint32_t* in, int32_t scale);
void sgl_combineScaleAlpha(uint32_t* out, const uint32_t* in, int32_t scale);
