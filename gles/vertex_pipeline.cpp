// Client arrays and the two draw cores: vertices are fetched and converted to 16.16, skinned by
// the matrix palette, their texture coordinates transformed, and written in batches of at most
// 128 into the shared vertex arena; each batch gets clip coordinates and clip codes and goes to
// primitive assembly unless it lies wholly outside one frustum plane.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"

SglBatchState sgl_batch;

namespace {

constexpr int kIndexBytes = 1;   // index type code of unsigned bytes
constexpr int kIndexShorts = 3;  // index type code of unsigned shorts
constexpr uint32_t kQualityHintFast = 0x1103;

uint32_t componentBytes(uint32_t type) {
  return type == GL_SHORT ? 2 : (type == GL_FIXED || type == GL_FLOAT) ? 4 : 1;
}

template <size_t N>
bool oneOf(uint32_t v, const uint32_t (&set)[N]) {
  for (uint32_t s : set) {
    if (s == v) return true;
  }
  return false;
}

constexpr uint32_t kCoordinateTypes[] = {GL_BYTE, GL_SHORT, GL_FIXED, GL_FLOAT};
constexpr uint32_t kColorTypes[] = {GL_UNSIGNED_BYTE, GL_FIXED, GL_FLOAT};
constexpr uint32_t kMatrixIndexTypes[] = {GL_UNSIGNED_BYTE};
constexpr uint32_t kWeightTypes[] = {GL_FIXED, GL_FLOAT};

// The checks and the store shared by the pointer entry points: value errors first, then the type.
template <size_t N>
void setPointer(int index, int32_t size, int32_t minSize, int32_t maxSize, uint32_t type,
                const uint32_t (&types)[N], int32_t stride, const void* pointer) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (size < minSize || size > maxSize || stride < 0) {
    sgl_setInvalidValue();
    return;
  }
  if (!oneOf(type, types)) {
    sgl_setInvalidEnum();
    return;
  }
  SglArray& a = ctx->arrays[index];
  a.size = size;
  a.type = type;
  a.stride = stride != 0 ? stride : size * static_cast<int32_t>(componentBytes(type));
  a.pointer = pointer;
  a.bufferName = ctx->arrayBufferBinding;
  ctx->arraysResolved = 0;
}

int32_t readInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float readFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// Component i of an element as 16.16: integers scaled by intScale, fixed as is, float rounded.
int32_t readComponent(const uint8_t* p, uint32_t type, int i, int32_t intScale) {
  switch (type) {
    case GL_BYTE:
      return static_cast<int8_t>(p[i]) * intScale;
    case GL_UNSIGNED_BYTE:
      return p[i] * intScale;
    case GL_SHORT: {
      int16_t s;
      std::memcpy(&s, p + 2 * i, 2);
      return s * intScale;
    }
    case GL_FIXED:
      return readInt32(p + 4 * i);
    case GL_FLOAT:
      return sgl_floatToFixed(readFloat(p + 4 * i));
    default:
      return 0;
  }
}

// An element's address is its array pointer plus a byte offset index × stride in 32-bit
// arithmetic, as on the 32-bit target. The draw cores pass only indices up to the largest one
// that rangeFits accepted, so the offset never wraps.
const uint8_t* element(const void* base, int64_t index, int32_t stride) {
  const uint32_t offset = static_cast<uint32_t>(index) * static_cast<uint32_t>(stride);
  return static_cast<const uint8_t*>(base) + offset;
}

// Whether a draw may read bytes [0, maxElement × stride + elementBytes) from p. The end offset,
// computed in 64 bits, must fit a signed 32-bit word as the stride does: a first, count or index
// that would overflow the target's 32-bit offset arithmetic or wrap its 2 GB process address
// space is refused before anything is read, so no read lies 2 GB or more past an array's pointer
// whatever the host's pointer width. The end must also stay inside the host's address space.
bool rangeFits(const void* p, int64_t maxElement, int64_t stride, int64_t elementBytes) {
  if (p == nullptr) return true;
  const uint64_t end = static_cast<uint64_t>(maxElement) * static_cast<uint64_t>(stride) +
                       static_cast<uint64_t>(elementBytes);
  const uint64_t hostRoom = static_cast<uint64_t>(UINTPTR_MAX - reinterpret_cast<uintptr_t>(p)) + 1;
  return end <= static_cast<uint64_t>(INT32_MAX) && end <= hostRoom;
}

