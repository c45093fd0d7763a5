// VertexBuffer: the array setters with the vertex-count rule, the default colour and its animation,
// the 16.16 conversions with their caches, and the natives of Java VertexBuffer.
#include "m3g/vertex_buffer.h"

#include <algorithm>
#include <cmath>

#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/values.h"
#include "m3g/vertex_array.h"

namespace vorn::m3g {

// ---- FixedCache -----------------------------------------------------------------------------------

bool FixedCache::reserve(int32_t words) {
  // Only an exact size match keeps the block and its contents. Any other request frees first, so a
  // failed allocation leaves the cache empty with its key reset.
  if (values != nullptr && capacity == words) return true;
  release();
  values = static_cast<int32_t*>(m3g_alloc(static_cast<size_t>(words) * sizeof(int32_t)));
  if (values == nullptr) return false;
  capacity = words;
  return true;
}

void FixedCache::release() {
  m3g_free(values);
  values = nullptr;
  capacity = 0;
  // Generation 0 never equals an array's generation, because touch skips 0, so a released cache
  // cannot match.
  generation = 0;
  vertexCount = 0;
}

bool FixedCache::matches(const VertexArray* source, float s, const float* b) const {
  // Scale and bias are compared with float equality, so a NaN scale never matches and reconverts
  // on every call. A null b leaves the bias out of the key, as for normals and colours.
  return values != nullptr && generation == source->generation && vertexCount == source->vertexCount() &&
         scale == s && (b == nullptr || (bias[0] == b[0] && bias[1] == b[1] && bias[2] == b[2]));
}

void FixedCache::stamp(const VertexArray* source, float s, const float* b) {
  generation = source->generation;
  vertexCount = source->vertexCount();
  scale = s;
  // A null bias is recorded as zeros.
  for (int i = 0; i < 3; ++i) bias[i] = b == nullptr ? 0.0f : b[i];
}

// ---- VertexBuffer ---------------------------------------------------------------------------------

VertexBuffer::VertexBuffer(const VertexBuffer& source)
    : Object3D(source),
      positions(source.positions),
      positionScale(source.positionScale),
      normals(source.normals),
      colors(source.colors),
      arrayMask(source.arrayMask),
      vertexCount(source.vertexCount),
      arrayCount(source.arrayCount) {
  // The caches are not copied: they stay default-constructed, so the duplicate converts on its
  // first use.
  std::copy_n(source.positionBias, 3, positionBias);
  for (int u = 0; u < kTextureUnits; ++u) {
    texCoords[u] = source.texCoords[u];
    texCoordScale[u] = source.texCoordScale[u];
    std::copy_n(source.texCoordBias[u], 3, texCoordBias[u]);
  }
  std::copy_n(source.defaultColor, 4, defaultColor);
  std::copy_n(source.boundsMin, 3, boundsMin);
  std::copy_n(source.boundsMax, 3, boundsMax);
}

VertexBuffer::~VertexBuffer() {
  // Only the buffer's own cache blocks are freed, never the arrays.
  colorCache.release();
  positionCache.release();
  scaledPositionCache.release();
  normalCache.release();
  for (FixedCache& c : texCoordCache) c.release();
}

int32_t VertexBuffer::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  // AnimationProperty's COLOR, not the array bit of the same name.
  return p == AnimationProperty::ALPHA || p == AnimationProperty::COLOR;
}

void VertexBuffer::updateProperty(int32_t property, const float* values, int32_t, uint8_t* ok) {
  // Each animated channel is clamped to [0, 1] before scaling: 0.5 gives 32768, 1.7 gives 65536
  // and NaN gives 0. COLOR leaves alpha alone.
  auto channel = [](float v) { return m3g_floatToInt(m3g_clampf(v, 0.0f, 1.0f) * 65536.0f); };
  if (property == AnimationProperty::ALPHA) {
    defaultColor[3] = channel(values[0]);
  } else if (property == AnimationProperty::COLOR) {
    for (int i = 0; i < 3; ++i) defaultColor[i] = channel(values[i]);
  } else {
    *ok = 0;
  }
}

