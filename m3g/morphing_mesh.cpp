// MorphingMesh: targets and weights, their animation, the preparation and 16.16 blend of the
// morphed buffer, picking on it, and the natives of Java MorphingMesh.
#include "m3g/morphing_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/values.h"
#include "m3g/vertex_array.h"

namespace vorn::m3g {

// ---- MorphedVertexBuffer --------------------------------------------------------------------------

namespace {

// The five array slots of a buffer: positions, normals, colours, texture units 0 and 1.
constexpr int kSlots = 5;
VertexArray* slotArray(const VertexBuffer& b, int slot) {
  switch (slot) {
    case 0:
      return b.positions;
    case 1:
      return b.normals;
    case 2:
      return b.colors;
    default:
      return b.texCoords[slot - 3];
  }
}

// Copies a source cache into a destination cache of the same size (reallocated when the size
// differs, so a base that grew never writes past the morphed cache).
bool copyCache(const int32_t* source, int32_t words, FixedCache* into) {
  if (!into->reserve(words)) return false;
  std::memcpy(into->values, source, static_cast<size_t>(words) * sizeof(int32_t));
  return true;
}

// base x Wb + the sum of target_k x W_k in 16.16 (64-bit products, 32-bit sum), last target first.
int32_t blendValue(int32_t base, int32_t wb, const int32_t* const* targets, const int32_t* w, int32_t count, int32_t j) {
  int32_t v = m3g_fixedMul(base, wb);
  for (int32_t k = count - 1; k >= 0; --k) v = m3g_wrapAdd(v, m3g_fixedMul(targets[k][j], w[k]));
  return v;
}

int32_t clampByte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

// A 16.16 colour channel in 0..255, to the nearest integer.
int32_t channelByte(int32_t c) { return static_cast<int32_t>(m3g_packColor(&c, 1) >> 24); }

}  // namespace

void MorphedVertexBuffer::getPosition(int32_t i, int32_t* out) {
  if (positionCache.values == nullptr || i >= positionCache.capacity / 3) {
    std::fill_n(out, 3, 0);
    return;
  }
  std::copy_n(positionCache.values + 3 * i, 3, out);
}

const int32_t* MorphedVertexBuffer::getPositionArray(float factor) { return scaledPositions(factor); }
const int32_t* MorphedVertexBuffer::getNormalArray() { return normalCache.values; }
const int32_t* MorphedVertexBuffer::getTexCoordArray(int32_t unit) { return texCoordCache[unit].values; }
int32_t MorphedVertexBuffer::getTexCoordComponentCount(int32_t unit) const {
  return base == nullptr ? 0 : base->getTexCoordComponentCount(unit);
}

const uint8_t* MorphedVertexBuffer::getColorArray(int32_t alphaFactor) {
  auto* rgba = reinterpret_cast<uint8_t*>(colorCache.values);
  if (rgba == nullptr || alphaFactor == colorCacheAlpha) return rgba;
  if (base != nullptr && base->colors != nullptr && base->colors->vertexCount() == colorCache.capacity) {
    scaleAlpha(*base->colors, rgba, alphaFactor);
    colorCacheAlpha = alphaFactor;
  }
  return rgba;
}

bool MorphedVertexBuffer::prepare(VertexBuffer* const* targets, int32_t count) {
  const VertexBuffer& t0 = *targets[0];
  for (int slot = 0; slot < kSlots; ++slot) {
    const VertexArray* a0 = slotArray(t0, slot);
    for (int32_t k = 1; k < count; ++k) {
      const VertexArray* ak = slotArray(*targets[k], slot);
      if ((ak == nullptr) != (a0 == nullptr) || (a0 != nullptr && !a0->isCompatible(ak))) {
        m3g_setPendingException(JavaException::IllegalState);
        return false;
      }
    }
    if (a0 != nullptr && !a0->isCompatible(slotArray(*base, slot))) {
      m3g_setPendingException(JavaException::IllegalState);
      return false;
    }
  }
  // The targets' caches, converted with the base's scales and biases: each cache remembers the key
  // it was built with, so a target also drawn on its own is converted again for itself.
  for (int32_t k = count - 1; k >= 0; --k) {
    VertexBuffer& t = *targets[k];
    bool ok = true;
    if (t.positions != nullptr && !t.positionCache.matches(t.positions, base->positionScale, base->positionBias))
      ok = VertexBuffer::convertPositions(*t.positions, base->positionScale, base->positionBias, &t.positionCache,
                                          t.boundsMin, t.boundsMax);
    if (ok && t.normals != nullptr) ok = t.getNormalArray() != nullptr;
    if (ok && t.colors != nullptr) ok = t.getColorArray(0x10000) != nullptr;
    for (int u = kTextureUnits - 1; ok && u >= 0; --u) {
      if (t.texCoords[u] != nullptr && !t.texCoordCache[u].matches(t.texCoords[u], base->texCoordScale[u], base->texCoordBias[u]))
        ok = VertexBuffer::convertTexCoords(*t.texCoords[u], base->texCoordScale[u], base->texCoordBias[u],
                                            &t.texCoordCache[u]);
    }
    if (!ok) return false;
  }
  // The morphed caches start as copies of the base's.
  const int32_t n = base->getVertexCount();
  vertexCount = n;
  positions = base->positions;
  normals = base->normals;
  colors = base->colors;
  arrayMask = base->arrayMask;
  std::copy_n(base->boundsMin, 3, boundsMin);
  std::copy_n(base->boundsMax, 3, boundsMax);
  if (base->positions != nullptr) {
    const int32_t* p = base->getPositionArray(1.0f);
    if (p == nullptr || !copyCache(p, 3 * n, &positionCache)) return false;
    std::copy_n(base->boundsMin, 3, boundsMin);
    std::copy_n(base->boundsMax, 3, boundsMax);
  } else {
    positionCache.release();
  }
  if (base->normals != nullptr) {
    const int32_t* p = base->getNormalArray();
    if (p == nullptr || !copyCache(p, 3 * n, &normalCache)) return false;
  } else {
    normalCache.release();
  }
  if (base->colors != nullptr) {
    const uint8_t* p = base->getColorArray(0x10000);
    if (p == nullptr || !copyCache(reinterpret_cast<const int32_t*>(p), n, &colorCache)) return false;
    colorCacheAlpha = 0x10000;
  } else {
    colorCache.release();
  }
  for (int u = kTextureUnits - 1; u >= 0; --u) {
    texCoords[u] = base->texCoords[u];
    if (base->texCoords[u] != nullptr) {
      const int32_t* p = base->getTexCoordArray(u);
      if (p == nullptr || !copyCache(p, base->texCoords[u]->componentCount() * n, &texCoordCache[u])) return false;
    } else {
      texCoordCache[u].release();
    }
  }
  return true;
}

bool MorphedVertexBuffer::update(VertexBuffer* const* targets, const float* weights, int32_t count, float baseWeight) {
  if (base == nullptr || count < 1 || !prepare(targets, count)) return false;
  // One working weight and cache pointer per target, however many targets there are.
  auto* w = static_cast<int32_t*>(m3g_alloc(static_cast<size_t>(count) * sizeof(int32_t)));
  auto** src = static_cast<const int32_t**>(m3g_alloc(static_cast<size_t>(count) * sizeof(int32_t*)));
  if (w == nullptr || src == nullptr) {
    m3g_free(w);
    m3g_free(src);
    return false;
  }
  for (int32_t k = 0; k < count; ++k) w[k] = m3g_floatToFixed(weights[k]);
  const int32_t wb = m3g_floatToFixed(baseWeight);
  const VertexBuffer& t0 = *targets[0];
  const int32_t n = vertexCount;

  if (t0.positions != nullptr) {
    for (int32_t k = 0; k < count; ++k) src[k] = targets[k]->positionCache.values;
    std::fill_n(boundsMin, 3, kBoundsEmptyMin);
    std::fill_n(boundsMax, 3, kBoundsEmptyMax);
    int32_t* p = positionCache.values;
    for (int32_t j = 3 * n - 1; j >= 0; --j) {
      p[j] = blendValue(p[j], wb, src, w, count, j);
      boundsMin[j % 3] = std::min(boundsMin[j % 3], p[j]);
      boundsMax[j % 3] = std::max(boundsMax[j % 3], p[j]);
    }
  }
  if (t0.normals != nullptr) {
    for (int32_t k = 0; k < count; ++k) src[k] = targets[k]->normalCache.values;
    int32_t* p = normalCache.values;
    for (int32_t j = 3 * n - 1; j >= 0; --j) p[j] = blendValue(p[j], wb, src, w, count, j);
    for (int32_t i = 0; i < n; ++i) {
      int32_t* v = p + 3 * i;
      int64_t sum = 0;
      for (int c = 0; c < 3; ++c) sum += (static_cast<int64_t>(v[c]) * v[c]) >> 16;
      const double s = std::sqrt(static_cast<double>(sum) / 65536.0);
      // A blend that cancels the normal out leaves it 0 instead of dividing by its length.
      const int32_t f = s > 0.0 ? m3g_doubleToInt(65536.0 / s) : 0;
      for (int c = 0; c < 3; ++c) v[c] = static_cast<int32_t>((static_cast<int64_t>(v[c]) * f) >> 16);
    }
  }
  if (t0.colors != nullptr) {
    auto* p = reinterpret_cast<uint8_t*>(colorCache.values);
    for (int32_t j = 4 * n - 1; j >= 0; --j) {
      int64_t v = m3g_doubleToInt(p[j] * static_cast<double>(baseWeight) * 65536.0);
      for (int32_t k = count - 1; k >= 0; --k)
        v += static_cast<int64_t>(w[k]) * reinterpret_cast<const uint8_t*>(targets[k]->colorCache.values)[j];
      p[j] = static_cast<uint8_t>(clampByte((v + 32768) >> 16));
    }
    colorCacheAlpha = 0x10000;
  } else {
    for (int c = 0; c < 4; ++c) {
      int64_t v = static_cast<int64_t>(channelByte(base->defaultColor[c])) * wb;
      for (int32_t k = count - 1; k >= 0; --k)
        v += static_cast<int64_t>(channelByte(targets[k]->defaultColor[c])) * w[k];
      defaultColor[c] = clampByte((v + 32768) >> 16) * 257;
    }
  }
  for (int u = kTextureUnits - 1; u >= 0; --u) {
    if (t0.texCoords[u] == nullptr) continue;
    for (int32_t k = 0; k < count; ++k) src[k] = targets[k]->texCoordCache[u].values;
    int32_t* p = texCoordCache[u].values;
    for (int32_t j = t0.texCoords[u]->componentCount() * n - 1; j >= 0; --j) p[j] = blendValue(p[j], wb, src, w, count, j);
  }
  m3g_free(w);
  m3g_free(src);
  return true;
}

// ---- MorphingMesh ---------------------------------------------------------------------------------

MorphingMesh::MorphingMesh(const MorphingMesh& source) : Mesh(source), baseWeight(source.baseWeight) {
  morphed.owner = this;
  morphed.base = source.morphed.base;
  if (allocateTargets(source.targetCount)) {
    std::copy_n(source.targets, targetCount, targets);
    std::copy_n(source.weights, targetCount, weights);
  }
}

MorphingMesh::~MorphingMesh() { m3g_free(targets); }

bool MorphingMesh::allocateTargets(int32_t count) {
  void* block = m3g_alloc(static_cast<size_t>(count) * (sizeof(VertexBuffer*) + sizeof(float)));
  if (block == nullptr) return false;
  m3g_free(targets);
  targets = static_cast<VertexBuffer**>(block);
  weights = reinterpret_cast<float*>(targets + count);
  targetCount = count;
  return true;
}

bool MorphingMesh::checkTargets(ObjectSpan<VertexBuffer> t) {
  JavaException e;
  if (!t.present || std::find(t.items, t.items + t.count, nullptr) != t.items + t.count) {
    e = JavaException::NullPointer;
  } else if (t.count == 0) {
    e = JavaException::IllegalArgument;
  } else {
    return true;
  }
  m3g_setPendingException(e);
  return false;
}

bool MorphingMesh::initializeTargets(VertexBuffer* base, ObjectSpan<VertexBuffer> t) {
  if (!allocateTargets(t.count)) return false;
  std::copy_n(t.items, t.count, targets);
  std::fill_n(weights, t.count, 0.0f);
  baseWeight = 1.0f;
  morphed.owner = this;
  morphed.base = base;
  return true;
}

MorphingMesh* MorphingMesh::create(VertexBuffer* base, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap,
                                   ObjectSpan<VertexBuffer> t) {
  if (!checkParts(base, ib, ap) || !checkTargets(t)) return nullptr;
  auto* mesh = m3g_new<MorphingMesh>();
  if (mesh == nullptr) return nullptr;
  if (!mesh->initialize(base, ib, ap) || !mesh->initializeTargets(base, t)) {
    m3g_delete(mesh);
    return nullptr;
  }
  return mesh;
}

MorphingMesh* MorphingMesh::duplicate(const MorphingMesh* source) {
  if (source == nullptr) return m3g_new<MorphingMesh>();
  auto* mesh = m3g_new<MorphingMesh>(*source);
  if (mesh != nullptr && m3g_getPendingException() != nullptr) {
    m3g_delete(mesh);
    return nullptr;
  }
  return mesh;
}

void MorphingMesh::setWeights(const PinnedArray<float>* a) {
  if (!requireElements(a, targetCount)) return;
  baseWeight = 1.0f;
  for (int32_t k = targetCount - 1; k >= 0; --k) {
    weights[k] = (*a)[k];
    baseWeight -= (*a)[k];
  }
}

void MorphingMesh::getWeights(PinnedArray<float>* out) const {
  if (!requireElements(out, targetCount)) return;
  std::copy_n(weights, targetCount, out->data());
}

int32_t MorphingMesh::applyAnimation(int32_t worldTime, uint8_t* ok) {
  int32_t v = Mesh::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  for (int32_t k = targetCount - 1; k >= 0; --k) {
    if (m3g_getPendingException() != nullptr) break;
    const int32_t w = targets[k]->applyAnimation(worldTime, ok);
    if (*ok == 0) return kValidForever;
    v = std::min(v, w);
  }
  return v;
}

int32_t MorphingMesh::acceptsTrack(const AnimationTrack& track) const {
  return track.getTargetProperty() == MORPH_WEIGHTS || Mesh::acceptsTrack(track);
}

void MorphingMesh::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  if (property != MORPH_WEIGHTS) return Mesh::updateProperty(property, values, count, ok);
  baseWeight = 1.0f;
  for (int32_t k = targetCount - 1; k >= 0; --k) {
    weights[k] = k < count ? values[k] : 0.0f;
    baseWeight -= weights[k];
  }
}

