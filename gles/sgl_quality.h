// The quality-level triangle rasterizers: six compact rasterizers for RGB565 surfaces, chosen by
// the vendor raster-quality hint (0x0C55) values 0x11103-0x11109. Each has one fixed fragment
// path: a depth test against the 32-bit depth buffer, whatever the depth-test, depth-function and
// depth-mask state, then an RGB565 colour stored straight into the colour buffer. No blending,
// fog, alpha test, logic op or colour mask; texturing samples level 0 of unit 0's bound texture,
// nearest and repeating.
//
//   0x11103, 0x11104  sgl_qualityGouraud             Gouraud (one uniform colour: flat fill)
//   0x11105           sgl_qualityDither              Gouraud with error diffusion
//   0x11106           sgl_qualityTexture             the texel, affine
//   0x11107           sgl_qualityTextureColour       texel × colour, affine
//   0x11108           sgl_qualityTexturePersp        the texel, perspective-correct
//   0x11109           sgl_qualityTextureColourPersp  texel × colour, perspective-correct
//
// Triangles arrive oriented with window-space area <= 0, like those of the general path.
#pragma once

#include <cstdint>

#include "gles/sgl_span.h"
#include "gles/sgl_vertex.h"
#include "gles/triangle_internal.h"

struct SglTextureLevel;

// The working data of the triangle being drawn; one block for the process, overwritten by every
// triangle. Gradients live in the span work block's `grad`, the scan line start in `rowBase`.
struct SglQualityState {
  SglVertex* input[3];    // the triangle's vertices, in reverse order (c, b, a)
  SglVertex vertex[3];    // working copies: window position, colour × 255, scaled coordinates
  sgl_tri::Edges edges;   // the edge records and the walking record
  uint8_t uniformColour;  // the three vertices share one colour at RGB565 precision
  uint8_t white;          // ... and it is white
  int32_t ditherError[3];  // red, green, blue quantisation errors (16.16, 0..255 scale)
  const SglTextureLevel* level;
  uint32_t widthMask, heightMask;  // width - 1, height - 1
  uint32_t log2Width, log2Height;
};

const SglQualityState& sgl_qualityState();

void sgl_qualityGouraud(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_qualityDither(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_qualityTexture(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_qualityTextureColour(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_qualityTexturePersp(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_qualityTextureColourPersp(SglVertex* a, SglVertex* b, SglVertex* c);

// Sets the uniform-colour and white flags of the quality state for the triangle tri (a, b, c).
void sgl_qrClassifyColour(SglVertex* const* tri);