bool VertexBuffer::acceptArray(const VertexArray* old, const VertexArray* fresh, int32_t bit) {
  // change is +1 when the slot gets filled, -1 when it is emptied, and 0 when an array is replaced
  // or the slot stays empty.
  const int32_t change = (old == nullptr) == (fresh == nullptr) ? 0 : (fresh != nullptr ? 1 : -1);
  if (fresh != nullptr) {
    // The count must match whenever another array stays set. For example, with positions of 10
    // vertices, setting normals of 12 gives arrayCount 1 and change 1, hence IllegalArgument.
    // Replacing the sole positions array with 12 vertices gives change 0, so the buffer adopts 12.
    if (arrayCount >= 2 || (arrayCount == 1 && change == 1)) {
      if (fresh->vertexCount() != vertexCount) {
        m3g_setPendingException(JavaException::IllegalArgument);
        return false;
      }
    } else {
      vertexCount = fresh->vertexCount();
    }
    arrayMask |= bit;
  } else {
    arrayMask &= ~bit;
  }
  arrayCount += change;
  // Removing the last array frees the vertex count for the next first array.
  if (arrayCount == 0) vertexCount = 0;
  return true;
}

void VertexBuffer::setPositions(VertexArray* array, float scale, const PinnedArray<float>* bias) {
  // These checks come before acceptArray, so an invalid array changes nothing. Only the first 3
  // bias floats are used.
  if (array != nullptr && (array->componentCount() != 3 || (bias != nullptr && bias->count() < 3)))
    return m3g_setPendingException(JavaException::IllegalArgument);
  if (!acceptArray(positions, array, POSITION)) return;
  positions = array;
  // The scale is stored even when the array is null, while the bias is zeroed.
  positionScale = scale;
  for (int i = 0; i < 3; ++i) positionBias[i] = array != nullptr && bias != nullptr ? (*bias)[i] : 0.0f;
  // The release is needed even though the key holds scale and bias: every array's generation
  // starts at 1, so a different array with the same count could otherwise match the old cache.
  positionCache.release();
}

void VertexBuffer::setNormals(VertexArray* array) {
  if (array != nullptr && array->componentCount() != 3) return m3g_setPendingException(JavaException::IllegalArgument);
  if (!acceptArray(normals, array, NORMAL)) return;
  normals = array;
  normalCache.release();
}

void VertexBuffer::setColors(VertexArray* array) {
  // Colours must be signed bytes with 3 or 4 components.
  if (array != nullptr && (array->componentType() != 1 || array->componentCount() < 3))
    return m3g_setPendingException(JavaException::IllegalArgument);
  if (!acceptArray(colors, array, COLOR)) return;
  colors = array;
  colorCache.release();
}

void VertexBuffer::setTexCoords(int32_t unit, VertexArray* array, float scale, const PinnedArray<float>* bias) {
  if (unit < 0 || unit >= kTextureUnits) return m3g_setPendingException(JavaException::IndexOutOfBounds);
  // Texture coordinates may have at most 3 components, and a given bias must cover each component.
  if (array != nullptr &&
      (array->componentCount() > 3 || (bias != nullptr && bias->count() < array->componentCount())))
    return m3g_setPendingException(JavaException::IllegalArgument);
  // TEXCOORD0 << unit gives bit 8 for unit 0 and bit 16 for unit 1.
  if (!acceptArray(texCoords[unit], array, TEXCOORD0 << unit)) return;
  texCoords[unit] = array;
  texCoordScale[unit] = scale;
  // Bias entries past 3 are ignored. With 2 components and a bias of 2, the third bias entry stays
  // 0.
  const int32_t given = array != nullptr && bias != nullptr ? std::min(bias->count(), 3) : 0;
  for (int i = 0; i < 3; ++i) texCoordBias[unit][i] = i < given ? (*bias)[i] : 0.0f;
  texCoordCache[unit].release();
}

VertexArray* VertexBuffer::getPositions(PinnedArray<float>* out) const {
  // An output shorter than 4 floats is skipped silently, unlike getTexCoords, which throws.
  if (out != nullptr && out->count() >= 4) {
    (*out)[0] = positionScale;
    std::copy_n(positionBias, 3, out->data() + 1);
  }
  return positions;
}

