// The pipeline vertex and the process-wide vertex arena that every context shares.
#pragma once

#include <cstdint>

// One vertex of a batch: 16.16 words unless noted, then the alias pointer and the flags. Only the
// renderer reads it, field by field, so its size follows the host's pointer width.
struct SglVertex {
  int32_t pos[4];        // object coordinates as fetched (eye coordinates after skinning/lighting)
  int32_t clip[4];       // clip coordinates
  int32_t winX;          // window x, 16.16 pixels
  int32_t winY;          // window y, 16.16 pixels counted down from the top row
  int32_t winZ;          // window depth, 0..0x40000000
  int32_t invW;          // 1/w
  int32_t normal[3];
  uint32_t clipCode;     // bits 0-5 frustum planes, 6-11 user clip planes
  int32_t tex[2][4];     // s, t, r, q of units 0 and 1
  int32_t color[4];      // front colour, 1.0 = full intensity
  int32_t backColor[4];  // back colour (two-sided lighting)
  int32_t fog;           // 0 no fog .. 1.0 fog colour only
  int32_t wRatio;        // w / largest w of the triangle
  int32_t pointSize;
  SglVertex* alias;      // the slot of the batch this one repeats, or null
  uint32_t flags;        // bit 0 lit, 1 fog computed, 2 needs lighting, 3 needs fog,
                         // 4 clip coordinates valid, 5 window coordinates valid
};

inline constexpr int kSglArenaVertices = 896;
inline constexpr int kSglIndexCacheEntries = 8192;

// Allocates the arena and the index cache on first use and adds one reference: 1, or 0 when an
// allocation fails (nothing is kept then). Release drops one reference and frees both with the last.
int sgl_acquireVertexArenas();
void sgl_releaseVertexArenas();