bool arrayFits(const SglContext* ctx, int index, int64_t maxElement) {
  const SglArray& a = ctx->arrays[index];
  const int64_t size = index == kSglArrayNormal ? 3 : a.size;
  return rangeFits(ctx->resolvedPointers[index], maxElement, a.stride,
                   size * componentBytes(a.type));
}

// The largest of count indices.
int64_t largestIndex(int indexType, const void* indices, int32_t count) {
  int64_t m = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t v = indexType == kIndexBytes ? static_cast<const uint8_t*>(indices)[i]
                                               : static_cast<const uint16_t*>(indices)[i];
    if (v > m) m = v;
  }
  return m;
}

// Flags every vertex of a draw starts with: which deferred work it needs.
uint32_t drawFlags(const SglContext* ctx) {
  bool light = ctx->lightingEnabled != 0;
  bool fog = ctx->fogEnabled != 0;
  if ((ctx->rasterQualityHint & 0xFFFF) >= kQualityHintFast) {
    light = light && (ctx->rasterQualityHint & 0x10000) != 0;
    fog = fog && (ctx->rasterQualityHint & 0x20000) != 0;
  }
  return (light ? kSglVertexNeedsLighting : 0) | (fog ? kSglVertexNeedsFog : 0);
}

const int32_t* textureMatrix(const SglContext* ctx, int unit) {
  const SglMatrixStack& s = ctx->stacks[kSglModeTexture0 + unit];
  return s.matrices + 16 * s.depth;
}

// Row r of the product of a column-order matrix with (x, y, z, w).
int32_t matrixRow(const int32_t* m, int r, const int32_t* v) {
  int32_t s = 0;
  for (int c = 0; c < 4; ++c) s = sgl_wrapAdd(s, sgl_fixedMul(m[4 * c + r], v[c]));
  return s;
}

// Row r of the combined matrix applied to (x, y, z, 1) in its one-shared-product form; xy is
// (x × y) >> 16.
int32_t mvpRow(const int32_t* terms, int r, int32_t x, int32_t y, int32_t z, int32_t xy) {
  const int32_t p = sgl_fixedMul(sgl_wrapAdd(x, terms[4 + r]), sgl_wrapAdd(y, terms[r]));
  return sgl_wrapSub(sgl_wrapSub(sgl_wrapAdd(p, sgl_fixedMul(terms[8 + r], z)), terms[12 + r]), xy);
}

void mvpRowForm(const SglContext* ctx, const int32_t* pos, int32_t* clip) {
  const int32_t xy = sgl_fixedMul(pos[0], pos[1]);
  for (int r = 0; r < 4; ++r) clip[r] = mvpRow(ctx->mvpTerms, r, pos[0], pos[1], pos[2], xy);
}

// s, t (and r, q unless only the fast form is wanted) through the unit's texture matrix.
void transformTexCoord(const SglContext* ctx, int unit, int32_t* tex, bool fast) {
  const int32_t* t = textureMatrix(ctx, unit);
  const int32_t in[4] = {tex[0], tex[1], 0, kSglOne};
  const int32_t s = matrixRow(t, 0, in), tt = matrixRow(t, 1, in), q = matrixRow(t, 3, in);
  if (!fast) tex[2] = matrixRow(t, 2, in);
  tex[3] = q;
  if (fast && q == kSglOne) {
    tex[0] = s;
    tex[1] = tt;
    return;
  }
  const int64_t r = sgl_fixedRecip(q);
  tex[0] = static_cast<int32_t>((s * r) >> 16);
  tex[1] = static_cast<int32_t>((tt * r) >> 16);
}