VertexArray* VertexBuffer::getTexCoords(int32_t unit, PinnedArray<float>* out) const {
  if (unit < 0 || unit >= kTextureUnits) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return nullptr;
  }
  VertexArray* a = texCoords[unit];
  if (a != nullptr && out != nullptr) {
    // The output needs the scale plus one bias per component: 2 components need 3 floats.
    if (out->count() < a->componentCount() + 1) {
      m3g_setPendingException(JavaException::IllegalArgument);
      return nullptr;
    }
    (*out)[0] = texCoordScale[unit];
    std::copy_n(texCoordBias[unit], a->componentCount(), out->data() + 1);
  }
  return a;
}

void VertexBuffer::setDefaultColor(int32_t argb) {
  const auto c = static_cast<uint32_t>(argb);
  // Multiplying by 257 maps a byte 0..255 onto 0..0xFFFF. m3g_packColor rounds the result back,
  // for example 128 to 32896 and back to 128, and 255 to 0xFFFF and back to 255.
  defaultColor[0] = static_cast<int32_t>((c >> 16 & 0xFF) * 257);
  defaultColor[1] = static_cast<int32_t>((c >> 8 & 0xFF) * 257);
  defaultColor[2] = static_cast<int32_t>((c & 0xFF) * 257);
  defaultColor[3] = static_cast<int32_t>((c >> 24) * 257);
}

int32_t VertexBuffer::getDefaultColor() const { return static_cast<int32_t>(m3g_packColor(defaultColor, 4)); }

int32_t VertexBuffer::getRawNormal(int32_t i, int32_t* out) const {
  if (normals == nullptr) return 0;
  // The components are not normalised, unlike convertNormals. -32768 x 65536 and 32767 x 65536
  // both still fit in 32 bits.
  for (int c = 0; c < 3; ++c) out[c] = normals->component(i, c) * 65536;
  return 1;
}

void VertexBuffer::getPosition(int32_t i, int32_t* out) {
  for (int c = 0; c < 3; ++c) {
    // Without positions every vertex is the origin. For example, component 3 with scale 0.5 and
    // bias 1 gives 2.5, which becomes 163840.
    out[c] = positions == nullptr
                 ? 0
                 : m3g_floatToInt((static_cast<float>(positions->component(i, c)) * positionScale + positionBias[c]) *
                                  65536.0f);
  }
}

int32_t VertexBuffer::getTexCoord(int32_t i, int32_t unit, int32_t* out) const {
  const VertexArray* a = texCoords[unit];
  if (a == nullptr) return 0;
  // Only s and t are computed even for 3-component arrays. unit is not range-checked here.
  for (int c = 0; c < 2; ++c) {
    out[c] = m3g_floatToInt(
        (static_cast<float>(a->component(i, c)) * texCoordScale[unit] + texCoordBias[unit][c]) * 65536.0f);
  }
  out[2] = 0;
  return 1;
}

// ---- Conversions ----------------------------------------------------------------------------------

bool VertexBuffer::convertPositions(const VertexArray& a, float scale, const float* bias, FixedCache* cache,
                                    int32_t* lo, int32_t* hi) {
  const int32_t n = a.vertexCount();
  if (!cache->reserve(3 * n)) return false;
  if (lo != nullptr) {
    // The sentinels put min above max, so the first vertex sets both bounds. hi is assumed to be
    // given whenever lo is.
    std::fill_n(lo, 3, kBoundsEmptyMin);
    std::fill_n(hi, 3, kBoundsEmptyMax);
  }
  int32_t* out = cache->values;
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int32_t v = m3g_floatToInt((static_cast<float>(a.component(i, c)) * scale + bias[c]) * 65536.0f);
      out[3 * i + c] = v;
      if (lo != nullptr) {
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
      }
    }
  }
  // The key is written only after the conversion has filled the cache.
  cache->stamp(&a, scale, bias);
  return true;
}

bool VertexBuffer::convertNormals(const VertexArray& a, FixedCache* cache) {
  const int32_t n = a.vertexCount();
  if (!cache->reserve(3 * n)) return false;
  int32_t* out = cache->values;
  for (int32_t i = 0; i < n; ++i) {
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(a.component(i, c));
    const auto len = static_cast<float>(
        std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]));
    // A zero normal has no direction: it stays 0 instead of dividing by its length.
    const float inverse = len > 0.0f ? 1.0f / len : 0.0f;
    for (int c = 0; c < 3; ++c) out[3 * i + c] = m3g_floatToInt(v[c] * inverse * 65536.0f);
  }
  cache->stamp(&a, 1.0f, nullptr);
  return true;
}

