// The span work block: the one scratch area of the raster back end, shared by all contexts, and
// the 640-entry reciprocal table of the span fillers.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kSglMaxSpan = 640;  // a span holds at most this many pixels
// A span of n pixels can need n + 1 run entries (it starts with an empty pass run when its first
// pixel fails, and may alternate to the end); the lists keep one more entry for 4-byte alignment.
inline constexpr int kSglRunEntries = kSglMaxSpan + 2;

// Plane gradients of the current triangle (x-steps per pixel right, y-steps per scan line down).
struct SglSpanGradients {
  int32_t dzdx, dzdy;
  int32_t drdx, drdy, dgdx, dgdy, dbdx, dbdy, dadx, dady;
  int32_t dfdx, dfdy;
  int32_t dsdy[2], dsdx[2], dtdx[2], dtdy[2];
  int32_t dqdx, dqdy;
  int32_t dsqdx[2], dsqdy[2], dtqdx[2], dtqdy[2];
};
static_assert(sizeof(SglSpanGradients) == 30 * 4);

struct SglSpanScratch {
  uint32_t rasterFlags;  // bit 0 rgb, 1 alpha, 2 depth, 3 fog, 4 affine tex, 5 perspective tex
  int32_t rowBase;       // scan line × surface width
  uint32_t texMode;      // single-texture path: 0 untextured, 1 replace, 2 modulate
  int32_t runCount;
  SglSpanGradients grad;
  uint16_t runs[kSglRunEntries];
  uint16_t savedRuns[kSglRunEntries];
  uint32_t colorSpan[kSglMaxSpan];
  uint32_t stageSpan1[kSglMaxSpan];
  uint32_t texelSpan[kSglMaxSpan];
  uint32_t constSpan[kSglMaxSpan];
  uint32_t primarySpan[kSglMaxSpan];
  uint32_t operandSpan[3][kSglMaxSpan];
  uint16_t factorSpan[kSglMaxSpan];
  int32_t depthSave[kSglMaxSpan];
  // The block is allocated at its full size of 27,912 bytes; the stages use the fields above.
  uint32_t reserved[222];
};
static_assert(offsetof(SglSpanScratch, grad) == 16);
static_assert(offsetof(SglSpanScratch, runs) == 136);
static_assert(offsetof(SglSpanScratch, colorSpan) == 2704);
static_assert(offsetof(SglSpanScratch, depthSave) == 24464);
static_assert(sizeof(SglSpanScratch) == 27912);

// Edge record: one per triangle edge; the left edge's record is the span record handed to the
// span drivers, with the right end's x and step copied into it. Colours and fog are 16.16 on the
// 0..255 scale with 0x8000 added at edge setup; s and t are 16.16 texels; q, sq and tq are the
// perspective terms (sq and tq normalised to 0..1).
struct SglEdge {
  int32_t x, dxdy;
  int32_t xRight, dxRightdy;
  int32_t zLeft, dzdy;
  int32_t y, lines;
  int32_t q, dqdy;
  int32_t sq[2], dsqdy[2], tq[2], dtqdy[2];
  int32_t r, g, b, a, drdy, dgdy, dbdy, dady;
  int32_t fog, dfogdy;
  int32_t s[2], t[2], dsdy[2], dtdy[2];
};
static_assert(sizeof(SglEdge) == 36 * 4);
static_assert(offsetof(SglEdge, r) == 18 * 4 && offsetof(SglEdge, s) == 28 * 4);

// Allocates the block (zeroed) on first use and adds one reference: 1, or 0 when the allocation
// fails. Release drops one reference (never below 0) and frees the block with the last one.
int sgl_acquireSpanScratch();
void sgl_releaseSpanScratch();

// Fills the 640-entry reciprocal table: entry 0 = 1.0, entry x = 65536 / x to the nearest
// (computed in single precision, as the span fillers expect).
void sgl_buildReciprocalTables();
