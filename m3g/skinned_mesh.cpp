// SkinnedMesh: bone bindings and rest matrices, the influence table, software skinning in 16.16,
// the bone queries, and the natives of Java SkinnedMesh.
#include "m3g/skinned_mesh.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "m3g/glue.h"
#include "m3g/group.h"
#include "m3g/values.h"
#include "m3g/vertex_array.h"

namespace vorn::m3g {

namespace {

// The fixed order of bones: descending object address.
bool boneAbove(const Node* a, const Node* b) { return std::greater<const Node*>()(a, b); }

bool composite16(Node* node, const Node* stop, FixedMatrix* out) {
  out->fromTransform(*node->getCompositeTransform(stop));
  return true;
}

}  // namespace

// ---- Record free list -------------------------------------------------------------------------

namespace {

struct SkinRecords {
  RestMatrix* free = nullptr;
  int32_t count = 0;
  int32_t users = 0;
};
SkinRecords skinRecords;

RestMatrix* takeRecord() {
  if (RestMatrix* r = skinRecords.free) {
    skinRecords.free = r->next;
    --skinRecords.count;
    return r;
  }
  return m3g_new<RestMatrix>();
}

void giveRecords(RestMatrix* list) {
  while (list != nullptr) {
    RestMatrix* next = list->next;
    list->next = skinRecords.free;
    skinRecords.free = list;
    ++skinRecords.count;
    list = next;
  }
}

}  // namespace

void m3g_addSkinRecordUser() { ++skinRecords.users; }

void m3g_removeSkinRecordUser() {
  if (--skinRecords.users > 0) return;
  skinRecords.users = 0;
  for (RestMatrix* r = skinRecords.free; r != nullptr;) {
    RestMatrix* next = r->next;
    m3g_delete(r);
    r = next;
  }
  skinRecords.free = nullptr;
  skinRecords.count = 0;
}

int32_t m3g_skinFreeRecords() { return skinRecords.count; }

// ---- SkinnedVertexBuffer --------------------------------------------------------------------------

SkinnedVertexBuffer::SkinnedVertexBuffer() { m3g_addSkinRecordUser(); }

SkinnedVertexBuffer::~SkinnedVertexBuffer() {
  for (BindingBlock* b = bindingBlock; b != nullptr;) {
    BindingBlock* next = b->next;
    m3g_free(b);
    b = next;
  }
  giveRecords(restMatrices);
  giveRecords(skinnedWith);
  m3g_free(influences);
  m3g_removeSkinRecordUser();
}

void SkinnedVertexBuffer::getPosition(int32_t i, int32_t* out) {
  if (positionCache.values == nullptr || i >= positionCache.capacity / 3) {
    std::fill_n(out, 3, 0);
    return;
  }
  std::copy_n(positionCache.values + 3 * i, 3, out);
}

const int32_t* SkinnedVertexBuffer::getPositionArray(float factor) { return scaledPositions(factor); }
const int32_t* SkinnedVertexBuffer::getNormalArray() { return normalCache.values; }
// Only positions and normals are skinned; the colours, and the default colour drawn without them,
// are the base buffer's as they are now (it may have changed since the last skinning).
const uint8_t* SkinnedVertexBuffer::getColorArray(int32_t alphaFactor) {
  if (base == nullptr) return nullptr;
  std::copy_n(base->defaultColor, 4, defaultColor);
  return base->getColorArray(alphaFactor);
}
const int32_t* SkinnedVertexBuffer::getTexCoordArray(int32_t unit) {
  return base == nullptr ? nullptr : base->getTexCoordArray(unit);
}
int32_t SkinnedVertexBuffer::getTexCoordComponentCount(int32_t unit) const {
  return base == nullptr ? 0 : base->getTexCoordComponentCount(unit);
}

const RestMatrix* SkinnedVertexBuffer::restOf(const Node* bone) const {
  for (const RestMatrix* r = restMatrices; r != nullptr; r = r->next) {
    if (r->bone == bone) return r;
  }
  return nullptr;
}

BindingBlock* SkinnedVertexBuffer::newBlock(int32_t n) {
  if (n <= 0) return nullptr;
  auto* block = static_cast<BindingBlock*>(
      m3g_alloc(sizeof(BindingBlock) + static_cast<size_t>(n) * sizeof(BoneBinding)));
  if (block == nullptr) return nullptr;
  *block = {bindingBlock, n, 0};
  bindingBlock = block;
  return block;
}

void SkinnedVertexBuffer::dropEmptyBlock() {
  BindingBlock* block = bindingBlock;
  if (block == nullptr || block->used != 0) return;
  bindingBlock = block->next;
  m3g_free(block);
}

bool SkinnedVertexBuffer::addBinding(BindingBlock* block, Node* bone, int32_t weight, int32_t first, int32_t count,
                                     const FixedMatrix& rest) {
  BoneBinding* binding = block->take();
  if (binding == nullptr) return false;
  RestMatrix** link = &restMatrices;
  while (*link != nullptr && std::less<const Node*>()((*link)->bone, bone)) link = &(*link)->next;
  if (*link == nullptr || (*link)->bone != bone) {
    RestMatrix* r = takeRecord();
    if (r == nullptr) {
      --block->used;
      return false;
    }
    r->bone = bone;
    r->next = *link;
    *link = r;
  }
  (*link)->matrix = rest;
  *binding = {nullptr, bone, weight, first, first + count - 1};
  for (const BoneBinding* b = bindings; b != nullptr && disjoint != 0; b = b->next) {
    if (b->firstVertex <= binding->lastVertex && binding->firstVertex <= b->lastVertex) disjoint = 0;
  }
  BoneBinding** at = &bindings;
  while (*at != nullptr && boneAbove((*at)->bone, bone)) at = &(*at)->next;
  binding->next = *at;
  *at = binding;
  tableDirty = 1;
  return true;
}

bool SkinnedVertexBuffer::buildInfluences() {
  if (influenceCapacity < vertexCount) {
    auto* table = static_cast<BoneBinding**>(m3g_alloc(2 * static_cast<size_t>(vertexCount) * sizeof(BoneBinding*)));
    if (table == nullptr) return false;
    m3g_free(influences);
    influences = table;
    influenceCapacity = vertexCount;
  }
  std::fill_n(influences, 2 * static_cast<size_t>(influenceCapacity), nullptr);
  for (BoneBinding* b = bindings; b != nullptr; b = b->next) {
    const int32_t last = std::min(b->lastVertex, vertexCount - 1);
    for (int32_t v = b->firstVertex; v <= last; ++v) {
      BoneBinding*& a = influences[2 * v];
      BoneBinding*& s = influences[2 * v + 1];
      if (a == nullptr) {
        a = b;
      } else if (s == nullptr) {
        s = b;
      } else if (a->weight > s->weight) {
        if (s->weight < b->weight) s = b;
      } else if (a->weight < b->weight) {
        a = b;
      }
    }
  }
  return true;
}

int32_t SkinnedVertexBuffer::prepare() {
  int32_t rebuilt = 0;
  const int32_t n = base->getVertexCount();
  if (base->positions != nullptr) {
    if (base->getPositionArray(1.0f) == nullptr) return -1;
    // The key is stamped when a skinning completes: until then the cache holds no result.
    if (!positionCache.matches(base->positions, base->positionScale, base->positionBias)) {
      if (!positionCache.reserve(3 * n)) return -1;
      rebuilt = 1;
    }
    positions = base->positions;
  }
  if (base->normals != nullptr) {
    if (base->getNormalArray() == nullptr) return -1;
    if (!normalCache.matches(base->normals, 1.0f, nullptr)) {
      if (!normalCache.reserve(3 * n)) return -1;
      rebuilt = 1;
    }
    normals = base->normals;
  } else if (normalCache.values != nullptr) {
    normalCache.release();
    normals = nullptr;
  }
  // A vertex count that changed needs the table too: it is indexed by vertex.
  if (n != vertexCount) tableDirty = 1;
  vertexCount = n;
  if (tableDirty != 0) {
    if (!buildInfluences()) return -1;
    tableDirty = 0;
    rebuilt = 1;
  }
  return rebuilt;
}

namespace {

// The skinning matrix of one bone: I x F(bone) x R(bone).
void skinMatrix(const FixedMatrix& meshInverse, Node* bone, const Node* stop, const RestMatrix* rest, FixedMatrix* out) {
  *out = meshInverse;
  FixedMatrix f;
  composite16(bone, stop, &f);
  out->postMultiply(f);
  if (rest != nullptr) out->postMultiply(rest->matrix);
}

}  // namespace

namespace {

bool sameMatrices(const RestMatrix* a, const RestMatrix* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    if (a->bone != b->bone || std::memcmp(&a->matrix, &b->matrix, sizeof a->matrix) != 0) return false;
  }
  return a == nullptr && b == nullptr;
}

const FixedMatrix& matrixOf(const RestMatrix* list, const Node* bone) {
  while (list->bone != bone) list = list->next;
  return list->matrix;
}

}  // namespace