// Matrix-palette skinning of pos and normal by the weighted palette matrices.
void skinVertex(const SglContext* ctx, SglVertex& v, int64_t e) {
  const SglArray& wa = ctx->arrays[kSglArrayWeight];
  const SglArray& ma = ctx->arrays[kSglArrayMatrixIndex];
  // Components past the end of the matrix-index element are not read.
  const int k = wa.size < ma.size ? wa.size : ma.size;
  if (k < 1) return;
  const uint8_t* we = element(ctx->resolvedPointers[kSglArrayWeight], e, wa.stride);
  const uint8_t* me = element(ctx->resolvedPointers[kSglArrayMatrixIndex], e, ma.stride);
  int32_t pos[4] = {0, 0, 0, 0};
  int32_t normal[3] = {0, 0, 0};
  for (int j = 0; j < k; ++j) {
    const uint32_t mi = static_cast<uint32_t>(readComponent(me, ma.type, j, 1));
    const int32_t w = readComponent(we, wa.type, j, 257);
    // The palette has 16 matrices: a larger index contributes nothing.
    if (mi >= static_cast<uint32_t>(kSglPaletteMatrices)) continue;
    const int32_t* m = ctx->paletteMatrices[mi];
    for (int r = 0; r < 4; ++r) pos[r] = sgl_wrapAdd(pos[r], sgl_fixedMul(matrixRow(m, r, v.pos), w));
    const int32_t* nm = ctx->paletteNormalMatrices[mi];
    for (int r = 0; r < 3; ++r) {
      int32_t s = 0;
      for (int c = 0; c < 3; ++c) {
        s = sgl_wrapAdd(s, static_cast<int32_t>((static_cast<int64_t>(nm[4 * c + r] >> 4) *
                                                 (v.normal[c] >> 4)) >> 8));
      }
      normal[r] = sgl_wrapAdd(normal[r], sgl_fixedMul(s, w));
    }
  }
  std::memcpy(v.pos, pos, sizeof(pos));
  std::memcpy(v.normal, normal, sizeof(normal));
}

// Copies of the vertices a mode carries into the next batch: the number of slots they take.
// index holds the element index of every slot and is carried along with the vertices.
int carryVertices(uint32_t mode, int n, uint32_t* index) {
  SglVertex* arena = sgl_globals.vertexArena;
  auto resolved = [arena](int s) -> const SglVertex& {
    return arena[s].alias != nullptr ? *arena[s].alias : arena[s];
  };
  // Two carried slots that stand for one vertex stay one record: slot 1 becomes an alias of slot
  // 0, so that a triangle spanning the batch boundary with a repeated index is still degenerate.
  switch (mode) {
    case GL_LINE_LOOP:
    case GL_TRIANGLE_FAN: {
      // Slot 0 stays: the loop's first vertex, the fan centre.
      const SglVertex& last = resolved(n - 1);
      if (&last == &arena[0]) {
        arena[1].alias = &arena[0];
      } else {
        const SglVertex copy = last;
        arena[1] = copy;
      }
      index[1] = index[n - 1];
      return 2;
    }
    case GL_LINE_STRIP: {
      const SglVertex last = resolved(n - 1);
      arena[0] = last;
      index[0] = index[n - 1];
      return 1;
    }
    case GL_TRIANGLE_STRIP: {
      const bool same = &resolved(n - 2) == &resolved(n - 1);
      const SglVertex a = resolved(n - 2), b = resolved(n - 1);
      arena[0] = a;
      if (same) {
        arena[1].alias = &arena[0];
      } else {
        arena[1] = b;
      }
      index[0] = index[n - 2];
      index[1] = index[n - 1];
      return 2;
    }
    default:
      return 0;
  }
}

