// SkinnedMesh: a Mesh whose vertices follow a skeleton, a Group owned by the mesh as its only child
// whose descendants act as bones. addTransform binds a range of vertices to a bone with an integer
// weight and records the bone's at-rest transform; an embedded SkinnedVertexBuffer holds the
// deformed positions and normals in 16.16, brought up to date (lazily) before rendering and picking.
// Each vertex follows one bone, or a blend of its two heaviest bindings.
//
// The bones and the skeleton are referenced, not owned: the skeleton's Java tree keeps them alive
// (a bone cannot be removed from it), and the Java SkinnedMesh keeps the skeleton.
#pragma once

#include <cstdint>

#include "m3g/fixed_matrix.h"
#include "m3g/mesh.h"
#include "m3g/vertex_buffer.h"

namespace vorn::m3g {

class Group;
class SkinnedMesh;

struct BoneBinding {
  BoneBinding* next;
  Node* bone;
  int32_t weight;
  int32_t firstVertex;
  int32_t lastVertex;  // firstVertex + count - 1
};

// The transform from mesh space to a bone's space at the last binding of the bone. The same
// record holds a bone's skinning matrix in the list of those a skinning used.
struct RestMatrix {
  Node* bone;
  RestMatrix* next;
  FixedMatrix matrix;
};

// Bindings are allocated in blocks: one per addTransform, one for all of an addTransforms or of
// a duplication.
struct BindingBlock {
  BindingBlock* next;
  int32_t capacity;
  int32_t used;
  BoneBinding* take() { return used < capacity ? &reinterpret_cast<BoneBinding*>(this + 1)[used++] : nullptr; }
};

// The engine-wide free list of RestMatrix records: every SkinnedVertexBuffer and the Graphics3D
// context use it; its records are freed when the last user goes.
void m3g_addSkinRecordUser();
void m3g_removeSkinRecordUser();
// Records on the free list (for tests: skinning takes its matrix records from there).
int32_t m3g_skinFreeRecords();

class SkinnedVertexBuffer : public VertexBuffer {
 public:
  SkinnedVertexBuffer();
  SkinnedVertexBuffer(const SkinnedVertexBuffer&) = delete;
  SkinnedVertexBuffer& operator=(const SkinnedVertexBuffer&) = delete;
  ~SkinnedVertexBuffer() override;

  void getPosition(int32_t i, int32_t* out) override;
  const int32_t* getPositionArray(float factor) override;
  const uint8_t* getColorArray(int32_t alphaFactor) override;
  const int32_t* getNormalArray() override;
  const int32_t* getTexCoordArray(int32_t unit) override;
  int32_t getTexCoordComponentCount(int32_t unit) const override;

  // A block with room for n bindings, at the head of the block list; null (OutOfMemoryError)
  // when it cannot be had.
  BindingBlock* newBlock(int32_t n);
  // Frees the newest block when no binding went into it.
  void dropEmptyBlock();
  // Binds vertices first..first+count-1 to bone, in a binding taken from block; rest is the bone's
  // at-rest matrix.
  bool addBinding(BindingBlock* block, Node* bone, int32_t weight, int32_t first, int32_t count,
                  const FixedMatrix& rest);
  // Brings the rest-pose caches and the influence table up to date; 1 when anything was rebuilt,
  // 0 when nothing was, -1 on failure (exception pending).
  int32_t prepare();
  // Skins the vertices with composites relative to stop; false on failure (exception pending).
  bool update(const Node* stop);
  const RestMatrix* restOf(const Node* bone) const;

  SkinnedMesh* owner = nullptr;
  VertexBuffer* base = nullptr;
  BoneBinding** influences = nullptr;  // two per vertex: the two heaviest bindings
  int32_t influenceCapacity = 0;
  BoneBinding* bindings = nullptr;  // grouped by bone (descending address), newest first per bone
  BindingBlock* bindingBlock = nullptr;  // the blocks the bindings live in, newest first
  RestMatrix* restMatrices = nullptr;  // ascending by bone
  // The skinning matrices the caches were last skinned with, one per run of a bone in the binding
  // list: a skinning whose matrices all equal these finds nothing to do. Bones' change flags cannot
  // tell, since whoever computes a composite first (the camera, a light, alignment, picking)
  // clears them.
  RestMatrix* skinnedWith = nullptr;
  uint8_t disjoint = 1;
  uint8_t tableDirty = 0;

 private:
  bool buildInfluences();
};

class SkinnedMesh : public Mesh {
 public:
  SkinnedMesh() = default;
  // The Mesh part of a duplicate (the skin is added by duplicate).
  explicit SkinnedMesh(const Mesh& source) : Mesh(source) {}
  SkinnedMesh(const SkinnedMesh&) = delete;
  ~SkinnedMesh() override = default;

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t getType() const override { return O3D_SKINNEDMESH; }
  void invalidateTransform() override;
  void doAlign(Node* reference) override;
  int32_t pick(PickRecord* work, const Transform* pickTransform) override;
  VertexBuffer* getRenderVertexBuffer() override { return &skinned; }

  // The Mesh checks, then NullPointerException for no skeleton and IllegalArgumentException for a
  // skeleton that has a parent or is a World.
  static SkinnedMesh* create(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap,
                             Group* skeleton);
  // A copy with the skeleton's copy (made first), bound to the copies of the source's bones.
  // Without a source, the loader's empty mesh (no submeshes, no skeleton), which initialize
  // completes before anything draws or picks it.
  static SkinnedMesh* duplicate(const SkinnedMesh* source, Group* skeletonCopy);

  // The loader's second initialisation of an empty mesh: the checks of create, then the Mesh part
  // and the skeleton.
  void initialize(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap, Group* skeleton);
  bool initializeSkin(VertexBuffer* vb, Group* skeleton);
  void addTransform(Node* bone, int32_t weight, int32_t firstVertex, int32_t count);
  // The checks and the rest matrix of one binding, which goes into block; false when an exception
  // is pending.
  bool bind(BindingBlock* block, Node* bone, int32_t weight, int32_t firstVertex, int32_t count);
  // params holds (firstVertex, count, weight) triples; a bone that cannot be inverted stops the
  // operation there (ArithmeticException), keeping the bindings before it.
  void addTransforms(ObjectSpan<Node> bones, const PinnedArray<int32_t>* params, int32_t n);
  int32_t getBoneVertices(Node* bone, PinnedArray<int32_t>* indices, PinnedArray<float>* weights);
  void getBoneTransform(Node* bone, Transform* transform);
  // The skinning the render pipeline runs before drawing (composites relative to stop).
  bool updateSkin(const Node* stop) { return skinned.update(stop); }

  SkinnedVertexBuffer skinned;
  Group* skeleton = nullptr;

 private:
  // True when bone is this mesh or lies below it (strict: below only).
  bool holdsBone(const Node* bone, bool strict) const;
  // The rest matrix inverse(W(bone)) x W(mesh) in 16.16; false (ArithmeticException) when the
  // bone's composite cannot be inverted.
  bool restMatrix(Node* bone, FixedMatrix* out);
};

}  // namespace vorn::m3g
