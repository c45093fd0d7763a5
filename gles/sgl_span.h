// The span work block: the one scratch area of the raster back end, shared by all contexts, and
// the 640-entry reciprocal table of the span fillers.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kSglMaxSpan = 640;  // a span holds at most this many pixels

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
  uint16_t runs[kSglMaxSpan];
  uint16_t savedRuns[kSglMaxSpan];
  uint32_t colorSpan[kSglMaxSpan];
  uint32_t stageSpan1[kSglMaxSpan];
  uint32_t texelSpan[kSglMaxSpan];
  uint32_t constSpan[kSglMaxSpan];
  uint32_t primarySpan[kSglMaxSpan];
  uint32_t operandSpan[3][kSglMaxSpan];
  uint16_t factorSpan[kSglMaxSpan];
  int32_t depthSave[kSglMaxSpan];
  // The block is allocated at its full size of 27,912 bytes; the stages use the fields above.
  uint32_t reserved[224];
};
static_assert(offsetof(SglSpanScratch, grad) == 16);
static_assert(offsetof(SglSpanScratch, runs) == 136);
static_assert(offsetof(SglSpanScratch, colorSpan) == 2696);
static_assert(offsetof(SglSpanScratch, depthSave) == 24456);
static_assert(sizeof(SglSpanScratch) == 27912);

// Allocates the block (zeroed) on first use and adds one reference: 1, or 0 when the allocation
// fails. Release drops one reference (never below 0) and frees the block with the last one.
int sgl_acquireSpanScratch();
void sgl_releaseSpanScratch();

// Fills the 640-entry reciprocal table: entry 0 = 1.0, entry x = 65536 / x to the nearest
// (computed in single precision, as the span fillers expect).
void sgl_buildReciprocalTables();