// Writes the draw's vertices into the arena batch by batch, each through fetch(vertex, element),
// repeated indices of a batch becoming aliases of the slot that holds them, and classifies every
// batch.
template <typename Fetch>
void runBatches(uint32_t mode, int64_t first, int32_t count, int indexType, const void* indices,
                uint32_t flags, Fetch&& fetch) {
  SglVertex* arena = sgl_globals.vertexArena;
  uint16_t* cache = sgl_globals.indexCache;
  const auto* bytes = static_cast<const uint8_t*>(indices);
  const auto* shorts = static_cast<const uint16_t*>(indices);
  sgl_batch = SglBatchState{mode, 0, 0};
  int64_t next = 0;
  int carried = 0;
  uint32_t slotIndex[kSglBatchVertices] = {};
  int32_t remaining = count;
  for (;;) {
    int n;
    if (carried == 0) {
      n = remaining > kSglBatchVertices
              ? (mode == GL_TRIANGLES ? kSglTriangleBatchVertices : kSglBatchVertices)
              : remaining;
    } else {
      n = remaining < kSglBatchVertices - carried ? remaining : kSglBatchVertices - carried;
    }
    uint32_t lowest = kSglIndexCacheEntries, highest = 0;
    // The carried vertices are cached too, so that a repeat of one of them just after the batch
    // boundary becomes an alias of its slot as it would within a batch.
    for (int slot = 0; indices != nullptr && slot < carried; ++slot) {
      const uint32_t index = slotIndex[slot];
      if (arena[slot].alias != nullptr || index >= static_cast<uint32_t>(kSglIndexCacheEntries) ||
          cache[index] != 0) {
        continue;
      }
      cache[index] = static_cast<uint16_t>(slot + 1);
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
    for (int k = 0; k < n; ++k, ++next) {
      const int slot = carried + k;
      SglVertex& v = arena[slot];
      v.alias = nullptr;
      v.clipCode = 0;
      v.fog = 0;
      v.flags = flags;
      int64_t e = first + next;
      if (indices != nullptr) {
        const uint32_t index = indexType == kIndexBytes ? bytes[next] : shorts[next];
        slotIndex[slot] = index;
        if (index < static_cast<uint32_t>(kSglIndexCacheEntries)) {
          if (cache[index] != 0) {
            v.alias = &arena[cache[index] - 1];
            continue;
          }
          cache[index] = static_cast<uint16_t>(slot + 1);
          if (index < lowest) lowest = index;
          if (index > highest) highest = index;
        }
        e = index;
      }
      fetch(v, e);
    }
    if (lowest <= highest) std::memset(cache + lowest, 0, (highest - lowest + 1) * sizeof(uint16_t));
    remaining -= n;
    sgl_batch.holdsLast = remaining == 0 ? 1 : 0;
    sgl_classifyBatch(carried + n);
    if (remaining == 0) return;
    carried = carryVertices(mode, carried + n, slotIndex);
    if (mode == GL_LINE_LOOP) sgl_batch.continuesLoop = 1;
  }
}

}  // namespace

void sgl_resolveArrays() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || ctx->arraysResolved) return;
  for (int i : {kSglArrayVertex, kSglArrayNormal, kSglArrayColor, kSglArrayTexCoord0,
                kSglArrayTexCoord1}) {
    ctx->resolvedPointers[i] = sgl_resolveArrayPointer(&ctx->arrays[i]);
  }
  ctx->resolvedPointers[kSglArrayMatrixIndex] = nullptr;
  ctx->resolvedPointers[kSglArrayWeight] = nullptr;
  if (ctx->matrixPaletteEnabled) {
    ctx->resolvedPointers[kSglArrayMatrixIndex] =
        sgl_resolveArrayPointer(&ctx->arrays[kSglArrayMatrixIndex]);
    ctx->resolvedPointers[kSglArrayWeight] = sgl_resolveArrayPointer(&ctx->arrays[kSglArrayWeight]);
    if (ctx->resolvedPointers[kSglArrayMatrixIndex] == nullptr ||
        ctx->resolvedPointers[kSglArrayWeight] == nullptr) {
      sgl_setError(GL_INVALID_OPERATION);
      return;
    }
  }
  ctx->resolvedPointers[kSglArrayPointSize] = sgl_resolveArrayPointer(&ctx->arrays[kSglArrayPointSize]);
  ctx->arraysResolved = 1;
}

const void* sgl_resolveArrayPointer(const SglArray* array) {
  return array->enabled ? array->pointer : nullptr;
}

