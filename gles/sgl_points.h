// Points and lines. A point is one pixel, or a sprite drawn as two triangles through the triangle
// path; a line is one pixel wide, drawn by a DDA that steps one pixel along its major axis. Every
// pixel of a point or line goes through the per-fragment path of sgl_plotFragment (texture,
// depth, alpha and clip tests, blending, fog, logic op, colour mask, the write in the surface's
// format); the span machinery of triangles is not used.
//
// Fragment colours here are 16.16 with 1.0 = 0x10000 (the vertex scale).
#pragma once

#include <cstdint>

struct SglVertex;
struct SglTextureLevel;

// kind 1: the point v; kind 2: the line from v to the record after it.
void sgl_rasterPointOrLine(int kind, SglVertex* v);
// One pixel with the nearest texel of level (unit 0's level 0, or null).
void sgl_drawPoint(const SglVertex* v, const SglTextureLevel* level);
// Chooses the textured or untextured DDA.
void sgl_drawLine(const SglVertex* first, const SglVertex* second, const SglTextureLevel* level);

// One end of a line as the DDA interpolates it: window x, y (16.16 pixels, y down), depth, w (not
// used), colour, fog amount and unit 0's texture coordinates (textured DDA only).
struct SglLineEnd {
  int32_t x, y, z, w;
  int32_t r, g, b, a;
  int32_t fog;
  int32_t s, t;
};
void sgl_drawLineDda(const SglLineEnd& first, const SglLineEnd& second);
void sgl_drawLineDdaTextured(const SglLineEnd& first, const SglLineEnd& second,
                             const SglTextureLevel* level);

// The per-fragment path: x, y 16.16 window position (y down); z window depth; colour 16.16;
// texel ARGB8888 (combined only while unit 0 textures); fog amount 16.16. invW is not used.
void sgl_plotFragment(int32_t x, int32_t y, int32_t z, int32_t invW, int32_t r, int32_t g,
                      int32_t b, int32_t a, uint32_t texel, int32_t fog);
