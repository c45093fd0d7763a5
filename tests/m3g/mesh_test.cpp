// Meshes: Mesh parts and their checks, MorphingMesh blending (worked values and a double-precision
// reference), SkinnedMesh bindings and skinning (worked values and a double-precision reference),
// and the GL call stream of drawing each through a recording dispatch table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "m3g/animation_track.h"
#include "m3g/group.h"
#include "m3g/mesh.h"
#include "m3g/morphing_mesh.h"
#include "m3g/skinned_mesh.h"
#include "m3g/transform.h"
#include "tests/m3g/matrix_reference.h"
#include "tests/m3g/mesh_fixture.h"

namespace vorn::m3g {
namespace {

using testing::byteArray;
using testing::GLCall;
using testing::GLRecorder;
using testing::M3gTest;
using testing::Mat;
using testing::Owned;
using testing::pin;
using testing::shortArray;

template <class T>
ObjectSpan<T> span(const std::vector<T*>& v) {
  return {v.data(), static_cast<int32_t>(v.size()), true};
}
template <class T>
ObjectSpan<T> none() {
  return {nullptr, 0, false};
}

class MeshTest : public M3gTest {
 protected:
  void TearDown() override {
    // Meshes first: they point to the buffers, strips and appearances (the order does not matter
    // to the engine, whose destructors touch no other object, but it keeps the intent plain).
    meshes_.clear();
    objects_.clear();
    M3gTest::TearDown();
  }
  template <class T>
  T* keep(T* o) {
    objects_.emplace_back(o);
    return o;
  }
  template <class T>
  T* keepMesh(T* m) {
    meshes_.emplace_back(m);
    return m;
  }
  // A buffer of positions (three shorts a vertex) with scale and bias.
  VertexBuffer* positions(const std::vector<int16_t>& p, float scale = 1.0f, std::vector<float> bias = {0, 0, 0}) {
    VertexArray* a = keep(VertexArray::create(static_cast<int32_t>(p.size() / 3), 3, 2));
    a->setShorts(0, a->vertexCount(), pin(p).get());
    VertexBuffer* b = keep(VertexBuffer::create());
    b->setPositions(a, scale, pin(bias).get());
    return b;
  }
  TriangleStripArray* strip(int32_t first, std::vector<int32_t> lengths) {
    return keep(TriangleStripArray::createImplicit(first, pin(lengths).get()));
  }

