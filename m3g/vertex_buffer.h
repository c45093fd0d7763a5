// VertexBuffer: the arrays one mesh draws (positions with scale and bias, normals, colours, texture
// coordinates of two units with scale and bias) and a default colour, with the 16.16 caches the
// renderer takes.
//
// Each cache remembers what it was converted from (the source array's generation, its vertex
// count, the scale and bias used), so it is rebuilt exactly when any of them differs; one array can
// feed several buffers, and a morph target's cache can be converted with its base's scale, without
// any consumer seeing another's stale data. The buffer owns its caches, not its arrays (their Java
// peers keep them alive through the Java VertexBuffer's fields).
#pragma once

#include <cstdint>

#include "m3g/object3d.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g {

class VertexArray;

inline constexpr int32_t kTextureUnits = 2;
inline constexpr int32_t kBoundsEmptyMin = 0x7FFF0000;
inline constexpr int32_t kBoundsEmptyMax = -0x7FFF0000;

// One 16.16 cache and the key it was built with.
struct FixedCache {
  int32_t* values = nullptr;
  int32_t capacity = 0;  // words allocated
  uint32_t generation = 0;  // of the source array; 0: nothing converted yet
  int32_t vertexCount = 0;
  float scale = 0.0f;
  float bias[3] = {0.0f, 0.0f, 0.0f};

  // values sized for exactly `words` (reallocated when the size differs); false with
  // OutOfMemoryError pending (the cache is then empty).
  bool reserve(int32_t words);
  void release();
  bool matches(const VertexArray* source, float s, const float* b) const;
  void stamp(const VertexArray* source, float s, const float* b);
};

class VertexBuffer : public Object3D {
 public:
  // The Java constants of the array bits.
  enum ArrayBit : int32_t { POSITION = 1, NORMAL = 2, COLOR = 4, TEXCOORD0 = 8, TEXCOORD1 = 16 };

  VertexBuffer() = default;
  // Duplication: the same arrays, scales, biases, default colour, mask, bounds and counts; no caches.
  VertexBuffer(const VertexBuffer& source);
  ~VertexBuffer() override;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;

  // ---- What the renderer and picking read (the morphed and skinned buffers replace them) -----
  // 0 without normals; else 1 with the raw components of normal i as 16.16 integers.
  virtual int32_t getRawNormal(int32_t i, int32_t* out) const;
  // Vertex i in 16.16 with scale and bias applied.
  virtual void getPosition(int32_t i, int32_t* out);
  // The 16.16 positions (three words a vertex) for the scale positionScale x factor; null without
  // positions or on failure.
  virtual const int32_t* getPositionArray(float factor);
  // RGBA bytes with the alpha scaled by alphaFactor (16.16); null without colours.
  virtual const uint8_t* getColorArray(int32_t alphaFactor);
  // Unit-length 16.16 normals; null without normals or on failure.
  virtual const int32_t* getNormalArray();
  virtual const int32_t* getTexCoordArray(int32_t unit);
  virtual int32_t getTexCoordComponentCount(int32_t unit) const;

  // ---- Engine operations behind the natives ------------------------------------------------------
  static VertexBuffer* create() { return m3g_new<VertexBuffer>(); }
  static VertexBuffer* duplicate(const VertexBuffer* source) { return m3g_new<VertexBuffer>(*source); }
  static void finalize(VertexBuffer* buffer) { m3g_delete(buffer); }

  void setPositions(VertexArray* array, float scale, const PinnedArray<float>* bias);
  void setNormals(VertexArray* array);
  void setColors(VertexArray* array);
  void setTexCoords(int32_t unit, VertexArray* array, float scale, const PinnedArray<float>* bias);
  // out (4 floats or more) := scale and bias; returns the positions.
  VertexArray* getPositions(PinnedArray<float>* out) const;
  VertexArray* getTexCoords(int32_t unit, PinnedArray<float>* out) const;
  int32_t getVertexCount() const { return vertexCount; }
  void setDefaultColor(int32_t argb);
  int32_t getDefaultColor() const;
  // 0 when the unit has no coordinates; else 1 with s, t of vertex i in 16.16 (scale and bias
  // applied) and r = 0.
  int32_t getTexCoord(int32_t i, int32_t unit, int32_t* out) const;

  // ---- Conversions shared with the morphed and skinned buffers -----------------------------------
  // Rebuild a cache from an array unless its key matches; false with an exception pending. Positions
  // widen *boundsMin / *boundsMax (reset first) when given.
  static bool convertPositions(const VertexArray& a, float scale, const float* bias, FixedCache* cache,
                               int32_t* boundsMin, int32_t* boundsMax);
  static bool convertNormals(const VertexArray& a, FixedCache* cache);
  static bool convertTexCoords(const VertexArray& a, float scale, const float* bias, FixedCache* cache);
  // RGBA bytes (alpha 255 for three components); the cache's key is its generation only.
  static bool convertColors(const VertexArray& a, FixedCache* cache);

  VertexArray* positions = nullptr;
  float positionScale = 1.0f;
  float positionBias[3] = {0.0f, 0.0f, 0.0f};
  VertexArray* normals = nullptr;
  VertexArray* colors = nullptr;
  VertexArray* texCoords[kTextureUnits] = {nullptr, nullptr};
  float texCoordScale[kTextureUnits] = {1.0f, 1.0f};
  float texCoordBias[kTextureUnits][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  int32_t defaultColor[4] = {0x10000, 0x10000, 0x10000, 0x10000};  // R, G, B, A in 16.16
  FixedCache colorCache;  // bytes, four a vertex (held in 32-bit words)
  FixedCache positionCache;
  FixedCache texCoordCache[kTextureUnits];
  FixedCache normalCache;
  int32_t arrayMask = 0;
  int32_t boundsMin[3] = {kBoundsEmptyMin, kBoundsEmptyMin, kBoundsEmptyMin};
  int32_t boundsMax[3] = {kBoundsEmptyMax, kBoundsEmptyMax, kBoundsEmptyMax};
  int32_t colorCacheAlpha = 0x10000;
  int32_t vertexCount = 0;
  int32_t arrayCount = 0;

 protected:
  // Rewrites the alpha bytes of a colour cache from the source alphas for a new factor.
  static void scaleAlpha(const VertexArray& source, uint8_t* rgba, int32_t alphaFactor);
  // The positions of the cache (deformed buffers fill it themselves) times factor: the cache
  // itself for 1.0, else a scaled copy; null on failure.
  const int32_t* scaledPositions(float factor);
  FixedCache scaledPositionCache;

 private:
  // The vertex-count rule of every array setter: false (nothing changed) with
  // IllegalArgumentException when the new array's count does not fit; otherwise the mask and counts
  // are updated for the slot's change.
  bool acceptArray(const VertexArray* old, const VertexArray* fresh, int32_t bit);
};

}  // namespace vorn::m3g
