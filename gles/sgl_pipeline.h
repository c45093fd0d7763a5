// The geometry path: client arrays and draw calls, batches in the vertex arena, clip codes,
// primitive assembly with clipping, and the dispatch point where assembled primitives leave for
// the per-vertex stage and the rasterizers.
#pragma once

#include <cstdint>

#include "gles/sgl_vertex.h"

struct SglArray;

// Vertex flag bits.
inline constexpr uint32_t kSglVertexLit = 1u << 0;
inline constexpr uint32_t kSglVertexFogDone = 1u << 1;
inline constexpr uint32_t kSglVertexNeedsLighting = 1u << 2;
inline constexpr uint32_t kSglVertexNeedsFog = 1u << 3;
inline constexpr uint32_t kSglVertexClipValid = 1u << 4;
inline constexpr uint32_t kSglVertexWindowValid = 1u << 5;

inline constexpr int kSglBatchVertices = 128;
inline constexpr int kSglTriangleBatchVertices = 126;
inline constexpr uint32_t kSglFrustumBits = 0x3F;

// What the draw core tells assembly about the batch it hands over.
struct SglBatchState {
  uint32_t mode;          // the draw's primitive mode
  uint8_t continuesLoop;  // GL_LINE_LOOP: slot 0 is the loop's first vertex, slot 1 the last of
                          // the previous batch
  uint8_t holdsLast;      // the batch holds the draw's last vertex
};
extern SglBatchState sgl_batch;

// Client arrays.
void sgl_resolveArrays();
const void* sgl_resolveArrayPointer(const SglArray* array);

// The general draw core (indexType: 1 unsigned bytes, 3 unsigned shorts; ignored without
// indices) and the fast indexed core for the fixed array layouts of the 3D engine.
void sgl_drawArraysCore(uint32_t mode, int32_t first, int32_t count, int indexType,
                        const void* indices);
void sgl_drawElementsCore(uint32_t mode, int32_t count, int indexType, const void* indices);

// Clip coordinates and codes of the first n arena slots, then assembly.
void sgl_classifyBatch(int n);

// Primitive assembly of an n-slot batch by sgl_batch.mode.
void sgl_assembleUnclipped(int n);
void sgl_assembleClipped(int n);
void sgl_clipLine(SglVertex* a, SglVertex* b);
void sgl_clipTriangle(SglVertex* a, SglVertex* b, SglVertex* c);
// Clips the convex polygon inList[0..count) against the planes whose bits are in codeOr, making
// new vertices in arena slots from firstFree on: the number of output vertices; *outList gets the
// list that holds them.
int sgl_clipPolygon(uint32_t codeOr, int count, int firstFree, SglVertex** inList,
                    SglVertex** spareList, SglVertex*** outList);
// out = the vertex at num / den of the way from a toward b (den > 0, 0 <= num <= den).
void sgl_clipInterpolate(const SglVertex* a, const SglVertex* b, int64_t num, int64_t den,
                         SglVertex* out);
// Frustum bits of a clip position, then the bits of the enabled user clip planes.
uint32_t sgl_clipCode(const int32_t* clip);

// The dispatch point: every assembled primitive goes through these.
int sgl_processTriangles(SglVertex* a, SglVertex* b, SglVertex* c);
void sgl_processLine(SglVertex* pair);  // two consecutive records
void sgl_processPoint(SglVertex* v);
// The lazy lighting and fog of one vertex, each done at most once.
void sgl_lightAndFogVertex(SglVertex* v);
// Perspective divide, viewport and depth-range mapping; sets the window-coordinates-valid flag.
void sgl_projectVertex(SglVertex* v);
// 1 keep, 0 drop under the cull state; *orientationOut = 1 when the window-space signed area is
// <= 0 (counter-clockwise on screen, y counted down, or degenerate).
int sgl_cullTriangle(const SglVertex* a, const SglVertex* b, const SglVertex* c,
                     int* orientationOut);
// The point rasterizer (one vertex) and the line rasterizer (two consecutive records).
void sgl_rasterPoint(SglVertex* v);
void sgl_rasterLine(SglVertex* pair);

// A receiver of assembled primitives in place of the per-vertex stage and rasterizers (used to
// observe assembly and clipping). Null members are skipped.
struct SglPrimitiveSink {
  void (*point)(void* user, const SglVertex* v);
  void (*line)(void* user, const SglVertex* pair);
  void (*triangle)(void* user, const SglVertex* a, const SglVertex* b, const SglVertex* c);
  void* user;
};
// Installs a sink; null restores the normal path.
void sgl_setPrimitiveSink(const SglPrimitiveSink* sink);