void sgl_classifyBatch(int n) {
  SglContext* ctx = sgl_currentContext();
  SglVertex* arena = sgl_globals.vertexArena;
  const int32_t size = ctx->arrays[kSglArrayVertex].size;
  const bool passThrough = ctx->mvpKind == kSglMatrixIdentity && size < 4;
  uint32_t codeAnd = 0xFFF, codeOr = 0;
  for (int slot = 0; slot < n; ++slot) {
    SglVertex& v = arena[slot];
    if (v.alias != nullptr) continue;
    if ((v.flags & kSglVertexClipValid) == 0) {
      if (passThrough) {
        std::memcpy(v.clip, v.pos, sizeof(v.clip));
      } else if (size == 4) {
        for (int r = 0; r < 4; ++r) v.clip[r] = matrixRow(ctx->mvpMatrix, r, v.pos);
      } else {
        mvpRowForm(ctx, v.pos, v.clip);
      }
      v.flags |= kSglVertexClipValid;
    }
    v.clipCode = sgl_clipCode(v.clip);
    codeAnd &= v.clipCode;
    codeOr |= v.clipCode;
  }
  // A batch wholly outside one frustum plane is dropped, unless user clip planes are on.
  if (ctx->clipPlaneBits == 0 && (codeAnd & kSglFrustumBits) != 0) return;
  sgl_globals.arenaFreeSlot = n;
  if (codeOr == 0) {
    sgl_assembleUnclipped(n);
  } else {
    sgl_assembleClipped(n);
  }
}

void sgl_drawArraysCore(uint32_t mode, int32_t first, int32_t count, int indexType,
                        const void* indices) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  sgl_updateMatrices();
  sgl_validateState();
  sgl_resolveArrays();
  if (sgl_globals.vertexArena == nullptr) return;
  if (mode > GL_TRIANGLE_FAN) {
    sgl_setInvalidEnum();
    return;
  }
  if (count < 0) {
    sgl_setInvalidValue();
    return;
  }
  // Without both palette arrays nothing is read.
  if (!ctx->arraysResolved) return;
  const void* positions = ctx->resolvedPointers[kSglArrayVertex];
  if (positions == nullptr || count == 0) return;
  if (indices == nullptr && first < 0) {
    sgl_setInvalidValue();
    return;
  }
  const int64_t maxElement =
      indices != nullptr ? largestIndex(indexType, indices, count) : int64_t{first} + count - 1;
  for (int i = kSglArrayVertex; i <= kSglArrayWeight; ++i) {
    if (!arrayFits(ctx, i, maxElement)) {
      sgl_setInvalidValue();
      return;
    }
  }

  const SglArray& va = ctx->arrays[kSglArrayVertex];
  const SglArray& na = ctx->arrays[kSglArrayNormal];
  const SglArray& ca = ctx->arrays[kSglArrayColor];
  const void* normals = ctx->resolvedPointers[kSglArrayNormal];
  const void* colors = ctx->resolvedPointers[kSglArrayColor];
  const int32_t byteNormalScale = ctx->normalizeEnabled ? 256 : 65536;
  const bool skin = ctx->matrixPaletteEnabled && ctx->arrays[kSglArrayWeight].size >= 1;
  auto fetch = [&](SglVertex& v, int64_t e) {
    const uint8_t* p = element(positions, e, va.stride);
    for (int i = 0; i < 4; ++i) {
      v.pos[i] = i < va.size ? readComponent(p, va.type, i, 65536) : (i == 3 ? kSglOne : 0);
    }
    if (normals != nullptr) {
      const uint8_t* q = element(normals, e, na.stride);
      for (int i = 0; i < 3; ++i) {
        v.normal[i] = readComponent(q, na.type, i, na.type == GL_BYTE ? byteNormalScale : 65536);
      }
    } else {
      std::memcpy(v.normal, ctx->currentNormal, sizeof(v.normal));
    }
    if (colors != nullptr) {
      const uint8_t* q = element(colors, e, ca.stride);
      for (int i = 0; i < 4; ++i) v.color[i] = readComponent(q, ca.type, i, 257);
    } else {
      std::memcpy(v.color, ctx->currentColor, sizeof(v.color));
    }
    std::memcpy(v.backColor, v.color, sizeof(v.color));
    if (skin) skinVertex(ctx, v, e);
    for (int u = 0; u < 2; ++u) {
      const SglArray& ta = ctx->arrays[kSglArrayTexCoord0 + u];
      const void* coords = ctx->resolvedPointers[kSglArrayTexCoord0 + u];
      if (coords != nullptr) {
        const uint8_t* q = element(coords, e, ta.stride);
        v.tex[u][0] = readComponent(q, ta.type, 0, 65536);
        v.tex[u][1] = readComponent(q, ta.type, 1, 65536);
        v.tex[u][2] = 0;
        v.tex[u][3] = kSglOne;
      } else {
        std::memcpy(v.tex[u], ctx->currentTexCoord[u], sizeof(v.tex[u]));
      }
      if (ctx->textureMatrixNonIdentity[u]) transformTexCoord(ctx, u, v.tex[u], false);
    }
    if (mode == GL_POINTS) v.pointSize = ctx->pointSize;
  };
  runBatches(mode, indices != nullptr ? 0 : first, count, indexType, indices, drawFlags(ctx), fetch);
}

