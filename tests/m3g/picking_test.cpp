// Picking: the triangle test and the acceptance of hits, the search below a Group (scope, picking
// switches, order), ray and viewport picks of meshes against a double-precision reference (hit
// distance, submesh, normal and texture coordinates), deformed meshes, and sprite picks.
#include <cmath>
#include <vector>

#include "m3g/camera.h"
#include "m3g/group.h"
#include "m3g/image2d.h"
#include "m3g/mesh.h"
#include "m3g/morphing_mesh.h"
#include "m3g/ray_intersection.h"
#include "m3g/skinned_mesh.h"
#include "m3g/sprite3d.h"
#include "m3g/texture2d.h"
#include "tests/m3g/matrix_reference.h"
#include "tests/m3g/mesh_fixture.h"

namespace vorn::m3g {
namespace {

using testing::M3gTest;
using testing::Mat;
using testing::Owned;
using testing::pin;

template <class T>
ObjectSpan<T> span(const std::vector<T*>& v) {
  return {v.data(), static_cast<int32_t>(v.size()), true};
}

class PickTest : public M3gTest {
 protected:
  void SetUp() override {
    M3gTest::SetUp();
    root = keep(Group::create());
    record = RayIntersection::create();
  }
  void TearDown() override {
    RayIntersection::finalize(record);
    objects_.clear();
    M3gTest::TearDown();
  }
  template <class T>
  T* keep(T* o) {
    objects_.emplace_back(o);
    return o;
  }
  VertexArray* shorts(int components, const std::vector<int16_t>& v) {
    VertexArray* a = keep(VertexArray::create(static_cast<int32_t>(v.size()) / components, components, 2));
    a->setShorts(0, a->vertexCount(), pin(v).get());
    return a;
  }
  // A unit quad in the mesh's z = 0 plane, (-1,-1)..(1,1) through scale 1/100 and bias, with
  // normals and texture coordinates, drawn as one strip of two triangles.
  Mesh* quad(Appearance* appearance, float z = 0.0f) {
    VertexBuffer* vb = keep(VertexBuffer::create());
    vb->setPositions(shorts(3, {-100, -100, 0, 100, -100, 0, -100, 100, 0, 100, 100, 0}), 0.01f,
                     pin(std::vector<float>{0, 0, z}).get());
    vb->setNormals(shorts(3, {0, 0, 10, 0, 0, 10, 0, 3, 4, 0, 0, 10}));
    vb->setTexCoords(0, shorts(2, {0, 0, 4, 0, 0, 4, 4, 4}), 0.25f, nullptr);
    TriangleStripArray* s = keep(TriangleStripArray::createImplicit(0, pin(std::vector<int32_t>{4}).get()));
    Mesh* m = keep(Mesh::create(vb, span<TriangleStripArray>({s}), span<Appearance>({appearance})));
    return m;
  }
  float distance() const { return record->getDistance(); }

