// VertexArray: a block of 8-bit or 16-bit integer vertex components.
//
// This header holds the record and the reads other classes make of it (Transform.transform reads
// vertices as floats); the array's own operations and natives belong to its class.
#pragma once

#include <cstdint>
#include <cstring>

#include "m3g/object3d.h"

namespace vorn::m3g {

class VertexArray : public Object3D {
 public:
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
  uint8_t changed = 1;
};

}  // namespace vorn::m3g