namespace {

// Whether the fast indexed core can read the bound arrays: it reads fixed layouts (positions and
// normals as three packed GL_FIXED values, colours as four packed bytes, unit 0's coordinates as
// two GL_FIXED values at their stride) and knows neither unit 1 nor the matrix palette. Any other
// layout is drawn by the general core, which reads every type and size.
bool fastCoreReads(SglContext* ctx) {
  sgl_resolveArrays();
  if (!ctx->arraysResolved || ctx->texture2DEnabled[1] != 0 || ctx->matrixPaletteEnabled) return false;
  const SglArray& va = ctx->arrays[kSglArrayVertex];
  if (ctx->resolvedPointers[kSglArrayVertex] != nullptr &&
      (va.type != GL_FIXED || va.size != 3 || va.stride != 12))
    return false;
  const SglArray& na = ctx->arrays[kSglArrayNormal];
  if (ctx->lightingEnabled != 0 && ctx->resolvedPointers[kSglArrayNormal] != nullptr &&
      (na.type != GL_FIXED || na.stride != 12))
    return false;
  const SglArray& ca = ctx->arrays[kSglArrayColor];
  if (ctx->resolvedPointers[kSglArrayColor] != nullptr &&
      (ca.type != GL_UNSIGNED_BYTE || ca.size != 4 || ca.stride != 4))
    return false;
  const SglArray& ta = ctx->arrays[kSglArrayTexCoord0];
  if (ctx->texture2DEnabled[0] != 0 && ctx->resolvedPointers[kSglArrayTexCoord0] != nullptr &&
      (ta.type != GL_FIXED || ta.size > 3 || ta.stride < 8))
    return false;
  return true;
}

}  // namespace