  Group* root = nullptr;
  RayIntersection* record = nullptr;
  std::vector<Owned<Object3D>> objects_;
};

TEST_F(PickTest, RayPickReportsDistanceInDirectionVectors) {
  Appearance* a = keep(Appearance::create());
  Mesh* m = quad(a, -4.0f);
  root->linkChild(m);
  EXPECT_EQ(m3g_pickRay(root, -1, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f, -2.0f, record), m);
  EXPECT_EQ(distance(), 2.0f);
  EXPECT_EQ(record->getSubmeshIndex(), 0);
  auto ray = pin(std::vector<float>(6));
  record->getRay(ray.get());
  EXPECT_EQ(testing::contents(*ray), (std::vector<float>{0.25f, 0.25f, 0, 0, 0, -2}));
  EXPECT_EQ(record->getTextureS(2), 0.0f);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  // Away from the quad, and from its plane itself (t = 0): no hit, the record reset.
  EXPECT_EQ(m3g_pickRay(root, -1, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, record), nullptr);
  EXPECT_EQ(record->words[RayIntersection::BEST_T], 0x7FFF0000);
  EXPECT_EQ(m3g_pickRay(root, -1, 0.0f, 0.0f, -4.0f, 0.0f, 0.0f, -1.0f, record), nullptr);
}

// Hit normals are made unit length with their squares summed in 64 bits (full-range 16-bit normals
// overflow 32), and a normal of no length reports (0, 0, 1) instead of dividing by 0.
TEST_F(PickTest, HitNormalsOfAnyLength) {
  Appearance* a = keep(Appearance::create());
  Mesh* m = quad(a);
  root->linkChild(m);
  struct Case {
    int16_t x, y, z;
    float nx, ny, nz;
  };
  for (const Case& c : {Case{32767, 32767, 32767, 0.57735f, 0.57735f, 0.57735f}, Case{-32768, 0, 0, -1, 0, 0},
                        Case{0, 0, 0, 0, 0, 1}}) {
    m->vertexBuffer->setNormals(shorts(3, std::vector<int16_t>{c.x, c.y, c.z, c.x, c.y, c.z, c.x, c.y, c.z, c.x, c.y, c.z}));
    ASSERT_EQ(m3g_pickRay(root, -1, 0.25f, 0.25f, 1, 0, 0, -1, record), m);
    EXPECT_NEAR(record->getNormalX(), c.nx, 1e-4) << c.x;
    EXPECT_NEAR(record->getNormalY(), c.ny, 1e-4) << c.x;
    EXPECT_NEAR(record->getNormalZ(), c.nz, 1e-4) << c.x;
  }
}

TEST_F(PickTest, CullingDecidesWhichFacesCount) {
  Appearance* a = keep(Appearance::create());
  PolygonMode* p = keep(PolygonMode::create(nullptr));
  a->setPolygonMode(p);
  root->linkChild(quad(a));
  // From +z the ray meets the counter-clockwise front face; from -z the back face.
  struct Case {
    int32_t culling, winding;
    float fromZ;
    bool hit;
  };
  for (const Case& c : {Case{PolygonMode::CULL_BACK, PolygonMode::WINDING_CCW, 5, true},
                        Case{PolygonMode::CULL_BACK, PolygonMode::WINDING_CCW, -5, false},
                        Case{PolygonMode::CULL_FRONT, PolygonMode::WINDING_CCW, 5, false},
                        Case{PolygonMode::CULL_FRONT, PolygonMode::WINDING_CCW, -5, true},
                        Case{PolygonMode::CULL_NONE, PolygonMode::WINDING_CCW, -5, true},
                        Case{PolygonMode::CULL_BACK, PolygonMode::WINDING_CW, -5, true},
                        Case{PolygonMode::CULL_BACK, PolygonMode::WINDING_CW, 5, false}}) {
    p->setCulling(c.culling);
    p->setWinding(c.winding);
    // Both triangles of the strip (even and odd parity) face the same way.
    for (float x : {-0.5f, 0.5f}) {
      const bool hit = m3g_pickRay(root, -1, x, x, c.fromZ, 0, 0, -c.fromZ, record) != nullptr;
      EXPECT_EQ(hit, c.hit) << c.culling << " " << c.winding << " " << c.fromZ << " " << x;
    }
  }
}

TEST_F(PickTest, SearchOrderScopeAndSwitches) {
  Appearance* a = keep(Appearance::create());
  // Two submeshes over the same quad: the first one tested (the higher index) wins the tie.
  VertexBuffer* vb = keep(VertexBuffer::create());
  vb->setPositions(shorts(3, {-1, -1, 0, 1, -1, 0, -1, 1, 0}), 1.0f, nullptr);
  TriangleStripArray* s = keep(TriangleStripArray::createImplicit(0, pin(std::vector<int32_t>{3}).get()));
  Mesh* twice = keep(Mesh::create(vb, span<TriangleStripArray>({s, s}), span<Appearance>({a, a})));
  Group* g = keep(Group::create());
  g->linkChild(twice);
  root->linkChild(g);
  EXPECT_EQ(m3g_pickRay(root, -1, -0.5f, -0.5f, 1, 0, 0, -1, record), twice);
  EXPECT_EQ(record->getSubmeshIndex(), 1);
  twice->setScope(2);
  EXPECT_EQ(m3g_pickRay(root, 1, -0.5f, -0.5f, 1, 0, 0, -1, record), nullptr);
  EXPECT_EQ(m3g_pickRay(root, 3, -0.5f, -0.5f, 1, 0, 0, -1, record), twice);
  g->setScope(0);  // a group's own scope never stops the search
  EXPECT_EQ(m3g_pickRay(root, 2, -0.5f, -0.5f, 1, 0, 0, -1, record), twice);
  g->setPickingEnable(false);
  EXPECT_EQ(m3g_pickRay(root, -1, -0.5f, -0.5f, 1, 0, 0, -1, record), nullptr);
  EXPECT_EQ(m3g_pickRay(g, -1, -0.5f, -0.5f, 1, 0, 0, -1, record), nullptr) << "also when picked on itself";
  g->setPickingEnable(true);
  // A submesh without an appearance is never hit; an index past the vertices ends the mesh's test.
  twice->setAppearance(0, nullptr);
  twice->setAppearance(1, nullptr);
  EXPECT_EQ(m3g_pickRay(root, -1, -0.5f, -0.5f, 1, 0, 0, -1, record), nullptr);
  TriangleStripArray* past = keep(TriangleStripArray::createImplicit(1, pin(std::vector<int32_t>{3}).get()));
  Mesh* broken = keep(Mesh::create(vb, span<TriangleStripArray>({past}), span<Appearance>({a})));
  root->linkChild(broken);
  EXPECT_EQ(m3g_pickRay(root, -1, -0.5f, -0.5f, 1, 0, 0, -1, record), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalState);
}

// Random mesh poses and rays into the quad against Moller-Trumbore in double precision: distance,
// normal (the interpolated raw normal made unit length, in the mesh's coordinates) and texture
// coordinates through the texture's transform.
TEST_F(PickTest, RayPicksAgreeWithDoubleReference) {
  Appearance* a = keep(Appearance::create());
  Image2D* image = keep(Image2D::createMutable(ImageFormat::RGB, 8, 8));
  Texture2D* texture = keep(Texture2D::create(image));
  texture->setTranslation(0.5f, 0.0f, 0.0f);
  texture->setScale(2.0f, 1.0f, 1.0f);
  a->setTexture(0, texture);
  PolygonMode* p = keep(PolygonMode::create(nullptr));
  p->setCulling(PolygonMode::CULL_NONE);
  a->setPolygonMode(p);
  Mesh* m = quad(a);
  root->linkChild(m);
  testing::Random random(116);
  const double corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  const double normals[4][3] = {{0, 0, 10}, {0, 0, 10}, {0, 3, 4}, {0, 0, 10}};
  const double uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  int hits = 0;
  for (int round = 0; round < 200; ++round) {
    const double t[3] = {random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(-5, 5)};
    const double angle = random.uniform(-180, 180);
    const double axis[3] = {random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)};
    m->setTranslation(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
    m->setOrientationAxisAngle(static_cast<float>(angle), static_cast<float>(axis[0]), static_cast<float>(axis[1]),
                               static_cast<float>(axis[2]));
    const Mat world = testing::multiply(Mat{1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2], 0, 0, 0, 1},
                                        testing::axisRotation(angle, axis[0], axis[1], axis[2]));
    auto toWorld = [&](const double* p, double* out) {
      for (int r = 0; r < 3; ++r) out[r] = world[4 * r] * p[0] + world[4 * r + 1] * p[1] + world[4 * r + 2] * p[2] + world[4 * r + 3];
    };
    // A target inside the quad, an origin off its plane.
    const double target[3] = {random.uniform(-0.9, 0.9), random.uniform(-0.9, 0.9), 0};
    double targetWorld[3], origin[3];
    toWorld(target, targetWorld);
    for (int i = 0; i < 3; ++i) origin[i] = targetWorld[i] + random.uniform(-3, 3);
    double dir[3];
    const double k = random.uniform(0.3, 1.5);
    for (int i = 0; i < 3; ++i) dir[i] = (targetWorld[i] - origin[i]) * k;
    // The reference: both strip triangles (0 1 2) and (1 2 3) in world space.
    double best = 1e30, bu = 0, bv = 0;
    int bestTri = -1;
    for (int tri = 0; tri < 2; ++tri) {
      double p[3][3];
      for (int j = 0; j < 3; ++j) toWorld(corners[tri + j], p[j]);
      double e1[3], e2[3], s[3], pv[3], q[3];
      for (int i = 0; i < 3; ++i) {
        e1[i] = p[1][i] - p[0][i];
        e2[i] = p[2][i] - p[0][i];
        s[i] = origin[i] - p[0][i];
      }
      auto cross = [](const double* x, const double* y, double* o) {
        o[0] = x[1] * y[2] - x[2] * y[1];
        o[1] = x[2] * y[0] - x[0] * y[2];
        o[2] = x[0] * y[1] - x[1] * y[0];
      };
      auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
      cross(dir, e2, pv);
      const double det = dot(pv, e1);
      if (std::fabs(det) < 0.02) continue;
      const double u = dot(s, pv) / det;
      cross(s, e1, q);
      const double v = dot(dir, q) / det;
      if (u < 1e-4 || v < 1e-4 || u + v > 1 - 1e-4 || u > 1) continue;
      const double d = dot(e2, q) / det;
      if (d < best) {
        best = d;
        bu = u;
        bv = v;
        bestTri = tri;
      }
    }
    if (bestTri < 0) continue;
    ++hits;
    ASSERT_EQ(m3g_pickRay(root, -1, static_cast<float>(origin[0]), static_cast<float>(origin[1]),
                          static_cast<float>(origin[2]), static_cast<float>(dir[0]), static_cast<float>(dir[1]),
                          static_cast<float>(dir[2]), record),
              m)
        << "round " << round;
    EXPECT_NEAR(distance(), best, 1e-3 * (1 + best)) << "round " << round;
    const double w0 = 1 - bu - bv;
    double n[3], s = 0, tt = 0;
    for (int c = 0; c < 3; ++c)
      n[c] = w0 * normals[bestTri][c] + bu * normals[bestTri + 1][c] + bv * normals[bestTri + 2][c];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    EXPECT_NEAR(record->getNormalY(), n[1] / len, 2e-3) << "round " << round;
    EXPECT_NEAR(record->getNormalZ(), n[2] / len, 2e-3) << "round " << round;
    s = w0 * uv[bestTri][0] + bu * uv[bestTri + 1][0] + bv * uv[bestTri + 2][0];
    tt = w0 * uv[bestTri][1] + bu * uv[bestTri + 1][1] + bv * uv[bestTri + 2][1];
    // The texture transform: translate by 0.5 after scaling s by 2 (which doubles the error of the
    // single-precision barycentrics too).
    EXPECT_NEAR(record->getTextureS(0), 2 * s + 0.5, 4e-3) << "round " << round;
    EXPECT_NEAR(record->getTextureT(0), tt, 2e-3) << "round " << round;
    EXPECT_EQ(record->getTextureS(1), 0.0f);
  }
  EXPECT_GT(hits, 150);
}

TEST_F(PickTest, ViewportPickThroughTheCentre) {
  Appearance* a = keep(Appearance::create());
  Mesh* m = quad(a, -10.0f);
  Camera* camera = keep(Camera::create());
  camera->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
  camera->setTranslation(0.0f, 0.0f, 5.0f);
  root->linkChild(m);
  root->linkChild(camera);
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.5f, 0.5f, camera, record), m);
  // The camera is 15 from the quad; the ray runs from the near plane (1) to the far one (100).
  EXPECT_NEAR(distance(), (15.0 - 1.0) / 99.0, 1e-4);
  EXPECT_NEAR(record->getTextureS(0), 0.5, 1e-3);
  // The corner of the viewport looks past the quad.
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.0f, 0.0f, camera, record), nullptr);
  // Picked from a group below the root: the ray is in that group's coordinates.
  Group* inner = keep(Group::create());
  inner->setTranslation(0.0f, 0.0f, -10.0f);
  root->unlinkChild(1);  // m
  inner->linkChild(m);
  m->setTranslation(0.0f, 0.0f, 10.0f);
  root->linkChild(inner);
  EXPECT_EQ(m3g_pickViewport(inner, -1, 0.5f, 0.5f, camera, record), m);
  EXPECT_NEAR(distance(), 14.0 / 99.0, 1e-4);
}

