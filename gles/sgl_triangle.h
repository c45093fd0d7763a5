// The general triangle path: texture levels and perspective decision, the single-texture and
// combiner set-ups, plane gradients, edges with their prestep, and the edge steppers; plus the
// flat fill that draws fully fogged triangles.
//
// A triangle arrives in window coordinates with area <= 0 (counter-clockwise on screen or
// degenerate). The set-up works on three setup vertices S0, S1, S2 made from its vertices in
// reverse order, with colours and fog on the 0..255 scale and texture coordinates in texels
// (affine) or normalised (perspective-correct).
#pragma once

#include <cstdint>

#include "gles/sgl_span.h"

struct SglVertex;
struct SglTextureLevel;

// Perspective terms of one setup vertex: q = 1 / wRatio, and s × q, t × q per unit.
struct SglPerspectiveRecord {
  int32_t q;
  int32_t sq[2], tq[2];
};
static_assert(sizeof(SglPerspectiveRecord) == 5 * 4);

// Advances an edge record by one scan line; returns the lines left.
typedef int32_t (*SglEdgeStepper)(SglEdge* edge);
// Advances one unit's texture coordinates of an edge record by one scan line.
typedef void (*SglUnitStepper)(SglEdge* edge, int unit);
// A whole-triangle rasterizer.
typedef void (*SglTriangleRasterizer)(SglVertex* a, SglVertex* b, SglVertex* c);

// rasterFlags bits.
inline constexpr uint32_t kSglRasterRgb = 1u << 0;
inline constexpr uint32_t kSglRasterAlpha = 1u << 1;
inline constexpr uint32_t kSglRasterDepth = 1u << 2;
inline constexpr uint32_t kSglRasterFog = 1u << 3;
inline constexpr uint32_t kSglRasterAffine = 1u << 4;
inline constexpr uint32_t kSglRasterPerspective = 1u << 5;

void sgl_drawTriangle(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_setupTriangleFast(SglVertex* a, SglVertex* b, SglVertex* c,
                           const SglTextureLevel* level);
void sgl_setupTriangleCombine(SglVertex* a, SglVertex* b, SglVertex* c,
                              const SglTextureLevel* const* levels);

// Plane gradients of the attributes flagged in rasterFlags, over setup vertices s[0..2].
// perspective: the records of sgl_vertexPerspective (read only with bit 5).
void sgl_setupGradients(const SglVertex* s, const SglPerspectiveRecord* perspective,
                        SglSpanGradients* grad, uint32_t rasterFlags);
// The edge record from setup vertex `from` to `to`, clipped to the raster clip rows; flags 0
// gives only y, lines, x and dxdy. Attribute steps come from the span work block's gradients.
void sgl_setupEdge(const SglVertex* s, const SglPerspectiveRecord* perspective, int from, int to,
                   uint32_t flags, SglEdge* edge);
void sgl_vertexPerspective(SglPerspectiveRecord* records, const SglVertex* s);
// Kinds 1-4 (untextured or unit-0 textured, colour fixed or stepped); null for other kinds.
SglEdgeStepper sgl_selectEdgeStepper(int kind, int perspective);
SglUnitStepper sgl_selectUnitStepper(int perspective);
// 1 when all twelve colour components of the setup vertices exceed 250.0.
int sgl_isNearWhite(const SglVertex* s);

// The rasterizer of a vendor raster-quality hint value, or null when the value draws nothing.
SglTriangleRasterizer sgl_selectQualityRasterizer(uint32_t hint);
// Fills the triangle flat in the third vertex's colour (its back colour when the context's
// useBackColor is set), depth-tested with z <= stored and written whatever the depth state.
void sgl_qrFillFlat(SglVertex* const* tri);