void sgl_drawElementsCore(uint32_t mode, int32_t count, int indexType, const void* indices) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (!ctx->matricesValid) sgl_updateMatrices();
  if (!ctx->rasterStateValid) sgl_validateState();
  sgl_resolveArrays();
  const void* positions = ctx->resolvedPointers[kSglArrayVertex];
  if (sgl_globals.vertexArena == nullptr || positions == nullptr || count < 1) return;
  // No carry rule exists for other modes: nothing is drawn.
  if (mode > GL_TRIANGLE_FAN || !ctx->arraysResolved) return;
  const bool lighting = ctx->lightingEnabled != 0;
  const bool textured = ctx->texture2DEnabled[0] != 0;
  const void* normals = lighting ? ctx->resolvedPointers[kSglArrayNormal] : nullptr;
  const void* colors = ctx->resolvedPointers[kSglArrayColor];
  const void* coords = textured ? ctx->resolvedPointers[kSglArrayTexCoord0] : nullptr;
  const int32_t coordStride = ctx->arrays[kSglArrayTexCoord0].stride;
  const int64_t maxElement = largestIndex(indexType, indices, count);
  if (!rangeFits(positions, maxElement, 12, 12) || !rangeFits(normals, maxElement, 12, 12) ||
      !rangeFits(colors, maxElement, 4, 4) || !rangeFits(coords, maxElement, coordStride, 8)) {
    sgl_setInvalidValue();
    return;
  }
  const bool keepPos = lighting || ctx->fogEnabled;
  const bool identity = ctx->mvpKind == kSglMatrixIdentity;
  const bool texMatrix = ctx->textureMatrixNonIdentity[0] != 0;
  auto fetch = [&](SglVertex& v, int64_t e) {
    const uint8_t* p = element(positions, e, 12);
    const int32_t pos[4] = {readInt32(p), readInt32(p + 4), readInt32(p + 8), kSglOne};
    if (keepPos) std::memcpy(v.pos, pos, sizeof(pos));
    if (identity) {
      std::memcpy(v.clip, pos, sizeof(pos));
    } else {
      mvpRowForm(ctx, pos, v.clip);
    }
    if (lighting) {
      if (normals != nullptr) {
        const uint8_t* q = element(normals, e, 12);
        for (int i = 0; i < 3; ++i) v.normal[i] = readInt32(q + 4 * i);
      } else {
        std::memcpy(v.normal, ctx->currentNormal, sizeof(v.normal));
      }
    }
    if (colors != nullptr) {
      const uint8_t* q = element(colors, e, 4);
      for (int i = 0; i < 4; ++i) v.color[i] = q[i] * 257;
    } else {
      std::memcpy(v.color, ctx->currentColor, sizeof(v.color));
    }
    std::memcpy(v.backColor, v.color, sizeof(v.color));
    if (textured) {
      if (coords != nullptr) {
        const uint8_t* q = element(coords, e, coordStride);
        v.tex[0][0] = readInt32(q);
        v.tex[0][1] = readInt32(q + 4);
        v.tex[0][2] = 0;
        v.tex[0][3] = kSglOne;
      } else {
        std::memcpy(v.tex[0], ctx->currentTexCoord[0], sizeof(v.tex[0]));
      }
      if (texMatrix) transformTexCoord(ctx, 0, v.tex[0], true);
    }
    if (mode == GL_POINTS) v.pointSize = ctx->pointSize;
  };
  runBatches(mode, 0, count, indexType, indices, drawFlags(ctx) | kSglVertexClipValid, fetch);
}

extern "C" {

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  setPointer(kSglArrayVertex, size, 2, 4, type, kCoordinateTypes, stride, pointer);
}

void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
  setPointer(kSglArrayNormal, 3, 3, 3, type, kCoordinateTypes, stride, pointer);
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  setPointer(kSglArrayColor, size, 4, 4, type, kColorTypes, stride, pointer);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  setPointer(kSglArrayTexCoord0 + static_cast<int>(ctx->clientActiveTexture & 1), size, 2, 4, type,
             kCoordinateTypes, stride, pointer);
}

void glMatrixIndexPointerOES(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  setPointer(kSglArrayMatrixIndex, size, 1, 4, type, kMatrixIndexTypes, stride, pointer);
}

void glWeightPointerOES(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  setPointer(kSglArrayWeight, size, 1, 4, type, kWeightTypes, stride, pointer);
}

void glColor4x(GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  sgl_setVec4(ctx->currentColor, red, green, blue, alpha);
  ctx->colorDirty = 0;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (sgl_currentContext() == nullptr) return;
  sgl_drawArraysCore(mode, first, count, 0, nullptr);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) {
    sgl_setInvalidEnum();
    return;
  }
  // No element buffer can be bound: a null index pointer has nothing to read.
  if (indices == nullptr && count > 0) {
    sgl_setInvalidValue();
    return;
  }
  const int indexType = type == GL_UNSIGNED_BYTE ? kIndexBytes : kIndexShorts;
  if ((ctx->rasterQualityHint & 0xFFFF) >= kQualityHintFast && fastCoreReads(ctx)) {
    sgl_drawElementsCore(mode, count, indexType, indices);
  } else {
    sgl_drawArraysCore(mode, 0, count, indexType, indices);
  }
}

}  // extern "C"
