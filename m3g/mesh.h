// Mesh: the Node that draws triangles: one VertexBuffer shared by up to 255 submeshes, each an index
// buffer with an optional Appearance.
//
// The mesh references its vertex buffer, index buffers and appearances without owning them: the
// Java Mesh's fields (vertexBuffer, indexBuffers, appearances) keep their peers alive. Only the
// submesh block is the mesh's.
#pragma once

#include <cstdint>

#include "m3g/appearance.h"
#include "m3g/node.h"
#include "m3g/triangle_strip_array.h"

namespace vorn::m3g {

class VertexBuffer;

inline constexpr int32_t kMaxSubmeshes = 255;

class Mesh : public Node {
 public:
  Mesh() = default;
  // Duplication: the Node part, the same vertex buffer and a copy of both halves of the submesh block.
  Mesh(const Mesh& source);
  ~Mesh() override;

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t getType() const override { return O3D_MESH; }
  int32_t pick(PickRecord* work, const Transform* pickTransform) override;
  // The vertex data rendering and picking use: the mesh's buffer, or the morphed or skinned one.
  virtual VertexBuffer* getRenderVertexBuffer() { return vertexBuffer; }

  // The checks of the Mesh constructors: NullPointerException for a null buffer, index-buffer array
  // or index buffer; IllegalArgumentException for no index buffers, more than 255, or an appearance
  // array shorter than the index buffers.
  static bool checkParts(const VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap);
  static Mesh* create(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap);
  // A copy of the source; without one, the loader's empty mesh (no submeshes), which initialize
  // completes before anything draws or picks it.
  static Mesh* duplicate(const Mesh* source);
  // Deletes the mesh and tells the Java side that a pickable went away.
  static void finalize(Mesh* mesh);

  // Takes the parts (checked already); false with OutOfMemoryError pending when the block fails.
  bool initialize(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap);
  // IndexOutOfBoundsException for an index outside the submeshes.
  void setAppearance(int32_t index, Appearance* appearance);
  int32_t getSubmeshCount() const { return submeshCount; }
  TriangleStripArray* indexBuffer(int32_t i) const { return static_cast<TriangleStripArray*>(submeshes[i]); }
  Appearance* appearance(int32_t i) const { return appearances == nullptr ? nullptr : static_cast<Appearance*>(appearances[i]); }

  VertexBuffer* vertexBuffer = nullptr;
  // 2 x submeshCount entries: the index buffers, then the appearance slots.
  Object3D** submeshes = nullptr;
  Object3D** appearances = nullptr;  // the block's second half, or null while none was given
  int32_t submeshCount = 0;

 protected:
  // The triangle test of picking against a vertex buffer (the mesh's, or its deformed one).
  int32_t pickBuffer(PickRecord* work, const Transform* pickTransform, VertexBuffer* vb);
};

}  // namespace vorn::m3g
