// The span stages of the raster back end: depth-run kernels, span drivers, fillers, alpha-test
// run filters and fragment operations.
//
// Every stage after the depth test walks the pass/skip run list `runs` of the shared span work
// block: even entries are pass runs (pixels to draw), odd entries skip runs; entry 0 may be 0,
// every later entry is at least 1, and `runCount` 0 means nothing passed. Per-pixel arrays of the
// block are positional (entry k belongs to the span's k-th pixel, also inside a skip run).
#pragma once

#include <cstdint>

#include "gles/sgl_combiner.h"
#include "gles/sgl_context.h"
#include "gles/sgl_span.h"
#include "gles/sgl_texture.h"

inline SglSpanScratch* sgl_spanScratch() { return sgl_globals.spanScratch; }

// ---- Depth stage -------------------------------------------------------------------------------

// Fragment depth against a stored depth under the current context's depth state (1 pass, 0 fail);
// a disabled depth test passes. Stores nothing.
int sgl_depthTest(int32_t z, int32_t stored);

// The Gouraud colour of a span as 20.12 values: r, g, b, a of the edge, then the four x-steps
// (Rgba: eight words); Rgb: r, g, b, then their three steps.
void sgl_loadSpanRgba(const SglEdge* edge, int32_t* out);
void sgl_loadSpanRgb(const SglEdge* edge, int32_t* out);
// Per byte of the low 24 bits: b + ((a - b) × w) >> 8, w from 0 (b) to 256 (a); bits 24-31 are 0.
uint32_t sgl_lerpRgb8(uint32_t a, uint32_t b, int32_t w);

// ---- Span drivers ------------------------------------------------------------------------------

// Single-texture path (RGB565 surfaces, unit 0 with GL_MODULATE or GL_REPLACE). level: unit 0's
// texture level, or null for an untextured triangle.
void sgl_rasterSpan(const SglEdge* edge, const SglTextureLevel* level);
// Combiner path: one stage record per unit in use, per-unit levels (null: none) and per-unit
// perspective flags (non-zero: perspective-correct coordinates).
void sgl_rasterSpanCombine(const SglEdge* edge, const SglCombinerStage* stages,
                           const SglTextureLevel* const* levels, const int32_t* perspective);
// Depth stage plus alpha test of the single-texture path; returns the new run count. Depth words
// reach the depth buffer only for pixels that pass both tests.
int32_t sgl_alphaTestSpan(const SglEdge* edge, const int32_t* xOffset, int32_t count,
                          int32_t* depth, const SglTextureLevel* level);
// Scissor and viewport test of one fragment (16.16 window position): 1 inside, 0 outside.
int sgl_clipTestFragment(int32_t x, int32_t y);

// ---- Fillers of the single-texture path --------------------------------------------------------
// Direct fillers write RGB565 into the colour-buffer row at the span's first pixel; buffered ones
// write 32-bit entries (RGB565 in bits 0-15, alpha in bits 16-23) into colorSpan.

void sgl_fillDirectGouraud(const SglEdge* edge, uint16_t* row, const int32_t* xOffset);
void sgl_fillDirectReplace(const SglEdge* edge, uint16_t* row, const SglTextureLevel* level,
                           const int32_t* xOffset);
void sgl_fillDirectReplacePersp(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                                const SglTextureLevel* level);
void sgl_fillDirectModulate(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                            const SglTextureLevel* level);
void sgl_fillDirectModulatePersp(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                                 const SglTextureLevel* level);
void sgl_fillGouraudRgba(const SglEdge* edge, uint32_t* colorSpan, const int32_t* xOffset);
void sgl_fillGouraudRgb(const SglEdge* edge, uint32_t* colorSpan, const int32_t* xOffset);
void sgl_fillReplace(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* colorSpan,
                     const SglTextureLevel* level);
void sgl_fillReplacePersp(const SglEdge* edge, int unit, const int32_t* xOffset,
                          uint32_t* colorSpan, const SglTextureLevel* level);
void sgl_fillModulateRgba(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                          const SglTextureLevel* level);
void sgl_fillModulateRgb(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                         const SglTextureLevel* level);
void sgl_fillModulatePerspRgba(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                               const SglTextureLevel* level);
void sgl_fillModulatePerspRgb(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                              const SglTextureLevel* level);
// Fog on colorSpan in place (RGB565 fields), toward the context's fog colour.
void sgl_fogSpan565(const SglEdge* edge, uint32_t* colorSpan, int32_t xOffset);

// ---- Alpha-test run filters of the single-texture path -----------------------------------------
// Each rebuilds `runs` from `savedRuns` (savedCount entries) and returns the new entry count.

int32_t sgl_alphaKeyRuns(const SglEdge* edge, const int32_t* xOffset,
                         const SglTextureLevel* level, int32_t savedCount);
int32_t sgl_alphaKeyRunsPersp(const SglEdge* edge, const int32_t* xOffset,
                              const SglTextureLevel* level, int32_t savedCount);
int32_t sgl_alphaFuncRuns(const SglEdge* edge, const int32_t* xOffset,
                          const SglTextureLevel* level, int32_t savedCount);
int32_t sgl_alphaFuncRunsPersp(const SglEdge* edge, const int32_t* xOffset,
                               const SglTextureLevel* level, int32_t savedCount);
int32_t sgl_alphaFuncRunsColor(const SglEdge* edge, const int32_t* xOffset, int32_t savedCount);

// ---- Fragment operations and writers -----------------------------------------------------------

int sgl_alphaTest8(uint32_t alpha);       // under alphaFunc/alphaRef of the current context
int sgl_alphaTestFixed(int32_t alpha);    // 16.16 alpha against the 16.16 reference
// Blends ARGB8888 source over ARGB8888 destination in 9-bit precision with blendSrc/blendDst.
uint32_t sgl_blendPixel9(uint32_t src, uint32_t dst);
// The 9-bit factor of each channel (out: r, g, b, a) for 9-bit source and destination channels
// s and d (r, g, b, a each).
void sgl_blendFactor9(const int32_t* s, const int32_t* d, uint32_t factor, int32_t* out);
uint32_t sgl_logicOp32(uint32_t src, uint32_t dst);
uint16_t sgl_logicOp565(uint16_t src, uint16_t dst);

// Writes the pass pixels of an RGB565 row from source entries (blend, logic op, colour mask).
void sgl_blendSpan565(uint32_t srcFactor, uint32_t dstFactor, const uint32_t* entries,
                      uint16_t* row);
void sgl_fastBlendCopy(const uint32_t* entries, void* row);
void sgl_fastBlendAdd(const uint32_t* entries, void* row);
void sgl_fastBlendModulate2x(const uint32_t* entries, void* row);
void sgl_fastBlendAlpha(const uint32_t* entries, void* row);

// Combiner path: alpha test of an ARGB8888 span (rebuilds `runs` from `savedRuns`), fog in place,
// and the write into the surface at pixel index `pixel` (row × width + x).
int32_t sgl_alphaTestRuns(const uint32_t* colors, int32_t savedCount);
void sgl_fogSpan32(const SglEdge* edge, uint32_t* colors, const int32_t* xOffset);
void sgl_writeSpan32(const uint32_t* colors, int32_t pixel);