bool SkinnedVertexBuffer::update(const Node* stop) {
  if (base == nullptr || base->positions == nullptr) {
    m3g_setPendingException(JavaException::IllegalState);
    return false;
  }
  const int32_t changed = prepare();
  if (changed < 0) return false;
  const int32_t n = vertexCount;
  for (const BoneBinding* b = bindings; b != nullptr; b = b->next) {
    if (b->lastVertex >= n) {
      m3g_setPendingException(JavaException::IllegalState);
      return false;
    }
  }
  FixedMatrix meshInverse;
  composite16(owner, stop, &meshInverse);
  if (meshInverse.invert() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return false;
  }
  // The skinning matrices of this pose, one per run of a bone in the list (records from the free
  // list, so that no skinning allocates once the list holds enough).
  RestMatrix* fresh = nullptr;
  RestMatrix* last = nullptr;
  for (const BoneBinding* b = bindings; b != nullptr; b = b->next) {
    if (last != nullptr && last->bone == b->bone) continue;
    RestMatrix* r = takeRecord();
    if (r == nullptr) {
      giveRecords(fresh);
      return false;
    }
    r->bone = b->bone;
    r->next = nullptr;
    skinMatrix(meshInverse, b->bone, stop, restOf(b->bone), &r->matrix);
    (last == nullptr ? fresh : last->next) = r;
    last = r;
  }
  if (changed == 0 && positionCache.generation != 0 && sameMatrices(fresh, skinnedWith)) {
    giveRecords(fresh);
    return true;
  }
  // Until this skinning completes the caches hold no valid result: a failure makes the next update
  // skin again.
  positionCache.generation = 0;
  normalCache.generation = 0;
  giveRecords(skinnedWith);
  skinnedWith = nullptr;

  std::memcpy(positionCache.values, base->getPositionArray(1.0f), 3 * static_cast<size_t>(n) * sizeof(int32_t));
  int32_t* normal = nullptr;
  if (normalCache.values != nullptr) {
    std::memcpy(normalCache.values, base->getNormalArray(), 3 * static_cast<size_t>(n) * sizeof(int32_t));
    normal = normalCache.values;
  }
  int32_t* position = positionCache.values;

  if (disjoint != 0) {
    const RestMatrix* s = fresh;
    for (const BoneBinding* b = bindings; b != nullptr; b = b->next) {
      if (b->bone != s->bone) s = s->next;
      for (int32_t v = b->firstVertex; v <= b->lastVertex; ++v) {
        s->matrix.transformPoint(position + 3 * v);
        if (normal != nullptr) s->matrix.transformDirection(normal + 3 * v);
      }
    }
  } else {
    for (int32_t v = n - 1; v >= 0; --v) {
      const BoneBinding* a = influences[2 * v];
      const BoneBinding* b = influences[2 * v + 1];
      if (a == nullptr) continue;
      FixedMatrix blended;
      const FixedMatrix* m = &matrixOf(fresh, a->bone);
      if (b != nullptr) {
        int32_t f;
        if (a->weight < 10001 && b->weight < 10001) {
          f = static_cast<int32_t>(int64_t{a->weight} * 65536 / (int64_t{a->weight} + b->weight));
        } else {
          const float wa = static_cast<float>(a->weight);
          f = m3g_floatToInt(wa / (wa + static_cast<float>(b->weight)) * 65536.0f);
        }
        FixedMatrix::blend(&blended, f, *m, 0x10000 - f, matrixOf(fresh, b->bone));
        m = &blended;
      }
      m->transformPoint(position + 3 * v);
      if (normal != nullptr) m->transformDirection(normal + 3 * v);
    }
  }
  // The box covers every vertex, the ones no bone moves included: culling by a box without them
  // would drop triangles that are on screen.
  int32_t lo[3] = {kBoundsEmptyMin, kBoundsEmptyMin, kBoundsEmptyMin};
  int32_t hi[3] = {kBoundsEmptyMax, kBoundsEmptyMax, kBoundsEmptyMax};
  for (int32_t v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], position[3 * v + c]);
      hi[c] = std::max(hi[c], position[3 * v + c]);
    }
  }
  std::copy_n(lo, 3, boundsMin);
  std::copy_n(hi, 3, boundsMax);
  positionCache.stamp(base->positions, base->positionScale, base->positionBias);
  if (normal != nullptr) normalCache.stamp(base->normals, 1.0f, nullptr);
  skinnedWith = fresh;
  return true;
}