TEST_F(PickTest, MorphedAndSkinnedMeshesArePickedWhereTheyAre) {
  Appearance* a = keep(Appearance::create());
  Mesh* base = quad(a);
  VertexBuffer* target = keep(VertexBuffer::create());
  target->setPositions(shorts(3, {-100, -100, -400, 100, -100, -400, -100, 100, -400, 100, 100, -400}), 1.0f, nullptr);
  MorphingMesh* morph = keep(MorphingMesh::create(base->vertexBuffer, span<TriangleStripArray>({base->indexBuffer(0)}),
                                                  span<Appearance>({a}), span<VertexBuffer>({target})));
  root->linkChild(morph);
  EXPECT_EQ(m3g_pickRay(root, -1, 0, 0, 10, 0, 0, -1, record), morph);
  EXPECT_NEAR(distance(), 10.0f, 1e-4);
  morph->setWeights(pin(std::vector<float>{0.5f}).get());
  EXPECT_EQ(m3g_pickRay(root, -1, 0, 0, 10, 0, 0, -1, record), morph);
  EXPECT_NEAR(distance(), 12.0f, 1e-4) << "the target moves the quad to z = -4 (scaled by the base's 0.01)";
  root->unlinkChild(0);

  Group* skeleton = keep(Group::create());
  Group* bone = keep(Group::create());
  skeleton->linkChild(bone);
  SkinnedMesh* skin = keep(SkinnedMesh::create(base->vertexBuffer, span<TriangleStripArray>({base->indexBuffer(0)}),
                                               span<Appearance>({a}), skeleton));
  skin->addTransform(bone, 1, 0, 4);
  root->linkChild(skin);
  EXPECT_EQ(m3g_pickRay(root, -1, 0, 0, 10, 0, 0, -1, record), skin);
  EXPECT_NEAR(distance(), 10.0f, 1e-4);
  bone->setTranslation(0, 0, 3);
  EXPECT_EQ(m3g_pickRay(root, -1, 0, 0, 10, 0, 0, -1, record), skin);
  EXPECT_NEAR(distance(), 7.0f, 1e-4) << "moving the bone moves the hit";
  bone->setTranslation(5, 0, 0);
  EXPECT_EQ(m3g_pickRay(root, -1, 0, 0, 10, 0, 0, -1, record), nullptr);
}

