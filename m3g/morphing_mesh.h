// MorphingMesh: a Mesh whose base vertex buffer is blended with morph targets by per-target weights
// into an embedded MorphedVertexBuffer, which rendering and picking use. The blend runs in 16.16 on
// the buffers' 16.16 caches; arrays are converted again only when they changed, the blend on every
// update. The targets are referenced, not owned (the Java MorphingMesh's `targets` keeps them).
#pragma once

#include <cstdint>

#include "m3g/mesh.h"
#include "m3g/vertex_buffer.h"

namespace vorn::m3g {

class MorphingMesh;

class MorphedVertexBuffer : public VertexBuffer {
 public:
  void getPosition(int32_t i, int32_t* out) override;
  const int32_t* getPositionArray(float factor) override;
  const uint8_t* getColorArray(int32_t alphaFactor) override;
  const int32_t* getNormalArray() override;
  const int32_t* getTexCoordArray(int32_t unit) override;
  int32_t getTexCoordComponentCount(int32_t unit) const override;

  // Blends base and targets with the weights; false (an exception pending, nothing blended) when
  // the targets do not match the base or memory runs out.
  bool update(VertexBuffer* const* targets, const float* weights, int32_t count, float baseWeight);

  MorphingMesh* owner = nullptr;
  VertexBuffer* base = nullptr;

 private:
  bool prepare(VertexBuffer* const* targets, int32_t count);
};

class MorphingMesh : public Mesh {
 public:
  MorphingMesh() = default;
  // Duplication: the Mesh part, the same targets and weights, a fresh morphed buffer.
  MorphingMesh(const MorphingMesh& source);
  ~MorphingMesh() override;

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  int32_t getType() const override { return O3D_MORPHINGMESH; }
  int32_t pick(PickRecord* work, const Transform* pickTransform) override;
  VertexBuffer* getRenderVertexBuffer() override { return &morphed; }

  // The Mesh checks, then NullPointerException for a null target array or target and
  // IllegalArgumentException for no targets.
  static bool checkTargets(ObjectSpan<VertexBuffer> targets);
  static MorphingMesh* create(VertexBuffer* base, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap,
                              ObjectSpan<VertexBuffer> targets);
  static MorphingMesh* duplicate(const MorphingMesh* source);

  // Takes the targets (checked already); false with OutOfMemoryError pending.
  bool initializeTargets(VertexBuffer* base, ObjectSpan<VertexBuffer> targets);
  void setWeights(const PinnedArray<float>* weights);
  void getWeights(PinnedArray<float>* out) const;
  int32_t getMorphTargetCount() const { return targetCount; }
  // The blend the render pipeline and picking run before they use the morphed buffer.
  bool updateMorph() { return morphed.update(targets, weights, targetCount, baseWeight); }

  int32_t targetCount = 0;
  VertexBuffer** targets = nullptr;  // one block: the targets, then the weights
  float* weights = nullptr;
  float baseWeight = 1.0f;
  MorphedVertexBuffer morphed;

 private:
  bool allocateTargets(int32_t count);
};

}  // namespace vorn::m3g