// ---- SkinnedMesh ----------------------------------------------------------------------------------

bool SkinnedMesh::holdsBone(const Node* bone, bool strict) const {
  for (const Node* n = strict ? bone->parent : bone; n != nullptr; n = n->parent) {
    if (n == this) return true;
  }
  return false;
}

bool SkinnedMesh::restMatrix(Node* bone, FixedMatrix* out) {
  composite16(bone, nullptr, out);
  if (out->invert() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return false;
  }
  FixedMatrix mesh;
  composite16(this, nullptr, &mesh);
  out->postMultiply(mesh);
  return true;
}

bool SkinnedMesh::initializeSkin(VertexBuffer* vb, Group* skel) {
  skinned.owner = this;
  skinned.base = vb;
  skel->parent = this;
  skel->updateAlpha(effectiveAlpha);
  skel->invalidateTransform();
  skeleton = skel;
  return true;
}

namespace {

// The skeleton checks of create and initialize.
bool checkSkeleton(const Group* skel) {
  if (skel == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return false;
  }
  if (skel->parent != nullptr || skel->getType() == O3D_WORLD) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return false;
  }
  return true;
}

}  // namespace

SkinnedMesh* SkinnedMesh::create(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap,
                                 Group* skel) {
  if (!checkParts(vb, ib, ap) || !checkSkeleton(skel)) return nullptr;
  auto* mesh = m3g_new<SkinnedMesh>();
  if (mesh == nullptr) return nullptr;
  if (!mesh->Mesh::initialize(vb, ib, ap)) {
    m3g_delete(mesh);
    return nullptr;
  }
  mesh->initializeSkin(vb, skel);
  return mesh;
}