TEST_F(PickTest, SpritesAreHitByViewportPicksThroughTheirAlpha) {
  // A 2x1 RGBA image: left pixel alpha 127, right pixel alpha 128.
  Image2D* image = keep(Image2D::createPixels(ImageFormat::RGBA, 2, 1,
                                              pin(std::vector<uint8_t>{255, 0, 0, 127, 0, 255, 0, 128}).get()));
  Appearance* a = keep(Appearance::create());
  CompositingMode* c = keep(CompositingMode::create());
  c->setAlphaThreshold(0.5f);
  a->setCompositingMode(c);
  Sprite3D* sprite = keep(Sprite3D::create(true, image, a));
  sprite->setScale(2.0f, 2.0f, 1.0f);
  sprite->setTranslation(0.0f, 0.0f, -5.0f);
  Camera* camera = keep(Camera::create());
  camera->setPerspective(90.0f, 1.0f, 1.0f, 11.0f);
  root->linkChild(sprite);
  root->linkChild(camera);
  // The sprite spans x in [-1, 1] at distance 5: viewport x from 0.4 to 0.6.
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.45f, 0.5f, camera, record), nullptr) << "alpha 127 below 0.5";
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.55f, 0.5f, camera, record), sprite);
  EXPECT_NEAR(distance(), 0.4, 1e-3);  // eye depth 5 between the planes at 1 and 11
  EXPECT_NEAR(record->getTextureS(0), 0.75, 0.02);
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.7f, 0.5f, camera, record), nullptr);
  EXPECT_EQ(m3g_pickRay(root, -1, 0.5f, 0, 0, 0, 0, -1, record), nullptr) << "ray picks never hit sprites";
  sprite->setCrop(0, 0, -2, 1);
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.55f, 0.5f, camera, record), nullptr) << "a mirrored crop";
  sprite->setCrop(0, 0, 2, 1);
  Sprite3D* unscaled = keep(Sprite3D::create(false, image, a));
  root->unlinkChild(1);  // sprite
  unscaled->setTranslation(0.0f, 0.0f, -5.0f);
  root->linkChild(unscaled);
  EXPECT_EQ(m3g_pickViewport(root, -1, 0.5f, 0.5f, camera, record), nullptr);
}

}  // namespace
}  // namespace vorn::m3g
