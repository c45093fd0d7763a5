// VertexArray: a block of 8-bit or 16-bit integer vertex components.
//
// An array may feed several consumers at once (vertex buffers, morph targets, skinned buffers), each
// keeping a 16.16 cache converted from it. Instead of one "changed" flag that the first consumer to
// rebuild would clear under the others, the array counts its writes: every consumer remembers the
// generation (and the vertex count) its cache was built from and rebuilds when either differs.
#pragma once

#include <cstdint>
#include <cstring>

#include "m3g/object3d.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g {

class VertexArray : public Object3D {
 public:
  VertexArray() = default;
  VertexArray(const VertexArray&) = delete;
  ~VertexArray() override;

  // A zeroed array; IllegalArgumentException (null) unless vertexCount is 1..65535, componentCount
  // 2..4 and componentType 1 or 2.
  static VertexArray* create(int32_t vertexCount, int32_t componentCount, int32_t componentType);
  static VertexArray* duplicate(const VertexArray* source);
  static void finalize(VertexArray* array) { m3g_delete(array); }

  void setBytes(int32_t firstVertex, int32_t count, const PinnedArray<int8_t>* values);
  void setShorts(int32_t firstVertex, int32_t count, const PinnedArray<int16_t>* values);
  void getBytes(int32_t firstVertex, int32_t count, PinnedArray<int8_t>* values) const;
  void getShorts(int32_t firstVertex, int32_t count, PinnedArray<int16_t>* values) const;
  // 1 when other has the same type, component count and vertex count.
  bool isCompatible(const VertexArray* other) const;

  // Offsets into `data`.
  static constexpr int kVertexCountOffset = 0;     // u16, 1..65535
  static constexpr int kComponentCountOffset = 2;  // u8, 2..4
  static constexpr int kComponentTypeOffset = 3;   // u8: low bits 1 signed bytes, 2 signed shorts
  static constexpr int kComponentsOffset = 4;

  int32_t vertexCount() const {
    uint16_t n;
    std::memcpy(&n, data + kVertexCountOffset, sizeof n);
    return n;
  }
  int32_t componentCount() const { return data[kComponentCountOffset]; }
  int32_t componentType() const { return data[kComponentTypeOffset] & 3; }

  // Component c of vertex i as stored (no scale or bias).
  int32_t component(int32_t i, int32_t c) const {
    const int32_t index = i * componentCount() + c;
    if (componentType() == 1) return static_cast<int8_t>(data[kComponentsOffset + index]);
    int16_t v;
    std::memcpy(&v, data + kComponentsOffset + 2 * index, sizeof v);
    return v;
  }

  // Vertex i as x, y, z, w floats: z is 0 for two components, w 1.0 for fewer than four.
  void getVertexFloat(int32_t i, float* out) const {
    const int32_t n = componentCount();
    out[0] = static_cast<float>(component(i, 0));
    out[1] = static_cast<float>(component(i, 1));
    out[2] = n > 2 ? static_cast<float>(component(i, 2)) : 0.0f;
    out[3] = n > 3 ? static_cast<float>(component(i, 3)) : 1.0f;
  }

  // One allocation: the vertex count, component count and type, then the components.
  uint8_t* data = nullptr;
  // Counts the writes (starts at 1, never 0): consumers compare it with the one they converted.
  uint32_t generation = 1;

 private:
  // The checks of set and get: false with the exception pending.
  bool checkRange(int32_t type, int32_t firstVertex, int32_t count, int32_t valuesLength) const;
  void touch() { generation = generation == UINT32_MAX ? 1 : generation + 1; }
};

}  // namespace vorn::m3g