  std::vector<Owned<Object3D>> objects_;
  std::vector<Owned<Object3D>> meshes_;
};

std::vector<int32_t> cacheOf(const int32_t* p, int32_t n) { return std::vector<int32_t>(p, p + n); }

// ---- Mesh -----------------------------------------------------------------------------------------

TEST_F(MeshTest, PartsAreCheckedAndAppearancesSetLater) {
  VertexBuffer* vb = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  TriangleStripArray* s = strip(0, {3});
  Appearance* a = keep(Appearance::create());
  Mesh* m = keepMesh(Mesh::create(vb, span<TriangleStripArray>({s, s}), none<Appearance>()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getSubmeshCount(), 2);
  EXPECT_EQ(m->appearance(0), nullptr);
  m->setAppearance(1, a);
  EXPECT_EQ(m->appearance(1), a);
  EXPECT_EQ(m->appearance(0), nullptr);
  for (int32_t bad : {-1, 2}) {
    m->setAppearance(bad, a);
    EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  }
  std::vector<TriangleStripArray*> many(256, s);
  EXPECT_EQ(Mesh::create(vb, span(many), none<Appearance>()), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument) << "256 submeshes would wrap the 8-bit count";
  many.resize(255);
  EXPECT_NE(keepMesh(Mesh::create(vb, span(many), none<Appearance>())), nullptr);
  EXPECT_EQ(Mesh::create(vb, span<TriangleStripArray>({s, s}), span<Appearance>({a})), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(Mesh::create(vb, span<TriangleStripArray>({s, nullptr}), none<Appearance>()), nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  EXPECT_EQ(Mesh::create(nullptr, span<TriangleStripArray>({s}), none<Appearance>()), nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  Mesh* copy = keepMesh(Mesh::duplicate(m));
  EXPECT_EQ(copy->appearance(1), a);
  EXPECT_EQ(copy->indexBuffer(0), s);
}

// ---- MorphingMesh ---------------------------------------------------------------------------------

TEST_F(MeshTest, MorphWorkedValues) {
  VertexBuffer* base = positions({0, 0, 0, 4, 2, 0, 1, 3, 5});
  VertexBuffer* plus = positions({10, 0, 0, 14, 2, 0, 11, 3, 5});
  VertexBuffer* minus = positions({-10, 0, 0, -6, 2, 0, -9, 3, 5});
  TriangleStripArray* s = strip(0, {3});
  MorphingMesh* m = keepMesh(MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(),
                                                  span<VertexBuffer>({plus, minus})));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(cacheOf(m->morphed.getPositionArray(1.0f), 9), cacheOf(base->getPositionArray(1.0f), 9)) << "weights 0";
  m->setWeights(pin(std::vector<float>{0.5f, 0.5f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(cacheOf(m->morphed.getPositionArray(1.0f), 9), cacheOf(base->getPositionArray(1.0f), 9));
  m->setWeights(pin(std::vector<float>{1.0f, 0.0f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(cacheOf(m->morphed.getPositionArray(1.0f), 9), cacheOf(plus->getPositionArray(1.0f), 9));
  EXPECT_EQ(m->morphed.boundsMin[0], 10 << 16);
  EXPECT_EQ(m->morphed.boundsMax[0], 14 << 16);
  EXPECT_EQ(m->morphed.boundsMax[2], 5 << 16);
  // Unclamped weights extrapolate.
  m->setWeights(pin(std::vector<float>{2.0f, 0.0f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(m->morphed.getPositionArray(1.0f)[0], 20 << 16);
  // An animation with fewer values than targets zeroes the rest.
  uint8_t ok = 1;
  const float one[] = {0.25f};
  m->updateProperty(MORPH_WEIGHTS, one, 1, &ok);
  auto w = pin(std::vector<float>(2, 9.0f));
  m->getWeights(w.get());
  EXPECT_EQ(testing::contents(*w), (std::vector<float>{0.25f, 0.0f}));
  EXPECT_EQ(m->baseWeight, 0.75f);
  m->setWeights(pin(std::vector<float>{1}).get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  m->setWeights(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

TEST_F(MeshTest, MorphColoursAndDefaultColours) {
  VertexBuffer* base = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  VertexBuffer* black = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  black->setDefaultColor(static_cast<int32_t>(0xFF000000u));
  TriangleStripArray* s = strip(0, {3});
  MorphingMesh* m = keepMesh(
      MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span<VertexBuffer>({black})));
  m->setWeights(pin(std::vector<float>{0.25f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(m->morphed.defaultColor[0], 191 * 257);
  EXPECT_EQ(m->morphed.defaultColor[3], 255 * 257);

  // Vertex colours clamp at 0 and 255.
  VertexArray* c0 = keep(VertexArray::create(3, 3, 1));
  c0->setBytes(0, 3, pin(std::vector<int8_t>{100, -56, 0, 0, 0, 0, 0, 0, 0}).get());  // 100, 200, 0
  VertexArray* c1 = keep(VertexArray::create(3, 3, 1));
  c1->setBytes(0, 3, pin(std::vector<int8_t>{-1, -1, 0, 0, 0, 0, 0, 0, 0}).get());  // 255, 255, 0
  base->setColors(c0);
  VertexBuffer* bright = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  bright->setColors(c1);
  MorphingMesh* mc = keepMesh(
      MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span<VertexBuffer>({bright})));
  mc->setWeights(pin(std::vector<float>{2.0f}).get());
  ASSERT_TRUE(mc->updateMorph());
  const uint8_t* c = mc->morphed.getColorArray(0x10000);
  EXPECT_EQ(c[0], 255);  // 100 - 100 + 510 = 410
  EXPECT_EQ(c[1], 255);
  mc->setWeights(pin(std::vector<float>{-1.0f}).get());
  ASSERT_TRUE(mc->updateMorph());
  c = mc->morphed.getColorArray(0x10000);
  EXPECT_EQ(c[0], 0);  // 200 - 255 < 0
  EXPECT_EQ(c[3], 255);
  EXPECT_EQ(mc->morphed.getColorArray(0x8000)[3], 127);
}

// More targets than any fixed working list would hold: each gets its weight.
TEST_F(MeshTest, ManyMorphTargets) {
  VertexBuffer* base = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  std::vector<VertexBuffer*> targets;
  std::vector<float> weights;
  for (int k = 0; k < 60; ++k) {
    targets.push_back(positions({static_cast<int16_t>(k), 0, 0, 1, 0, 0, 0, 1, 0}));
    weights.push_back(k == 59 ? 1.0f : 0.0f);
  }
  TriangleStripArray* s = strip(0, {3});
  MorphingMesh* m = keepMesh(MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span(targets)));
  m->setWeights(pin(weights).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(m->morphed.getPositionArray(1.0f)[0], 59 << 16);
}

TEST_F(MeshTest, MorphTargetsMustMatchTheBase) {
  VertexBuffer* base = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  VertexBuffer* fewer = positions({0, 0, 0, 1, 0, 0});
  TriangleStripArray* s = strip(0, {3});
  MorphingMesh* m = keepMesh(
      MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span<VertexBuffer>({fewer})));
  EXPECT_FALSE(m->updateMorph());
  EXPECT_EQ(takePending(), testing::kIllegalState);
  EXPECT_EQ(MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span<VertexBuffer>({})),
            nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
}

// A base that grows after the first blend: the morphed caches follow its size instead of
// receiving more vertices than they hold; and normals that cancel out become 0.
TEST_F(MeshTest, MorphFollowsBaseArraysThatChange) {
  VertexBuffer* base = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  VertexBuffer* target = positions({1, 0, 0, 2, 0, 0, 1, 1, 0});
  VertexArray* up = keep(VertexArray::create(3, 3, 1));
  up->setBytes(0, 3, pin(std::vector<int8_t>{0, 0, 1, 0, 0, 1, 0, 0, 1}).get());
  VertexArray* down = keep(VertexArray::create(3, 3, 1));
  down->setBytes(0, 3, pin(std::vector<int8_t>{0, 0, -1, 0, 0, -1, 0, 0, -1}).get());
  base->setNormals(up);
  target->setNormals(down);
  TriangleStripArray* s = strip(0, {3});
  MorphingMesh* m = keepMesh(
      MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span<VertexBuffer>({target})));
  m->setWeights(pin(std::vector<float>{0.5f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(cacheOf(m->morphed.getNormalArray(), 3), (std::vector<int32_t>{0, 0, 0}));
  m->setWeights(pin(std::vector<float>{0.25f}).get());
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(m->morphed.getNormalArray()[2], 0x10000);
  // Both grow to four vertices.
  VertexArray* p4 = keep(VertexArray::create(4, 3, 2));
  p4->setShorts(0, 4, pin(std::vector<int16_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9}).get());
  VertexArray* t4 = keep(VertexArray::create(4, 3, 2));
  t4->setShorts(0, 4, pin(std::vector<int16_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 13}).get());
  base->setNormals(nullptr);
  target->setNormals(nullptr);
  base->setPositions(p4, 1.0f, nullptr);
  target->setPositions(t4, 1.0f, nullptr);
  ASSERT_TRUE(m->updateMorph());
  EXPECT_EQ(m->morphed.getVertexCount(), 4);
  EXPECT_EQ(m->morphed.positionCache.capacity, 12);
  EXPECT_EQ(m->morphed.getPositionArray(1.0f)[11], 10 << 16);
}

TEST_F(MeshTest, MorphAgreesWithDoubleReference) {
  testing::Random random(29);
  for (int round = 0; round < 20; ++round) {
    const int n = 5;
    const int targets = 1 + static_cast<int>(random.next() % 4);
    auto values = [&] {
      std::vector<int16_t> v(3 * n);
      for (int16_t& x : v) x = static_cast<int16_t>(static_cast<int32_t>(random.next() % 2001) - 1000);
      return v;
    };
    const float scale = static_cast<float>(random.uniform(0.001, 0.02));
    const std::vector<float> bias = {static_cast<float>(random.uniform(-3, 3)), static_cast<float>(random.uniform(-3, 3)),
                                     static_cast<float>(random.uniform(-3, 3))};
    const std::vector<int16_t> b = values();
    VertexBuffer* base = positions(b, scale, bias);
    std::vector<VertexBuffer*> ts;
    std::vector<std::vector<int16_t>> tv;
    std::vector<float> weights;
    for (int k = 0; k < targets; ++k) {
      tv.push_back(values());
      // A target's own scale is ignored: the base's converts it.
      ts.push_back(positions(tv.back(), 5.0f));
      weights.push_back(static_cast<float>(random.uniform(-0.5, 1.0)));
    }
    TriangleStripArray* s = strip(0, {3});
    MorphingMesh* m = keepMesh(MorphingMesh::create(base, span<TriangleStripArray>({s}), none<Appearance>(), span(ts)));
    m->setWeights(pin(weights).get());
    ASSERT_TRUE(m->updateMorph());
    const int32_t* got = m->morphed.getPositionArray(1.0f);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int j = 0; j < 3 * n; ++j) {
      const int axis = j % 3;
      double sum = 1.0;
      double value = 0.0;
      // Each weight is truncated to 16.16 and each product shifted: an error of one unit of
      // 1/65536 per term and per unit of the term's value.
      double bound = 0.0;
      for (int k = 0; k < targets; ++k) {
        sum -= weights[k];
        const double v = tv[k][j] * static_cast<double>(scale) + bias[axis];
        value += weights[k] * v;
        bound += (std::fabs(v) + 2.0) / 65536.0;
      }
      const double vb = b[j] * static_cast<double>(scale) + bias[axis];
      value += sum * vb;
      bound += (std::fabs(vb) + 2.0) / 65536.0;
      EXPECT_NEAR(got[j] / 65536.0, value, bound) << "round " << round << " value " << j;
      lo[axis] = std::min(lo[axis], value);
      hi[axis] = std::max(hi[axis], value);
    }
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(m->morphed.boundsMin[axis] / 65536.0, lo[axis], 2e-3);
      EXPECT_NEAR(m->morphed.boundsMax[axis] / 65536.0, hi[axis], 2e-3);
    }
  }
}

// ---- SkinnedMesh ----------------------------------------------------------------------------------

class SkinTest : public MeshTest {
 protected:
  // A mesh of n vertices along x (vertex i at (i, 0, 0)) with a skeleton of two bones.
  void build(int n) {
    std::vector<int16_t> p(3 * n, 0);
    for (int i = 0; i < n; ++i) p[3 * i] = static_cast<int16_t>(i);
    vb = positions(p);
    skeleton = keep(Group::create());
    boneA = keep(Group::create());
    boneB = keep(Group::create());
    skeleton->linkChild(boneA);
    skeleton->linkChild(boneB);
    mesh = keepMesh(SkinnedMesh::create(vb, span<TriangleStripArray>({strip(0, {3})}), none<Appearance>(), skeleton));
    ASSERT_NE(mesh, nullptr);
  }
  std::vector<double> position(int i) {
    const int32_t* p = mesh->skinned.getPositionArray(1.0f);
    return {p[3 * i] / 65536.0, p[3 * i + 1] / 65536.0, p[3 * i + 2] / 65536.0};
  }
  VertexBuffer* vb = nullptr;
  Group* skeleton = nullptr;
  Group* boneA = nullptr;
  Group* boneB = nullptr;
  SkinnedMesh* mesh = nullptr;
};

TEST_F(SkinTest, OneBoneMovesExactlyItsVertices) {
  build(12);
  mesh->addTransform(boneA, 5, 0, 10);
  auto indices = pin(std::vector<int32_t>(10));
  auto weights = pin(std::vector<float>(10));
  EXPECT_EQ(mesh->getBoneVertices(boneA, indices.get(), weights.get()), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ((*indices)[i], i);
    EXPECT_EQ((*weights)[i], 1.0f);
  }
  boneA->setTranslation(0.0f, 2.0f, 0.0f);
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  EXPECT_EQ(position(3), (std::vector<double>{3, 2, 0}));
  EXPECT_EQ(position(11), (std::vector<double>{11, 0, 0}));
  EXPECT_EQ(mesh->skinned.boundsMin[1], 0) << "vertices no bone moves are in the box too";
  EXPECT_EQ(mesh->skinned.boundsMax[1], 2 << 16);
  // Nothing moved: the next update does no work and keeps the result.
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  EXPECT_EQ(position(3), (std::vector<double>{3, 2, 0}));
  Transform t;
  t.m[0] = 7.0f;
  mesh->getBoneTransform(boneB, &t);
  EXPECT_EQ(t.m[0], 7.0f) << "an unbound bone leaves the transform alone";
}

// Whoever computes a bone's composite first clears its change flag (a light or camera below the
// bone, alignment, picking, an earlier queue item): the skin still follows the bone, on the
// disjoint and on the overlapping path, and a skin left alone by its bones is not redone.
TEST_F(SkinTest, TheSkinFollowsABoneWhoseCompositeSomethingElseReadFirst) {
  for (bool overlapping : {false, true}) {
    build(4);
    mesh->addTransform(boneA, 1, 0, 4);
    if (overlapping) mesh->addTransform(boneB, 1, 2, 2);
    boneA->setTranslation(0.0f, 2.0f, 0.0f);
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    EXPECT_EQ(position(0), (std::vector<double>{0, 2, 0}));
    Group* underBone = keep(Group::create());  // stands for a light or camera on the bone
    boneA->linkChild(underBone);
    boneA->setTranslation(0.0f, 5.0f, 0.0f);
    underBone->getCompositeTransform(nullptr);  // clears boneA's flag on the way
    ASSERT_EQ(boneA->compositeDirty, 0);
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    EXPECT_EQ(position(0), (std::vector<double>{0, 5, 0})) << (overlapping ? "overlapping" : "disjoint");
    // Moving the mesh itself changes every skinning matrix too.
    mesh->setTranslation(1.0f, 0.0f, 0.0f);
    mesh->getCompositeTransform(nullptr);
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    EXPECT_EQ(position(0), (std::vector<double>{0, 5, 0})) << "a bone below the mesh moves with it";
    // Unchanged bones: the cached result stands and nothing is allocated.
    const int64_t blocks = m3g_liveBlocks();
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    EXPECT_EQ(m3g_liveBlocks(), blocks);
  }
}

// The matrices of a skinning come from the shared free list: once it holds enough, skinning on the
// overlapping path allocates nothing; addTransforms puts its bindings in one block, and a binding
// that fails keeps the ones before it.
TEST_F(SkinTest, SkinningReusesRecordsAndAddTransformsFillsOneBlock) {
  build(6);
  auto params = pin(std::vector<int32_t>{0, 4, 1, 2, 4, 3, 1, 2, 5});
  Node* bones[] = {boneA, boneB, boneA};
  mesh->addTransforms({bones, 3, true}, params.get(), 3);
  ASSERT_EQ(takePending(), "");
  ASSERT_NE(mesh->skinned.bindingBlock, nullptr);
  EXPECT_EQ(mesh->skinned.bindingBlock->used, 3);
  EXPECT_EQ(mesh->skinned.bindingBlock->next, nullptr) << "one block for the three";
  EXPECT_EQ(mesh->skinned.disjoint, 0);
  // The first two skinnings fill the list: one set of matrices in use, one being made.
  for (int round = 0; round < 4; ++round) {
    boneA->setTranslation(0.0f, static_cast<float>(round + 1), 0.0f);
    boneB->setTranslation(static_cast<float>(round + 1), 0.0f, 0.0f);
    const int64_t blocks = m3g_liveBlocks();
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    if (round > 1) {
      EXPECT_EQ(m3g_liveBlocks(), blocks) << "round " << round << " allocated";
    }
  }
  EXPECT_GT(m3g_skinFreeRecords(), 0);
  // A bone outside the mesh stops addTransforms at that binding.
  Group* stranger = keep(Group::create());
  Node* more[] = {boneB, stranger, boneA};
  mesh->addTransforms({more, 3, true}, params.get(), 3);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(mesh->skinned.bindingBlock->used, 1);
  int bindings = 0;
  for (const BoneBinding* b = mesh->skinned.bindings; b != nullptr; b = b->next) ++bindings;
  EXPECT_EQ(bindings, 4);
}

TEST_F(SkinTest, TwoWeightsBlendAndReportTheirShares) {
  build(4);
  mesh->addTransform(boneA, 1, 0, 4);
  mesh->addTransform(boneB, 3, 0, 4);
  EXPECT_EQ(mesh->skinned.disjoint, 0);
  auto indices = pin(std::vector<int32_t>(4));
  auto weights = pin(std::vector<float>(4));
  ASSERT_EQ(mesh->getBoneVertices(boneA, indices.get(), weights.get()), 4);
  EXPECT_EQ((*weights)[0], 0.25f);
  mesh->getBoneVertices(boneB, indices.get(), weights.get());
  EXPECT_EQ((*weights)[3], 0.75f);
  boneA->setTranslation(4.0f, 0.0f, 0.0f);
  boneB->setTranslation(0.0f, 8.0f, 0.0f);
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  EXPECT_EQ(position(2), (std::vector<double>{3, 6, 0}));
  EXPECT_EQ(mesh->getBoneVertices(boneA, indices.get(), nullptr), 4);
  EXPECT_EQ(mesh->getBoneVertices(boneA, pin(std::vector<int32_t>(3)).get(), weights.get()), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(mesh->getBoneVertices(mesh, indices.get(), weights.get()), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument) << "the mesh itself is not below the mesh";
}

TEST_F(SkinTest, HeavyWeightsTakeTheFloatPathAndEqualWeightsTheFirstTwo) {
  build(3);
  Group* boneC = keep(Group::create());
  skeleton->linkChild(boneC);
  mesh->addTransform(boneA, 20000, 0, 1);
  mesh->addTransform(boneB, 10000, 0, 1);
  boneA->setTranslation(3.0f, 0.0f, 0.0f);
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  // The share of the first slot (the bindings' order follows the bones' addresses): 20000 against
  // 10000 gives f = 43690 (0.6666 x 65536 truncated in float), 10000 against 20000 f = 21845.
  const bool aFirst = mesh->skinned.influences[0]->bone == boneA;
  const int64_t shareA = aFirst ? 43690 : 0x10000 - 21845;
  EXPECT_EQ(mesh->skinned.getPositionArray(1.0f)[0], static_cast<int32_t>((int64_t{3 << 16} * shareA) >> 16));
  // Three equal bindings on vertex 2: the two first in list order.
  mesh->addTransform(boneC, 7, 2, 1);
  mesh->addTransform(boneA, 7, 2, 1);
  mesh->addTransform(boneB, 7, 2, 1);
  ASSERT_GE(mesh->skinned.prepare(), 0);
  const BoneBinding* a = mesh->skinned.influences[4];
  const BoneBinding* b = mesh->skinned.influences[5];
  const BoneBinding* first = nullptr;
  const BoneBinding* second = nullptr;
  for (const BoneBinding* x = mesh->skinned.bindings; x != nullptr; x = x->next) {
    if (x->firstVertex != 2) continue;
    if (first == nullptr) {
      first = x;
    } else if (second == nullptr) {
      second = x;
    }
  }
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second);
}

TEST_F(SkinTest, BindingChecksAndRangesPastTheVertices) {
  build(3);
  mesh->addTransform(boneA, 1, 65535, 1);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  mesh->addTransform(boneA, 1, 1, 0x7FFFFFFF);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds) << "first + count in 64 bits";
  mesh->addTransform(boneA, 0, 0, 1);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  Owned<Group> outside(Group::create());
  mesh->addTransform(outside.get(), 1, 0, 1);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  // Accepted when bound, refused when skinned; the bone query reports only existing vertices.
  mesh->addTransform(boneA, 0x7FFFFFFF, 1, 5);
  mesh->addTransform(boneB, 0x7FFFFFFF, 1, 5);
  EXPECT_EQ(takePending(), "");
  auto indices = pin(std::vector<int32_t>(5));
  auto weights = pin(std::vector<float>(5));
  EXPECT_EQ(mesh->getBoneVertices(boneA, indices.get(), weights.get()), 2);
  EXPECT_EQ((*weights)[0], 0.5f) << "weight sums past the int range";
  EXPECT_FALSE(mesh->updateSkin(nullptr));
  EXPECT_EQ(takePending(), testing::kIllegalState);
}

TEST_F(SkinTest, WithoutBindingsTheRestPoseStays) {
  build(4);
  boneA->setTranslation(5, 5, 5);
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  EXPECT_EQ(position(3), (std::vector<double>{3, 0, 0}));
  EXPECT_EQ(mesh->skinned.boundsMax[0], 3 << 16);
  EXPECT_EQ(mesh->skinned.boundsMin[0], 0);
}

// Random rest poses, moved bones and overlapping weights against the blend computed in double.
TEST_F(SkinTest, SkinningAgreesWithDoubleReference) {
  testing::Random random(1729);
  for (int round = 0; round < 10; ++round) {
    objects_.clear();
    meshes_.clear();
    const int n = 8;
    build(n);
    struct Pose {
      double t[3], angle, axis[3];
    };
    auto randomPose = [&] {
      Pose p;
      for (double& x : p.t) x = random.uniform(-3, 3);
      p.angle = random.uniform(-90, 90);
      for (double& x : p.axis) x = random.uniform(-1, 1);
      return p;
    };
    auto apply = [](Node* g, const Pose& p) {
      g->setTranslation(static_cast<float>(p.t[0]), static_cast<float>(p.t[1]), static_cast<float>(p.t[2]));
      g->setOrientationAxisAngle(static_cast<float>(p.angle), static_cast<float>(p.axis[0]),
                                 static_cast<float>(p.axis[1]), static_cast<float>(p.axis[2]));
    };
    auto matrix = [](const Pose& p) {
      Mat t = {1, 0, 0, p.t[0], 0, 1, 0, p.t[1], 0, 0, 1, p.t[2], 0, 0, 0, 1};
      return testing::multiply(t, testing::axisRotation(p.angle, p.axis[0], p.axis[1], p.axis[2]));
    };
    const Pose meshPose = randomPose();
    apply(mesh, meshPose);
    const Pose restA = randomPose(), restB = randomPose();
    apply(boneA, restA);
    apply(boneB, restB);
    const int32_t wa = 1 + static_cast<int32_t>(random.next() % 20);
    const int32_t wb = 1 + static_cast<int32_t>(random.next() % 20);
    mesh->addTransform(boneA, wa, 0, 6);
    mesh->addTransform(boneB, wb, 3, 5);
    const Pose nowA = randomPose(), nowB = randomPose();
    apply(boneA, nowA);
    apply(boneB, nowB);
    ASSERT_TRUE(mesh->updateSkin(nullptr));
    // S(bone) = inverse(W(mesh)) x W(bone) x inverse(W_rest(bone)) x W_rest(mesh), where the
    // bones hang from the mesh, so inverse(W(mesh)) x W(bone) is the bone's own matrix.
    auto skin = [&](const Pose& now, const Pose& rest) {
      Mat restInverse;
      EXPECT_TRUE(testing::invert(matrix(rest), &restInverse));
      return testing::multiply(matrix(now), restInverse);
    };
    const Mat sa = skin(nowA, restA);
    const Mat sb = skin(nowB, restB);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int v = 0; v < n; ++v) {
      const bool inA = v < 6, inB = v >= 3;
      Mat m{};
      const double f = inA && inB ? static_cast<double>(wa) / (wa + wb) : (inA ? 1.0 : 0.0);
      for (int i = 0; i < 16; ++i) m[i] = f * sa[i] + (inB ? 1.0 - f : 0.0) * sb[i];
      const double p[3] = {static_cast<double>(v), 0, 0};
      const std::vector<double> got = position(v);
      for (int r = 0; r < 3; ++r) {
        const double expected = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
        EXPECT_NEAR(got[r], expected, 2e-3) << "round " << round << " vertex " << v << " row " << r;
        lo[r] = std::min(lo[r], expected);
        hi[r] = std::max(hi[r], expected);
      }
    }
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(mesh->skinned.boundsMin[r] / 65536.0, lo[r], 2e-3);
      EXPECT_NEAR(mesh->skinned.boundsMax[r] / 65536.0, hi[r], 2e-3);
    }
  }
}

TEST_F(SkinTest, DuplicateBindsTheCopiesOfTheBones) {
  build(4);
  mesh->addTransform(boneA, 1, 0, 2);
  Group* skeletonCopy = keep(Group::duplicate(skeleton));
  Group* aCopy = keep(Group::duplicate(boneA));
  Group* bCopy = keep(Group::duplicate(boneB));
  skeletonCopy->linkChild(aCopy);
  skeletonCopy->linkChild(bCopy);
  SkinnedMesh* copy = keepMesh(SkinnedMesh::duplicate(mesh, skeletonCopy));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->skinned.bindings, nullptr);
  EXPECT_EQ(copy->skinned.bindings->bone, aCopy);
  aCopy->setTranslation(0, 0, 1);
  ASSERT_TRUE(copy->updateSkin(nullptr));
  EXPECT_EQ(copy->skinned.getPositionArray(1.0f)[5], 1 << 16);
  ASSERT_TRUE(mesh->updateSkin(nullptr));
  EXPECT_EQ(mesh->skinned.getPositionArray(1.0f)[5], 0) << "the source's bone did not move";
}

// ---- Drawing through the dispatch table -----------------------------------------------------------

TEST_F(MeshTest, DrawingHandsTheRenderBuffersCachesToGL) {
  VertexBuffer* base = positions({0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0}, 0.5f, {1, 0, 0});
  VertexArray* uv = keep(VertexArray::create(4, 2, 1));
  uv->setBytes(0, 4, pin(std::vector<int8_t>{0, 0, 1, 0, 0, 1, 1, 1}).get());
  base->setTexCoords(0, uv, 1.0f, nullptr);
  base->setDefaultColor(static_cast<int32_t>(0x80FF0000u));
  VertexBuffer* target = positions({0, 0, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2}, 7.0f);
  TriangleStripArray* s = keep(TriangleStripArray::createExplicit(pin(std::vector<int32_t>{0, 1, 2, 3}).get(),
                                                                   pin(std::vector<int32_t>{4}).get()));
  Appearance* a = keep(Appearance::create());
  MorphingMesh* m = keepMesh(
      MorphingMesh::create(base, span<TriangleStripArray>({s}), span<Appearance>({a}), span<VertexBuffer>({target})));
  m->setWeights(pin(std::vector<float>{0.5f}).get());
  GLRecorder gl;
  testing::drawMesh(*m, 0x8000);
  const auto address = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
  const std::vector<GLCall> expected = {
      {"glVertexPointer", {3, GL_FIXED, 0, address(m->morphed.positionCache.values)}},
      {"glDisableClientState", {GL_NORMAL_ARRAY}},
      {"glDisableClientState", {GL_COLOR_ARRAY}},
      // No colour arrays: the default colours blend (the target's is white), alpha scaled by 0.5.
      {"glColor4x", {0xFFFF, 128 * 257, 128 * 257, (192 * 257) >> 1}},
      {"glClientActiveTexture", {GL_TEXTURE0}},
      {"glEnableClientState", {GL_TEXTURE_COORD_ARRAY}},
      {"glTexCoordPointer", {2, GL_FIXED, 0, address(m->morphed.texCoordCache[0].values)}},
      {"glClientActiveTexture", {GL_TEXTURE0 + 1}},
      {"glDisableClientState", {GL_TEXTURE_COORD_ARRAY}},
      {"glDrawElements", {GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, address(s->indices)}},
  };
  EXPECT_EQ(GLRecorder::calls(), expected);
  // What the vertex pointer points at: base and target blended half and half, with the base's
  // scale and bias for both: z = 0.5 x (2 x 0.5).
  EXPECT_EQ(cacheOf(m->morphed.positionCache.values, 3), (std::vector<int32_t>{0x10000, 0, 0x8000}));
}

}  // namespace
}  // namespace vorn::m3g