int32_t MorphingMesh::pick(PickRecord* work, const Transform* pickTransform) {
  // Whatever the blend reported, the test runs on what the morphed buffer holds.
  updateMorph();
  return pickBuffer(work, pickTransform, &morphed);
}

}  // namespace vorn::m3g

// ---- Natives of MorphingMesh ----------------------------------------------------------------------

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<MorphingMesh>;
using IndexBuffers = glue::ObjectList<TriangleStripArray>;
using Appearances = glue::ObjectList<Appearance>;
using Targets = glue::ObjectList<VertexBuffer>;
}  // namespace

extern "C" {

int32_t m3g_MorphingMesh_create() {
  return glue::staticNative<&MorphingMesh::create, glue::Object<VertexBuffer>, IndexBuffers, Appearances, Targets>();
}
void m3g_MorphingMesh_initialize() {
  glue::instanceNative<[](MorphingMesh* m, VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib,
                          ObjectSpan<Appearance> ap, ObjectSpan<VertexBuffer> t) {
    if (Mesh::checkParts(vb, ib, ap) && MorphingMesh::checkTargets(t) && m->initialize(vb, ib, ap))
      m->initializeTargets(vb, t);
  }, Self, glue::Object<VertexBuffer>, IndexBuffers, Appearances, Targets>();
}
int32_t m3g_MorphingMesh_duplicate() {
  return glue::staticNative<&MorphingMesh::duplicate, glue::HandleWord<MorphingMesh>>();
}
void m3g_MorphingMesh_setWeights() { glue::instanceNative<&MorphingMesh::setWeights, Self, glue::In<float>>(); }
void m3g_MorphingMesh_getWeights() { glue::instanceNative<&MorphingMesh::getWeights, Self, glue::Out<float>>(); }
int32_t m3g_MorphingMesh_getMorphTargetCount() {
  return glue::instanceNative<&MorphingMesh::getMorphTargetCount, Self>();
}
void m3g_MorphingMesh_finalize() { glue::instanceNative<&Mesh::finalize, glue::Finalizing<Mesh>>(); }

}  // extern "C"