void SkinnedMesh::initialize(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap,
                             Group* skel) {
  // Only an empty mesh takes a skeleton: one that has one already keeps it and its bindings.
  if (skeleton != nullptr) return m3g_setPendingException(JavaException::IllegalState);
  if (checkParts(vb, ib, ap) && checkSkeleton(skel) && Mesh::initialize(vb, ib, ap)) initializeSkin(vb, skel);
}

SkinnedMesh* SkinnedMesh::duplicate(const SkinnedMesh* source, Group* skeletonCopy) {
  if (source == nullptr) return m3g_new<SkinnedMesh>();
  if (skeletonCopy == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  auto* mesh = m3g_new<SkinnedMesh>(static_cast<const Mesh&>(*source));
  if (mesh == nullptr) return nullptr;
  if (m3g_getPendingException() != nullptr) {
    m3g_delete(mesh);
    return nullptr;
  }
  mesh->initializeSkin(source->skinned.base, skeletonCopy);
  int32_t count = 0;
  for (const BoneBinding* b = source->skinned.bindings; b != nullptr; b = b->next) ++count;
  BindingBlock* block = count > 0 ? mesh->skinned.newBlock(count) : nullptr;
  for (const BoneBinding* b = source->skinned.bindings; b != nullptr && block != nullptr; b = b->next) {
    // The copy of each bone (the duplication of the skeleton, or of the mesh itself, recorded it).
    Node* bone = b->bone->duplicateLink;
    if (bone == nullptr || !mesh->holdsBone(bone, false)) continue;
    FixedMatrix rest;
    if (!mesh->restMatrix(bone, &rest) ||
        !mesh->skinned.addBinding(block, bone, b->weight, b->firstVertex, b->lastVertex - b->firstVertex + 1, rest))
      break;
  }
  mesh->skinned.dropEmptyBlock();
  mesh->skinned.tableDirty = 1;
  return mesh;
}

bool SkinnedMesh::bind(BindingBlock* block, Node* bone, int32_t weight, int32_t firstVertex, int32_t count) {
  JavaException e;
  if (bone == nullptr) {
    e = JavaException::NullPointer;
  } else if (count <= 0 || weight <= 0 || !holdsBone(bone, false)) {
    e = JavaException::IllegalArgument;
  } else if (firstVertex < 0 || int64_t{firstVertex} + count > 65535) {
    e = JavaException::IndexOutOfBounds;
  } else {
    FixedMatrix rest;
    return restMatrix(bone, &rest) && skinned.addBinding(block, bone, weight, firstVertex, count, rest);
  }
  m3g_setPendingException(e);
  return false;
}

void SkinnedMesh::addTransform(Node* bone, int32_t weight, int32_t firstVertex, int32_t count) {
  BindingBlock* block = skinned.newBlock(1);
  if (block != nullptr) bind(block, bone, weight, firstVertex, count);
  skinned.dropEmptyBlock();
}

void SkinnedMesh::addTransforms(ObjectSpan<Node> bones, const PinnedArray<int32_t>* params, int32_t n) {
  if (!bones.present || params == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (n < 0 || n > bones.count || int64_t{params->count()} < 3 * int64_t{n})
    return m3g_setPendingException(JavaException::IllegalArgument);
  if (n == 0) return;
  // One block for all n; a binding that fails stops the rest, and the block keeps the ones made.
  BindingBlock* block = skinned.newBlock(n);
  for (int32_t i = 0; i < n && block != nullptr; ++i) {
    if (!bind(block, bones.items[i], (*params)[3 * i + 2], (*params)[3 * i], (*params)[3 * i + 1])) break;
  }
  skinned.dropEmptyBlock();
}

int32_t SkinnedMesh::getBoneVertices(Node* bone, PinnedArray<int32_t>* indices, PinnedArray<float>* weights) {
  if (bone == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return 0;
  }
  if (!holdsBone(bone, true)) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  if (skinned.base != nullptr && skinned.prepare() < 0) return 0;
  // Only vertices that exist are reported: a binding may reach past the vertex count (refused only
  // at the next skinning), and the influence table has no entries there.
  const int32_t vertexCount = skinned.vertexCount;
  int64_t n = 0;
  for (const BoneBinding* b = skinned.bindings; b != nullptr; b = b->next) {
    if (b->bone == bone && b->weight > 0) n += std::max(0, std::min(b->lastVertex, vertexCount - 1) - b->firstVertex + 1);
  }
  if (indices == nullptr || weights == nullptr) return static_cast<int32_t>(n);
  if (indices->count() < n || weights->count() < n) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  int32_t k = 0;
  for (const BoneBinding* b = skinned.bindings; b != nullptr; b = b->next) {
    if (b->bone != bone || b->weight <= 0) continue;
    const int32_t last = std::min(b->lastVertex, vertexCount - 1);
    for (int32_t v = b->firstVertex; v <= last; ++v, ++k) {
      const BoneBinding* a = skinned.influences[2 * v];
      const BoneBinding* s = skinned.influences[2 * v + 1];
      (*indices)[k] = v;
      // The sum of two weights can pass the int range.
      (*weights)[k] = a != nullptr && s != nullptr
                          ? static_cast<float>(b->weight) / static_cast<float>(int64_t{a->weight} + s->weight)
                          : 1.0f;
    }
  }
  return static_cast<int32_t>(n);
}

void SkinnedMesh::getBoneTransform(Node* bone, Transform* transform) {
  if (bone == nullptr || transform == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!holdsBone(bone, true)) return m3g_setPendingException(JavaException::IllegalArgument);
  for (const BoneBinding* b = skinned.bindings; b != nullptr; b = b->next) {
    if (b->bone == bone && b->weight > 0) {
      if (const RestMatrix* r = skinned.restOf(bone)) transform->fromFixed(r->matrix);
      return;
    }
  }
}

int32_t SkinnedMesh::applyAnimation(int32_t worldTime, uint8_t* ok) {
  const int32_t v = Mesh::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  if (skeleton == nullptr || m3g_getPendingException() != nullptr) return v;
  const int32_t w = skeleton->applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  return std::min(v, w);
}

void SkinnedMesh::invalidateTransform() {
  if (compositeDirty != 0) return;
  compositeDirty = 1;
  if (skeleton != nullptr) skeleton->invalidateTransform();
}

void SkinnedMesh::doAlign(Node* reference) {
  Node::doAlign(reference);
  if (skeleton != nullptr && m3g_getPendingException() == nullptr) skeleton->doAlign(reference);
}

int32_t SkinnedMesh::pick(PickRecord* work, const Transform* pickTransform) {
  if (!skinned.update(nullptr)) return 0;
  return pickBuffer(work, pickTransform, &skinned);
}

}  // namespace vorn::m3g

// ---- Natives of SkinnedMesh -----------------------------------------------------------------------

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<SkinnedMesh>;
using IndexBuffers = glue::ObjectList<TriangleStripArray>;
using Appearances = glue::ObjectList<Appearance>;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_SkinnedMesh_create() {
  return glue::staticNative<&SkinnedMesh::create, glue::Object<VertexBuffer>, IndexBuffers, Appearances,
                            glue::Object<Group>>();
}
int32_t m3g_SkinnedMesh_duplicate() {
  return glue::staticNative<&SkinnedMesh::duplicate, glue::HandleWord<SkinnedMesh>, glue::HandleWord<Group>>();
}
void m3g_SkinnedMesh_initialize() {
  glue::instanceNative<&SkinnedMesh::initialize, Self, glue::Object<VertexBuffer>, IndexBuffers, Appearances,
                       glue::Object<Group>>();
}
void m3g_SkinnedMesh_addTransform() {
  glue::instanceNative<&SkinnedMesh::addTransform, Self, glue::Object<Node>, Int, Int, Int>();
}
void m3g_SkinnedMesh_addTransforms() {
  glue::instanceNative<&SkinnedMesh::addTransforms, Self, glue::ObjectList<Node>, glue::In<int32_t>, Int>();
}
int32_t m3g_SkinnedMesh_getBoneVertices() {
  return glue::instanceNative<&SkinnedMesh::getBoneVertices, Self, glue::Object<Node>, glue::Out<int32_t>,
                              glue::Out<float>>();
}
void m3g_SkinnedMesh_getBoneTransform() {
  glue::instanceNative<&SkinnedMesh::getBoneTransform, Self, glue::Object<Node>,
                       glue::Object<Transform, glue::Peer::Transform>>();
}
void m3g_SkinnedMesh_finalize() { glue::instanceNative<&Mesh::finalize, glue::Finalizing<Mesh>>(); }

}  // extern "C"