bool VertexBuffer::convertTexCoords(const VertexArray& a, float scale, const float* bias, FixedCache* cache) {
  const int32_t n = a.vertexCount();
  const int32_t k = a.componentCount();
  if (!cache->reserve(k * n)) return false;
  int32_t* out = cache->values;
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < k; ++c)
      out[k * i + c] = m3g_floatToInt((static_cast<float>(a.component(i, c)) * scale + bias[c]) * 65536.0f);
  }
  cache->stamp(&a, scale, bias);
  return true;
}

bool VertexBuffer::convertColors(const VertexArray& a, FixedCache* cache) {
  const int32_t n = a.vertexCount();
  // One 32-bit word holds each vertex's four bytes, so n words give 4n bytes.
  if (!cache->reserve(n)) return false;
  auto* out = reinterpret_cast<uint8_t*>(cache->values);
  const bool hasAlpha = a.componentCount() == 4;
  for (int32_t i = 0; i < n; ++i) {
    // Casting to uint8_t brings the signed byte back to 0..255: -1 becomes 255.
    for (int c = 0; c < 3; ++c) out[4 * i + c] = static_cast<uint8_t>(a.component(i, c));
    out[4 * i + 3] = hasAlpha ? static_cast<uint8_t>(a.component(i, 3)) : uint8_t{255};
  }
  cache->stamp(&a, 1.0f, nullptr);
  return true;
}

void VertexBuffer::scaleAlpha(const VertexArray& source, uint8_t* rgba, int32_t alphaFactor) {
  const bool hasAlpha = source.componentCount() == 4;
  const int32_t n = source.vertexCount();
  for (int32_t i = 0; i < n; ++i) {
    const int64_t alpha = hasAlpha ? static_cast<uint8_t>(source.component(i, 3)) : 255;
    // This is alpha x factor >> 16 in 64 bits. A factor of 0x8000 with alpha 255 gives 127, and
    // 0x10000 keeps 255.
    rgba[4 * i + 3] = static_cast<uint8_t>((alpha * 65536 * alphaFactor) >> 32);
  }
}

const int32_t* VertexBuffer::getPositionArray(float factor) {
  if (positions == nullptr) return nullptr;
  // The factor scales whole positions, bias included, so that the matrix scaled by its inverse
  // draws them where they are.
  const float scale = positionScale * factor;
  const float bias[3] = {positionBias[0] * factor, positionBias[1] * factor, positionBias[2] * factor};
  // The key holds the factor-scaled scale and bias, so calls that alternate factors reconvert
  // every time.
  if (positionCache.matches(positions, scale, bias)) return positionCache.values;
  int32_t lo[3], hi[3];
  if (!convertPositions(*positions, scale, bias, &positionCache, lo, hi)) return nullptr;
  // The bounds stay those of the buffer's own positions, whatever factor the cache holds.
  for (int c = 0; c < 3; ++c) {
    // Bounds with min above max are empty and are copied unchanged. Otherwise they are divided
    // back by the factor in double, and min and max are re-sorted because a negative factor swaps
    // them. For example, lo 131072 with factor 2 gives 65536.
    if (factor == 1.0f || lo[c] > hi[c]) {
      boundsMin[c] = lo[c];
      boundsMax[c] = hi[c];
      continue;
    }
    const double a = lo[c] / double{factor}, b = hi[c] / double{factor};
    boundsMin[c] = m3g_doubleToInt(std::min(a, b));
    boundsMax[c] = m3g_doubleToInt(std::max(a, b));
  }
  return positionCache.values;
}

const int32_t* VertexBuffer::scaledPositions(float factor) {
  const int32_t* values = positionCache.values;
  // The cache is read as it stands, without converting. With factor 1.0 the cache itself is
  // returned. capacity equals the allocated size, and the scaled copy is recomputed on each call
  // because it has no key.
  if (values == nullptr || factor == 1.0f) return values;
  const int32_t words = positionCache.capacity;
  if (!scaledPositionCache.reserve(words)) return nullptr;
  for (int32_t i = 0; i < words; ++i) scaledPositionCache.values[i] = m3g_floatToInt(static_cast<float>(values[i]) * factor);
  return scaledPositionCache.values;
}

