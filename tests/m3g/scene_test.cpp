// The scene graph: Node and Group (child lists, alpha, composites, the transform between two
// nodes, alignment, scene-change marking), Camera, Light, World and Sprite3D, against the worked
// values of their behaviour and a double-precision reference.
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "m3g/animation_controller.h"
#include "m3g/animation_track.h"
#include "m3g/camera.h"
#include "m3g/fixed_matrix.h"
#include "m3g/gl_binding.h"
#include "m3g/group.h"
#include "m3g/image2d.h"
#include "m3g/light.h"
#include "m3g/scene.h"
#include "m3g/sprite3d.h"
#include "m3g/world.h"
#include "tests/m3g/m3g_fixture.h"
#include "wince_ui_testing.h"
#include "tests/m3g/matrix_reference.h"

namespace vorn::m3g {
namespace {

using testing::M3gTest;
using testing::Mat;

// Engine objects deleted with the test, as their peers' finalizers would.
struct Deleter {
  void operator()(Object3D* o) const { Object3D::destroy(o); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// A Graphics3D context as the scene classes see it.
class FakeContext : public RenderContext {
 public:
  int32_t renderMode() const override { return mode; }
  bool holdsLight(const Light* light) const override {
    for (const Light* l : lights)
      if (l == light) return true;
    return false;
  }
  int32_t mode = 0;
  std::vector<const Light*> lights;
};

class SceneTest : public M3gTest {
 protected:
  void SetUp() override {
    M3gTest::SetUp();
    globals().lightsChanged = 0;
  }
  void TearDown() override {
    owned_.clear();
    m3g_overrideContext(false, nullptr);
    M3gTest::TearDown();
  }
  void withContext() { m3g_overrideContext(true, &context_); }
  void withoutContext() { m3g_overrideContext(true, nullptr); }

  template <class T>
  T* keep(T* o) {
    owned_.emplace_back(o);
    return o;
  }
  Group* group() { return keep(Group::create()); }

  static Mat matrixOf(const Transform& t) {
    Mat m;
    for (int i = 0; i < 16; ++i) m[i] = t.m[i];
    return m;
  }
  static double distance(const Mat& a, const Mat& b) {
    double d = 0;
    for (int i = 0; i < 16; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
  }

  FakeContext context_;
  std::vector<Owned<Object3D>> owned_;
};

// ---- Group --------------------------------------------------------------------------------------

TEST_F(SceneTest, ChildrenAreLinkedNewestFirstAndUnlinkedByPosition) {
  Group* g = group();
  Group* a = group();
  Group* b = group();
  g->linkChild(a);
  g->linkChild(b);
  EXPECT_EQ(g->firstChild, b);
  EXPECT_EQ(b->nextSibling, a);
  EXPECT_EQ(a->parent, g);
  g->unlinkChild(5);  // past the end: nothing
  g->unlinkChild(-1);
  EXPECT_EQ(g->firstChild, b);
  g->unlinkChild(1);  // a, the older child
  EXPECT_EQ(g->firstChild, b);
  EXPECT_EQ(b->nextSibling, nullptr);
  EXPECT_EQ(a->parent, nullptr);
  g->unlinkChild(0);
  EXPECT_EQ(g->firstChild, nullptr);
  g->unlinkChild(0);  // an empty list
}

TEST_F(SceneTest, AlphaIsInheritedAndRecomputedOnLinking) {
  Group* g = group();
  Group* mid = group();
  Group* leaf = group();
  g->setAlphaFactor(0.5f);
  leaf->setAlphaFactor(0.5f);
  mid->linkChild(leaf);
  g->linkChild(mid);
  EXPECT_EQ(leaf->effectiveAlpha, 0x4000);
  g->setAlphaFactor(0.25f);  // the whole subtree follows
  EXPECT_EQ(leaf->effectiveAlpha, 0x2000);
  mid->unlinkChild(0);
  EXPECT_EQ(leaf->effectiveAlpha, 0x8000);
  EXPECT_EQ(leaf->getAlphaFactor(), 0.5f);

  // An ALPHA animation value is clamped into 0..1.
  uint8_t ok = 0;
  const float over = 1.5f;
  leaf->updateProperty(ALPHA, &over, 1, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(leaf->alphaFactor, 0x10000);
}

TEST_F(SceneTest, SceneChangesMarkEveryWorldOnlyWhileAContextExists) {
  World* w1 = keep(World::create());
  World* w2 = keep(World::create());
  Group* g = group();
  Group* child = group();
  w1->linkChild(g);
  EXPECT_EQ(w1->queueStale, 1);  // new Worlds start stale
  auto clear = [&] { w1->queueStale = w2->queueStale = 0; };

  withoutContext();
  clear();
  g->linkChild(child);
  EXPECT_EQ(w1->queueStale + w2->queueStale, 0);

  withContext();
  clear();
  g->unlinkChild(0);
  EXPECT_EQ(w1->queueStale, 1);
  EXPECT_EQ(w2->queueStale, 1);  // another World's queue too

  clear();
  child->setRenderingEnable(true);  // already enabled: no change
  child->setPickingEnable(false);
  child->setScope(3);
  child->setAlphaFactor(0.5f);
  EXPECT_EQ(w1->queueStale + w2->queueStale, 0);
  child->setRenderingEnable(false);
  EXPECT_EQ(w1->queueStale + w2->queueStale, 2);

  clear();
  uint8_t ok = 0;
  const float visible = 1.0f;
  child->updateProperty(VISIBILITY, &visible, 1, &ok);
  EXPECT_TRUE(child->isRenderingEnabled());
  EXPECT_EQ(w1->queueStale, 1);
}

TEST_F(SceneTest, LightsJoiningOrLeavingASceneSetTheLightsChangedFlag) {
  Group* g = group();
  Light* light = keep(Light::create());
  globals().lightsChanged = 0;
  g->linkChild(group());
  EXPECT_EQ(globals().lightsChanged, 0);
  g->linkChild(light);
  EXPECT_EQ(globals().lightsChanged, 1);
  globals().lightsChanged = 0;
  g->unlinkChild(0);
  EXPECT_EQ(globals().lightsChanged, 1);
}

TEST_F(SceneTest, GroupAnimationTakesTheSmallestValidityOfItsSubtree) {
  Group* g = group();
  EXPECT_EQ(g->animate(0), kValidForever);
  // A child whose track is a one-keyframe STEP loop of 70 ms at standing time.
  KeyframeSequence* s = keep(KeyframeSequence::create(1, 1, KeyframeSequence::STEP));
  s->keyValues[0] = 0.5f;
  s->duration = 70;
  s->repeatLoop = 1;
  AnimationController* c = keep(AnimationController::create());
  c->speed = 0.0f;
  AnimationTrack* t = keep(AnimationTrack::create(s, ALPHA));
  t->setController(c);
  Group* child = group();
  child->addAnimationTrack(t);
  g->linkChild(group());
  g->linkChild(child);
  EXPECT_EQ(g->animate(1000), 70);
  EXPECT_EQ(child->alphaFactor, 0x8000);
}

// ---- Composites and the transform between two nodes -----------------------------------------------

// A random chain of groups under a root, each with a random translation, rotation and scale.
class TransformTreeTest : public SceneTest {
 protected:
  Group* randomNode(testing::Random& r) {
    Group* g = group();
    g->setTranslation(float(r.uniform(-5, 5)), float(r.uniform(-5, 5)), float(r.uniform(-5, 5)));
    g->setOrientation(float(r.uniform(-180, 180)), float(r.uniform(-1, 1)), float(r.uniform(-1, 1)),
                      float(r.uniform(0.1, 1)));
    g->setScale(float(r.uniform(0.5, 2)), float(r.uniform(0.5, 2)), float(r.uniform(0.5, 2)));
    return g;
  }
  // The node's local matrix in double precision, from its components.
  static Mat local(const Node& n) {
    Mat t = {1, 0, 0, n.translation[0], 0, 1, 0, n.translation[1], 0, 0, 1, n.translation[2], 0, 0, 0, 1};
    const Mat r = testing::rotation(n.orientation[0], n.orientation[1], n.orientation[2], n.orientation[3]);
    const Mat s = {n.scaleFactors[0], 0, 0, 0, 0, n.scaleFactors[1], 0, 0, 0, 0, n.scaleFactors[2], 0, 0, 0, 0, 1};
    return testing::multiply(testing::multiply(t, r), s);
  }
  // The path from an ancestor (excluded) down to the node.
  static Mat pathFrom(const Node* ancestor, const Node* n) {
    Mat m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (; n != ancestor; n = n->parent) m = testing::multiply(local(*n), m);
    return m;
  }
};

TEST_F(TransformTreeTest, GetTransformToAgreesWithTheReference) {
  testing::Random r(28);
  for (int round = 0; round < 20; ++round) {
    // Two branches of random depth under a common root.
    Group* root = randomNode(r);
    Node* ends[2];
    for (Node*& end : ends) {
      Group* at = root;
      const int depth = 1 + static_cast<int>(r.next() % 4);
      for (int d = 0; d < depth; ++d) {
        Group* next = randomNode(r);
        at->linkChild(next);
        at = next;
      }
      end = at;
    }
    Transform t;
    ASSERT_TRUE(ends[0]->getTransformTo(ends[1], &t));
    Mat inverse;
    ASSERT_TRUE(testing::invert(pathFrom(root, ends[1]), &inverse));
    const Mat expected = testing::multiply(inverse, pathFrom(root, ends[0]));
    EXPECT_LT(distance(matrixOf(t), expected), 1e-3 * std::fmax(1.0, testing::largest(expected))) << round;

    // The cached composite up to the root agrees with the path from the root.
    const Mat composite = matrixOf(*ends[0]->getCompositeTransform(nullptr));
    EXPECT_LT(distance(composite, pathFrom(nullptr, ends[0])), 1e-3 * testing::largest(composite)) << round;
  }
}

TEST_F(TransformTreeTest, GetTransformToOtherTreesSelfAndNull) {
  testing::Random r(5);
  Group* a = randomNode(r);
  Group* b = randomNode(r);
  Transform t;
  t.setValues(std::array<float, 16>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}.data());
  EXPECT_FALSE(a->getTransformTo(b, &t));
  EXPECT_TRUE(t.isIdentity());
  EXPECT_TRUE(a->getTransformTo(a, &t));
  EXPECT_TRUE(t.isIdentity());
  EXPECT_FALSE(a->getTransformTo(nullptr, &t));
  EXPECT_EQ(takePending(), testing::kNullPointer);
  // A target whose path cannot be inverted.
  a->linkChild(b);
  b->setScale(0.0f, 1.0f, 1.0f);
  EXPECT_FALSE(a->getTransformTo(b, &t));
  EXPECT_EQ(takePending(), testing::kArithmetic);
}

TEST_F(TransformTreeTest, TheCompositeCacheRemembersItsStopNode) {
  testing::Random r(7);
  Group* root = randomNode(r);
  Group* mid = randomNode(r);
  Group* leaf = randomNode(r);
  root->linkChild(mid);
  mid->linkChild(leaf);
  const Mat toRoot = pathFrom(nullptr, leaf);
  const Mat belowRoot = pathFrom(root, leaf);
  // Relative to mid (its own transformation included), then to the whole tree: each call gets the
  // matrix of its own stop node, with no setter in between.
  EXPECT_LT(distance(matrixOf(*leaf->getCompositeTransform(mid)), belowRoot), 1e-3 * testing::largest(belowRoot));
  EXPECT_LT(distance(matrixOf(*leaf->getCompositeTransform(nullptr)), toRoot), 1e-3 * testing::largest(toRoot));
  EXPECT_LT(distance(matrixOf(*leaf->getCompositeTransform(nullptr)), toRoot), 1e-3 * testing::largest(toRoot));
  // A change of an ancestor reaches the cache.
  root->setTranslation(100.0f, 0.0f, 0.0f);
  const Mat moved = pathFrom(nullptr, leaf);
  EXPECT_LT(distance(matrixOf(*leaf->getCompositeTransform(nullptr)), moved), 1e-3 * testing::largest(moved));
}

// ---- Alignment ----------------------------------------------------------------------------------

// The direction the node's local axis (0, 0, 1) points to after alignment, in its parent's space.
std::array<double, 3> rotatedAxis(const Node& n, double x, double y, double z) {
  const Mat r = testing::rotation(n.orientation[0], n.orientation[1], n.orientation[2], n.orientation[3]);
  return {r[0] * x + r[1] * y + r[2] * z, r[4] * x + r[5] * y + r[6] * z, r[8] * x + r[9] * y + r[10] * z};
}

TEST_F(TransformTreeTest, ZAlignmentTowardAnOriginPointsTheZAxisAtIt) {
  testing::Random r(11);
  for (int round = 0; round < 20; ++round) {
    Group* root = randomNode(r);
    Group* parent = randomNode(r);
    Group* node = group();
    Group* target = randomNode(r);
    root->linkChild(parent);
    parent->linkChild(node);
    root->linkChild(target);
    node->setTranslation(float(r.uniform(-2, 2)), float(r.uniform(-2, 2)), float(r.uniform(-2, 2)));
    node->setAlignment(target, ORIGIN, nullptr, NONE);
    node->align(nullptr);
    ASSERT_EQ(takePending(), "");
    // The target's origin seen in the parent's space, from the node's position.
    Mat parentInverse;
    ASSERT_TRUE(testing::invert(pathFrom(nullptr, parent), &parentInverse));
    const Mat seen = testing::multiply(parentInverse, pathFrom(nullptr, target));
    double d[3] = {seen[3] - node->translation[0], seen[7] - node->translation[1], seen[11] - node->translation[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const auto axis = rotatedAxis(*node, 0, 0, 1);
    // 16.16 matrices and a 16.16 arc cosine: a few thousandths.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], d[i] / len, 5e-3) << round << " " << i;
  }
}

TEST_F(SceneTest, AlignmentWorkedCases) {
  Group* root = group();
  Group* node = group();
  Group* ref = group();
  root->linkChild(node);
  root->linkChild(ref);
  node->setTranslation(1.0f, 2.0f, 3.0f);

  // A reference at the node's own position: no direction, the identity.
  ref->setTranslation(1.0f, 2.0f, 3.0f);
  node->setOrientation(30.0f, 1.0f, 0.0f, 0.0f);
  node->setAlignment(ref, ORIGIN, nullptr, NONE);
  node->align(nullptr);
  EXPECT_EQ(std::vector<float>(node->orientation, node->orientation + 4), (std::vector<float>{0, 0, 0, 1}));

  // Straight behind: half a turn about x (x wins the tie of the smallest components).
  ref->setTranslation(1.0f, 2.0f, -5.0f);
  node->align(nullptr);
  EXPECT_NEAR(std::fabs(node->orientation[0]), 1.0, 1e-6);
  EXPECT_NEAR(node->orientation[3], 0.0, 1e-6);

  // Y alignment after Z alignment only turns the node about its own z axis: z stays on target.
  ref->setTranslation(4.0f, 6.0f, 3.0f);  // along (3, 4, 0) from the node
  Group* up = group();
  root->linkChild(up);
  up->setTranslation(0.0f, 0.0f, 10.0f);
  node->setAlignment(ref, ORIGIN, up, ORIGIN);
  node->align(nullptr);
  ASSERT_EQ(takePending(), "");
  const auto z = rotatedAxis(*node, 0, 0, 1);
  EXPECT_NEAR(z[0], 0.6, 2e-3);
  EXPECT_NEAR(z[1], 0.8, 2e-3);
  EXPECT_NEAR(z[2], 0.0, 2e-3);
}

TEST_F(SceneTest, AlignmentFaultsAndRoots) {
  // A root node has no parent: its parent space is the world. Aligned to its own z axis it keeps
  // its orientation.
  Group* lone = group();
  lone->setOrientation(90.0f, 1.0f, 0.0f, 0.0f);
  lone->setAlignment(nullptr, Z_AXIS, nullptr, NONE);
  lone->align(nullptr);
  EXPECT_EQ(takePending(), "");
  // (The 16.16 arc cosine and its conversion by 1143 give 90.06 degrees.)
  EXPECT_NEAR(lone->orientation[0], std::sqrt(0.5), 1e-3);
  EXPECT_NEAR(lone->orientation[3], std::sqrt(0.5), 1e-3);

  // A reference below the node, or in another tree: IllegalStateException, nothing changed.
  Group* root = group();
  Group* node = group();
  Group* below = group();
  Group* elsewhere = group();
  root->linkChild(node);
  node->linkChild(below);
  node->setAlignment(below, ORIGIN, nullptr, NONE);
  node->align(nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalState);
  node->setAlignment(elsewhere, ORIGIN, nullptr, NONE);
  node->align(nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalState);

  // setAlignment's own checks.
  struct Case {
    Node* zRef;
    int32_t zTarget;
    Node* yRef;
    int32_t yTarget;
  };
  for (const Case& c : {Case{nullptr, 143, nullptr, NONE}, Case{nullptr, NONE, nullptr, 149}, Case{node, ORIGIN, nullptr, NONE},
                        Case{nullptr, NONE, node, ORIGIN}, Case{root, X_AXIS, root, X_AXIS}}) {
    node->setAlignment(c.zRef, c.zTarget, c.yRef, c.yTarget);
    EXPECT_EQ(takePending(), testing::kIllegalArgument);
  }
  node->setAlignment(root, NONE, root, NONE);  // one reference for both, both NONE: accepted
  EXPECT_EQ(takePending(), "");
  EXPECT_EQ(node->getAlignmentTarget(Z_AXIS), NONE);
  EXPECT_EQ(node->getAlignmentTarget(X_AXIS), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
}

// ---- Camera -------------------------------------------------------------------------------------

TEST_F(SceneTest, PerspectiveAndParallelProjections) {
  Camera* c = keep(Camera::create());
  c->setPerspective(90.0f, 1.0f, 1.0f, 3000.0f);
  // Far beyond 2000: every element halved.
  EXPECT_EQ(c->projection[11], -0.5f);
  EXPECT_NEAR(c->projection[0], 0.5, 1e-6);
  EXPECT_NEAR(c->projection[10], -0.5 * 3001.0 / 2999.0, 1e-6);
  EXPECT_NEAR(c->projection[14], -0.5 * 6000.0 / 2999.0, 1e-5);

  c->setParallel(4.0f, 2.0f, -1.0f, 3.0f);
  EXPECT_EQ(c->projection[0], 0.25f);
  EXPECT_EQ(c->projection[5], 0.5f);
  EXPECT_EQ(c->projection[10], -0.5f);
  EXPECT_EQ(c->projection[14], -0.5f);
  EXPECT_EQ(c->projection[15], 1.0f);

  auto params = testing::pin(std::vector<float>{-1, -1, -1, -1});
  EXPECT_EQ(c->getProjection(params.get()), Camera::PARALLEL);
  EXPECT_EQ(testing::contents(*params), (std::vector<float>{4, 2, -1, 3}));
  auto shortArray = testing::pin(std::vector<float>{0, 0, 0});
  EXPECT_EQ(c->getProjection(shortArray.get()), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);

  Transform t;
  EXPECT_EQ(c->getProjectionTransform(&t), Camera::PARALLEL);
  EXPECT_EQ(t.m[3 * 4 + 3], 1.0f);
  EXPECT_EQ(t.m[2 * 4 + 3], -0.5f);  // row order: the translation of z in row 2

  Owned<Camera> fresh(Camera::create());
  auto four = testing::pin(std::vector<float>{7, 7, 7, 7});
  EXPECT_EQ(fresh->getProjection(four.get()), Camera::GENERIC);
  EXPECT_EQ(testing::contents(*four), (std::vector<float>{7, 7, 7, 7}));
}

TEST_F(SceneTest, EqualDistancesKeepTheMatrixAndRefuseGenericProjections) {
  Camera* c = keep(Camera::create());
  c->setPerspective(60.0f, 1.5f, 1.0f, 1.0f);
  EXPECT_EQ(c->projectionType, Camera::PERSPECTIVE);
  EXPECT_EQ(c->fovy, 60.0f);
  EXPECT_EQ(std::vector<float>(c->projection, c->projection + 16),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  Transform t;
  EXPECT_EQ(c->getProjectionTransform(&t), 0);
  EXPECT_EQ(takePending(), testing::kArithmetic);
  c->setGeneric(&t);
  EXPECT_EQ(takePending(), testing::kArithmetic);
  c->setPerspective(60.0f, 1.5f, 1.0f, 10.0f);
  c->setGeneric(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  t.multiplyTranslation(1.0f, 2.0f, 3.0f);
  c->setGeneric(&t);
  EXPECT_EQ(c->projectionType, Camera::GENERIC);
  EXPECT_EQ(c->projection[12], 1.0f);  // column order
  EXPECT_EQ(c->fovy, 60.0f);           // the parameters stay

  // Refused parameters change nothing.
  for (const auto& p : std::vector<std::array<float, 4>>{
           {0, 1, 1, 2}, {180, 1, 1, 2}, {60, 0, 1, 2}, {60, 1, 0, 2}, {60, 1, 1, -2}}) {
    c->setPerspective(p[0], p[1], p[2], p[3]);
    EXPECT_EQ(takePending(), testing::kIllegalArgument);
  }
  c->setParallel(0.0f, 1.0f, 1.0f, 2.0f);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(c->projectionType, Camera::GENERIC);
}

TEST_F(SceneTest, CameraAnimation) {
  Camera* c = keep(Camera::create());
  uint8_t ok = 0;
  c->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
  const float fov200 = 200.0f;
  c->updateProperty(FIELD_OF_VIEW, &fov200, 1, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(c->fovy, 180.0f);
  // A field of view of 0 has a tangent of 0: the previous matrix stays.
  c->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
  const std::vector<float> before(c->projection, c->projection + 16);
  const float zero = 0.0f;
  c->updateProperty(FIELD_OF_VIEW, &zero, 1, &ok);
  EXPECT_EQ(c->fovy, 0.0f);
  EXPECT_EQ(std::vector<float>(c->projection, c->projection + 16), before);
  for (float e : c->projection) EXPECT_TRUE(std::isfinite(e));

  c->setParallel(2.0f, 1.0f, 1.0f, 100.0f);
  const std::vector<float> parallel(c->projection, c->projection + 16);
  const float negative = -3.0f;
  c->updateProperty(FIELD_OF_VIEW, &negative, 1, &ok);
  EXPECT_EQ(c->fovy, 0.0f);
  EXPECT_EQ(std::vector<float>(c->projection, c->projection + 16), parallel);
  const float far = 50.0f;
  c->updateProperty(FAR_DISTANCE, &far, 1, &ok);
  EXPECT_EQ(c->farDistance, 50.0f);

  Owned<Camera> copy(Camera::duplicate(c));
  EXPECT_EQ(copy->farDistance, 50.0f);
  EXPECT_EQ(copy->projectionType, Camera::PARALLEL);
  EXPECT_EQ(c->duplicateLink, copy.get());
}

// ---- Light --------------------------------------------------------------------------------------

TEST_F(SceneTest, LightParameters) {
  Light* l = keep(Light::create());
  l->setColor(static_cast<int32_t>(0x80FF8000u));
  EXPECT_EQ(std::vector<int32_t>(l->color, l->color + 4), (std::vector<int32_t>{0xFFFF, 0x8080, 0, 0}));
  EXPECT_EQ(l->getColor(), 0x00FF8000);
  EXPECT_EQ(globals().lightsChanged, 1);

  globals().lightsChanged = 0;
  l->setAttenuation(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  l->setMode(132);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  l->setSpotAngle(90.5f);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  l->setSpotExponent(-1.0f);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(globals().lightsChanged, 0);  // refused setters change nothing
  l->setAttenuation(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(l->getQuadraticAttenuation(), 1.0f);
  l->setIntensity(-2.0f);
  EXPECT_EQ(l->getIntensity(), -2.0f);
  EXPECT_EQ(globals().lightsChanged, 1);

  uint8_t ok = 0;
  const float color[2] = {2.0f, 0.5f};
  l->updateProperty(COLOR, color, 2, &ok);  // blue keeps its value
  EXPECT_EQ(std::vector<int32_t>(l->color, l->color + 3), (std::vector<int32_t>{0x10000, 0x8000, 0}));
  const float angle = 100.0f;
  l->updateProperty(SPOT_ANGLE, &angle, 1, &ok);
  EXPECT_EQ(l->getSpotAngle(), 90.0f);

  Owned<Light> copy(Light::duplicate(l));
  EXPECT_EQ(copy->getIntensity(), -2.0f);
  EXPECT_EQ(copy->getSpotAngle(), 90.0f);
}

TEST_F(SceneTest, ALightInTheLightTableOutlivesItsPeer) {
  withContext();
  Light* held = Light::create();
  context_.lights.push_back(held);
  Light::finalize(held);
  EXPECT_EQ(held->finalizePending, 1);
  context_.lights.clear();
  Object3D::destroy(held);  // as the table does when it drops the entry
  Light* free = Light::create();
  Light::finalize(free);  // not in the table: deleted at once
}

// ---- World --------------------------------------------------------------------------------------

TEST_F(SceneTest, TheWorldsOwnTransformationCountsOnlyInSingleNodeRendering) {
  World* w = keep(World::create());
  Group* child = group();
  w->linkChild(child);
  w->setTranslation(5.0f, 0.0f, 0.0f);
  child->setTranslation(0.0f, 1.0f, 0.0f);
  withContext();
  context_.mode = 0;
  EXPECT_EQ(child->getCompositeTransform(w)->m[3], 0.0f);
  context_.mode = 1;
  m3g_renderModeChanged();
  EXPECT_EQ(child->getCompositeTransform(w)->m[3], 5.0f);
  context_.mode = 0;
  m3g_renderModeChanged();
  EXPECT_EQ(child->getCompositeTransform(w)->m[3], 0.0f);
  EXPECT_EQ(child->getCompositeTransform(w)->m[7], 1.0f);
}

TEST_F(SceneTest, WorldsJoinAndLeaveTheWorldList) {
  World* a = World::create();
  World* b = World::create();
  EXPECT_EQ(globals().worldList, b);
  EXPECT_EQ(b->nextWorld, a);
  Object3D::destroy(b);
  EXPECT_EQ(globals().worldList, a);
  Camera* camera = keep(Camera::create());
  a->setActiveCamera(camera);
  World* copy = World::duplicate(a);
  EXPECT_EQ(copy->activeCamera, camera);
  EXPECT_EQ(copy->queueStale, 1);
  EXPECT_EQ(globals().worldList, copy);
  Object3D::destroy(a);
  EXPECT_EQ(globals().worldList, copy);
  EXPECT_EQ(copy->nextWorld, nullptr);
  Object3D::destroy(copy);
  EXPECT_EQ(globals().worldList, nullptr);
}

// ---- Sprite3D -----------------------------------------------------------------------------------

class SpriteTest : public SceneTest {
 protected:
  Image2D* image(int32_t width, int32_t height) { return keep(Image2D::createMutable(99, width, height)); }
  static std::vector<int32_t> crop(const Sprite3D& s) {
    return {s.getCropX(), s.getCropY(), s.getCropWidth(), s.getCropHeight()};
  }
};

TEST_F(SpriteTest, DefaultCropsAndTheirLimit) {
  const int32_t max = m3g_getMaxSpriteCropDimension();
  EXPECT_GE(max, 512);
  Sprite3D* s = keep(Sprite3D::create(true, image(64, 32), nullptr));
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{0, 0, 64, 32}));
  Sprite3D* wide = keep(Sprite3D::create(false, image(max + 8, 4), nullptr));
  EXPECT_EQ(crop(*wide), (std::vector<int32_t>{0, 0, max, 4}));
  EXPECT_EQ(Sprite3D::create(true, nullptr, nullptr), nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

TEST_F(SpriteTest, TheLargestCropFollowsTheScreen) {
  const int32_t width = m3g_getScreenWidth();
  const int32_t height = m3g_getScreenHeight();
  WinceUi_SetScreenSize(480, 800);
  EXPECT_EQ(m3g_getMaxSpriteCropDimension(), 800);
  EXPECT_EQ(m3g_getMaxViewportWidth(), 800);
  WinceUi_SetScreenSize(240, 320);
  EXPECT_EQ(m3g_getMaxSpriteCropDimension(), 512);
  EXPECT_EQ(m3g_getMaxViewportHeight(), 512);
  Sprite3D* s = keep(Sprite3D::create(true, image(600, 4), nullptr));
  EXPECT_EQ(s->getCropWidth(), 512);
  WinceUi_SetScreenSize(width, height);
}

TEST_F(SpriteTest, SetCropChecksMagnitudesInSixtyFourBits) {
  const int32_t max = m3g_getMaxSpriteCropDimension();
  Sprite3D* s = keep(Sprite3D::create(true, image(64, 32), nullptr));
  s->setCrop(0, 0, -64, 32);  // mirrored
  EXPECT_EQ(takePending(), "");
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{0, 0, -64, 32}));
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{max + 1, 1}, {1, -max - 1}, {INT_MIN, 1}, {1, INT_MIN}}) {
    s->setCrop(1, 1, w, h);
    EXPECT_EQ(takePending(), testing::kIllegalArgument) << w << " " << h;
  }
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{0, 0, -64, 32}));
  // The corner is not limited; the visible part is computed without overflow.
  s->setCrop(INT_MAX, INT_MIN, max, max);
  EXPECT_TRUE(s->visibleRect().empty());
  s->setCrop(-10, 20, -30, 100);
  const PixelRect v = s->visibleRect();
  EXPECT_EQ(std::vector<int32_t>({v.x, v.y, v.width, v.height}), (std::vector<int32_t>{0, 20, 20, 12}));
}

TEST_F(SpriteTest, ImageChangesAndDuplicatesResetTheCrop) {
  Sprite3D* s = keep(Sprite3D::create(true, image(64, 32), nullptr));
  s->setCrop(3, 4, 5, 6);
  s->setImage(image(16, 8));
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{0, 0, 16, 8}));
  EXPECT_EQ(s->textureStale, 1);
  s->setCrop(3, 4, 5, 6);
  Sprite3D* copy = keep(Sprite3D::duplicate(s));
  EXPECT_EQ(crop(*copy), (std::vector<int32_t>{0, 0, 16, 8}));
  EXPECT_EQ(copy->image, s->image);
  EXPECT_TRUE(copy->isScaled());
}

TEST_F(SpriteTest, CropAnimationRoundsAndMarksNothing) {
  World* w = keep(World::create());
  withContext();
  Sprite3D* s = keep(Sprite3D::create(true, image(64, 32), nullptr));
  w->queueStale = 0;
  uint8_t ok = 0;
  const float two[2] = {2.5f, -2.5f};
  s->updateProperty(CROP, two, 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{3, -3, 64, 32}));
  const float four[4] = {0.0f, 0.0f, 0.0f, 1e9f};
  s->updateProperty(CROP, four, 4, &ok);
  EXPECT_EQ(crop(*s), (std::vector<int32_t>{0, 0, 0, m3g_getMaxSpriteCropDimension()}));
  EXPECT_EQ(w->queueStale, 0);

  // A visible size from nothing marks the scene; so does a size that vanishes.
  s->setCrop(0, 0, 0, 0);
  w->queueStale = 0;
  s->setCrop(0, 0, 4, 4);
  EXPECT_EQ(w->queueStale, 1);
  w->queueStale = 0;
  s->setCrop(1, 1, 5, 5);
  EXPECT_EQ(w->queueStale, 0);
  s->setCrop(1, 1, 0, 5);
  EXPECT_EQ(w->queueStale, 1);
}

}  // namespace
}  // namespace vorn::m3g