const int32_t* VertexBuffer::getNormalArray() {
  if (normals == nullptr) return nullptr;
  // The conversion runs only when the key does not match.
  if (!normalCache.matches(normals, 1.0f, nullptr) && !convertNormals(*normals, &normalCache)) return nullptr;
  return normalCache.values;
}

const int32_t* VertexBuffer::getTexCoordArray(int32_t unit) {
  const VertexArray* a = texCoords[unit];
  // Without an array this returns whatever the cache holds: null once setTexCoords has released
  // it.
  if (a == nullptr) return texCoordCache[unit].values;
  FixedCache& cache = texCoordCache[unit];
  if (!cache.matches(a, texCoordScale[unit], texCoordBias[unit]) &&
      !convertTexCoords(*a, texCoordScale[unit], texCoordBias[unit], &cache))
    return nullptr;
  return cache.values;
}

int32_t VertexBuffer::getTexCoordComponentCount(int32_t unit) const {
  return texCoords[unit] == nullptr ? 0 : texCoords[unit]->componentCount();
}

const uint8_t* VertexBuffer::getColorArray(int32_t alphaFactor) {
  if (colors == nullptr) return reinterpret_cast<const uint8_t*>(colorCache.values);
  if (!colorCache.matches(colors, 1.0f, nullptr)) {
    if (!convertColors(*colors, &colorCache)) return nullptr;
    // A fresh conversion writes full alpha, which is recorded as factor 0x10000.
    colorCacheAlpha = 0x10000;
  }
  auto* rgba = reinterpret_cast<uint8_t*>(colorCache.values);
  if (alphaFactor != colorCacheAlpha) {
    // scaleAlpha recomputes from the source alphas, not from the scaled bytes, so successive
    // factors do not compound.
    scaleAlpha(*colors, rgba, alphaFactor);
    colorCacheAlpha = alphaFactor;
  }
  return rgba;
}

}  // namespace vorn::m3g

// ---- Natives of VertexBuffer ------------------------------------------------------------------------

namespace {
using vorn::m3g::VertexArray;
using vorn::m3g::VertexBuffer;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<VertexBuffer>;
using ArrayWord = glue::HandleWord<VertexArray>;
using glue::Float;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_VertexBuffer_create() { return glue::staticNative<&VertexBuffer::create>(); }
int32_t m3g_VertexBuffer_duplicate() {
  return glue::staticNative<&VertexBuffer::duplicate, glue::Handle<VertexBuffer>>();
}
void m3g_VertexBuffer_setPositions() {
  glue::instanceNative<&VertexBuffer::setPositions, Self, ArrayWord, Float, glue::In<float>>();
}
void m3g_VertexBuffer_setNormals() { glue::instanceNative<&VertexBuffer::setNormals, Self, ArrayWord>(); }
void m3g_VertexBuffer_setColors() { glue::instanceNative<&VertexBuffer::setColors, Self, ArrayWord>(); }
void m3g_VertexBuffer_setTexCoords() {
  glue::instanceNative<&VertexBuffer::setTexCoords, Self, Int, ArrayWord, Float, glue::In<float>>();
}
void m3g_VertexBuffer_getPositions() {
  // The lambda drops the returned array, so the native returns nothing.
  glue::instanceNative<[](VertexBuffer* b, vorn::m3g::PinnedArray<float>* out) { b->getPositions(out); }, Self,
                       glue::Out<float>>();
}
void m3g_VertexBuffer_getTexCoords() {
  // As for positions, the returned array is discarded.
  glue::instanceNative<[](VertexBuffer* b, int32_t unit, vorn::m3g::PinnedArray<float>* out) {
    b->getTexCoords(unit, out);
  }, Self, Int, glue::Out<float>>();
}
int32_t m3g_VertexBuffer_getDefaultColor() { return glue::instanceNative<&VertexBuffer::getDefaultColor, Self>(); }
void m3g_VertexBuffer_setDefaultColor() { glue::instanceNative<&VertexBuffer::setDefaultColor, Self, Int>(); }
int32_t m3g_VertexBuffer_getVertexCount() { return glue::instanceNative<&VertexBuffer::getVertexCount, Self>(); }
void m3g_VertexBuffer_finalize() { glue::instanceNative<&VertexBuffer::finalize, glue::Finalizing<VertexBuffer>>(); }

}  // extern "C"
