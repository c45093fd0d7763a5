// Transformable: defaults, orientation in angle-axis form, composites in float and 16.16, general
// matrices on Nodes and textures, animation of its three properties, copies.
#include <cmath>
#include <limits>

#include "m3g/fixed_matrix.h"
#include "m3g/transformable.h"
#include "tests/m3g/m3g_fixture.h"
#include "tests/m3g/matrix_reference.h"

namespace vorn::m3g {
namespace {

using TransformableTest = testing::M3gTest;

// A Node as far as Transformable can tell (its type code has the Node bit).
class NodeLike : public Transformable {
 public:
  // Drives Transformable through its setters, getters and animation entry point. The tests check
  // the stored orientation, scale and translation, the cached composite with its compositeDirty
  // flag, and the optional general matrix. NodeLike reports O3D_NODE, so the rule that a Node's
  // general matrix must be affine applies to it, while a plain Transformable accepts any matrix,
  // as a texture does. Composites are compared in float and in 16.16 against double-precision
  // products from matrix_reference.h, and each expected error is read with takePending right after
  // the call that raises it.
  int32_t getType() const override { return O3D_NODE; }
};

// Calls the getter through a member pointer on a fresh pinned array of n zeros and returns the
// contents; n lets a test supply the exact length each getter requires.
std::vector<float> read(const Transformable& t, void (Transformable::*getter)(PinnedArray<float>*) const, int n) {
  auto out = testing::pin(std::vector<float>(n));
  (t.*getter)(out.get());
  return testing::contents(*out);
}
std::vector<float> values(const Transform& t) { return std::vector<float>(t.m, t.m + 16); }
// Goes through setValues, so the result has identityKnown 0.
Transform fromValues(const std::vector<float>& v) {
  Transform t;
  t.setValues(v.data());
  return t;
}

// Both outputs are pre-filled with 5s, so the identity results show that every element is
// overwritten. Computing the composite leaves compositeDirty at 0 and marks the result as the
// identity.
TEST_F(TransformableTest, Defaults) {
  Transformable t;
  EXPECT_EQ(read(t, &Transformable::getOrientation, 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(read(t, &Transformable::getScale, 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(read(t, &Transformable::getTranslation, 3), (std::vector<float>{0, 0, 0}));
  Transform out = fromValues(std::vector<float>(16, 5.0f));
  t.getTransform(&out);
  EXPECT_TRUE(out.isIdentity());
  Transform composite = fromValues(std::vector<float>(16, 5.0f));
  t.getCompositeTransform(&composite);
  EXPECT_TRUE(composite.isIdentity());
  EXPECT_EQ(composite.identityKnown, 1);
  EXPECT_EQ(t.compositeDirty, 0);
}

// Orientation is stored as a quaternion, so the angle returns as about 90.00003 and the axis (0,
// 0, 2) returns normalised to (0, 0, 1); setting it marks the composite dirty.
TEST_F(TransformableTest, OrientationRoundTripNormalisesTheAxis) {
  Transformable t;
  t.setOrientation(90, 0, 0, 2);
  const std::vector<float> o = read(t, &Transformable::getOrientation, 4);
  EXPECT_NEAR(o[0], 90.00003f, 2e-5);
  EXPECT_EQ(o[1], 0.0f);
  EXPECT_EQ(o[2], 0.0f);
  EXPECT_NEAR(o[3], 1.0f, 1e-7);
  EXPECT_EQ(t.compositeDirty, 1);
}

// A zero angle about a zero axis resets the orientation to (0, 0, 0, 1). A non-zero angle about a
// zero axis raises IllegalArgument in setOrientation, postRotate and preRotate, and the
// orientation stays as it was.
TEST_F(TransformableTest, ZeroAxes) {
  Transformable t;
  t.setOrientation(40, 1, 0, 0);
  t.setOrientation(0, 0, 0, 0);
  EXPECT_EQ(read(t, &Transformable::getOrientation, 4), (std::vector<float>{0, 0, 0, 1}));
  t.setOrientation(40, 1, 0, 0);
  const std::vector<float> before = read(t, &Transformable::getOrientation, 4);
  t.setOrientation(10, 0, 0, 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.postRotate(10, 0, 0, 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.preRotate(10, 0, 0, 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.postRotate(0, 0, 0, 0);
  EXPECT_EQ(takePending(), "");
  EXPECT_EQ(read(t, &Transformable::getOrientation, 4), before);
}

// postRotate places each new rotation on the right, giving Rx·Ry; preRotate places it on the left,
// giving Ry·Rx. These two rotations do not commute, so the results differ.
TEST_F(TransformableTest, PostRotateComposesOnTheRightAndPreRotateOnTheLeft) {
  Transformable post, pre;
  post.postRotate(90, 1, 0, 0);
  post.postRotate(90, 0, 1, 0);
  pre.preRotate(90, 1, 0, 0);
  pre.preRotate(90, 0, 1, 0);
  Transform a, b;
  post.getCompositeTransform(&a);
  pre.getCompositeTransform(&b);
  const testing::Mat rx = testing::axisRotation(90, 1, 0, 0), ry = testing::axisRotation(90, 0, 1, 0);
  const testing::Mat right = testing::multiply(rx, ry), left = testing::multiply(ry, rx);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(a.m[i], right[i], 1e-6) << i;
    EXPECT_NEAR(b.m[i], left[i], 1e-6) << i;
  }
  EXPECT_NE(values(a), values(b));
}

// The composite is T·R·S·M. Here the translation (1, 2, 3) lands in column 3 and the scale 2 lands
// on the diagonal.
TEST_F(TransformableTest, CompositeIsTranslationRotationScaleMatrix) {
  Transformable t;
  t.setTranslation(1, 2, 3);
  t.setScale(2, 2, 2);
  Transform c;
  t.getCompositeTransform(&c);
  EXPECT_EQ(values(c), (std::vector<float>{2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1}));

  // The full chain against the reference, and the 16.16 composite against the float one.
  const Transform m = fromValues({1, 0.5f, 0, 0, 0, 1, 0, -1, 0.25f, 0, 1, 0, 0, 0, 0, 1});
  t.setTransform(&m);
  t.setOrientation(30, 1, 2, 3);
  t.scale(1, 0.5f, 3);
  t.translate(-1, 0, 1);
  t.getCompositeTransform(&c);
  // translate adds (-1, 0, 1) to (1, 2, 3), giving (0, 2, 4). scale multiplies (2, 2, 2) by (1,
  // 0.5, 3), giving diag(2, 1, 6).
  testing::Mat tm = {1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, 4, 0, 0, 0, 1}, sm = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 6, 0, 0, 0, 0, 1};
  testing::Mat mm;
  for (int i = 0; i < 16; ++i) mm[i] = m.m[i];
  const testing::Mat ref =
      testing::multiply(testing::multiply(testing::multiply(tm, testing::axisRotation(30, 1, 2, 3)), sm), mm);
  FixedMatrix f;
  // The fixed composite holds 16.16 values, so it is divided by 65536 before the comparison.
  t.computeCompositeFixed(&f);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(c.m[i], ref[i], 2e-6 * 8) << i;
    // 16.16 keeps the quaternion to 1.5e-5 a component, which the scale magnifies.
    EXPECT_NEAR(f.m[i] / 65536.0, ref[i], 6e-5 * testing::largest(ref) + 4.0 / 65536) << i;
  }
}

// The matrix has a 1 at row 3, column 2. NodeLike refuses it with IllegalArgument and stores no
// general matrix, while a plain Transformable keeps it exactly. setTransform(nullptr) removes it,
// and getTransform then reports the identity.
TEST_F(TransformableTest, GeneralMatricesOnNodesMustBeAffine) {
  const Transform projective = fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
  NodeLike node;
  node.setTransform(&projective);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(node.generalMatrix, nullptr);
  Transformable texture;
  texture.setTransform(&projective);
  EXPECT_EQ(takePending(), "");
  Transform back;
  texture.getTransform(&back);
  EXPECT_EQ(values(back), values(projective));
  texture.setTransform(nullptr);
  EXPECT_EQ(texture.generalMatrix, nullptr);
  texture.getTransform(&back);
  EXPECT_TRUE(back.isIdentity());
}

// Each getter raises NullPointer on null and IllegalArgument on a 2-element array; getOrientation
// needs four floats, so three are refused as well.
TEST_F(TransformableTest, NativeOperationsCheckTheirArrays) {
  Transformable t;
  for (auto getter : {&Transformable::getTranslation, &Transformable::getScale, &Transformable::getOrientation}) {
    (t.*getter)(nullptr);
    EXPECT_EQ(takePending(), testing::kNullPointer);
    auto two = testing::pin(std::vector<float>(2));
    (t.*getter)(two.get());
    EXPECT_EQ(takePending(), testing::kIllegalArgument);
  }
  auto three = testing::pin(std::vector<float>(3));
  t.getOrientation(three.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.getCompositeTransform(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  t.getTransform(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

// A single SCALE value sets all three axes. Orientation values are normalised, so all zeros become
// (0, 0, 0, 1) and (0, 0, 0, 2) is brought to unit length.
TEST_F(TransformableTest, AnimatedProperties) {
  Transformable t;
  uint8_t ok = 1;
  const float uniform[] = {3};
  t.updateProperty(SCALE, uniform, 1, &ok);
  EXPECT_EQ(read(t, &Transformable::getScale, 3), (std::vector<float>{3, 3, 3}));
  const float zero[] = {0, 0, 0, 0};
  t.setOrientation(30, 1, 0, 0);
  t.updateProperty(ORIENTATION, zero, 4, &ok);
  EXPECT_EQ(std::vector<float>(t.orientation, t.orientation + 4), (std::vector<float>{0, 0, 0, 1}));
  const float doubled[] = {0, 0, 0, 2};
  t.updateProperty(ORIENTATION, doubled, 4, &ok);  // the unnormalised blend
  EXPECT_EQ(std::vector<float>(t.orientation, t.orientation + 4), (std::vector<float>{0, 0, 0, 1}));
  const float move[] = {1, 2, 3};
  // The flag is cleared first, so the check after updateProperty shows that a translation update
  // sets it. ok stays 1 for accepted properties and becomes 0 for ALPHA.
  t.compositeDirty = 0;
  t.updateProperty(TRANSLATION, move, 3, &ok);
  EXPECT_EQ(read(t, &Transformable::getTranslation, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(t.compositeDirty, 1);
  EXPECT_EQ(ok, 1);
  t.updateProperty(ALPHA, move, 1, &ok);
  EXPECT_EQ(ok, 0);
}

// Rounding can push w just past ±1. The angle still comes out defined: 0 for w above 1, and about
// 360 for w below −1.
TEST_F(TransformableTest, AnAngleIsReportedWhenRoundingPushesWPastOne) {
  const float q[4] = {0, 0, 0, 1.0000001f};
  float out[4];
  Transformable::quatToAxisAngle(q, out);
  EXPECT_EQ(out[0], 0.0f);
  const float r[4] = {0, 0, 0, -1.0000001f};
  Transformable::quatToAxisAngle(r, out);
  EXPECT_NEAR(out[0], 360.0f, 1e-3);
}

// The copy constructor gives the copy its own general matrix and a dirty composite that still
// holds the identity, instead of taking over the source's cache. The composites computed
// afterwards from source, copy and a copyFields target all compare equal.
TEST_F(TransformableTest, CopiesComputeTheirOwnComposite) {
  NodeLike source;
  source.setTranslation(4, 5, 6);
  const Transform m = fromValues({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  source.setTransform(&m);
  source.compositeDirty = 0;  // a clean cache (holding the identity)
  NodeLike copy(source);
  EXPECT_EQ(copy.compositeDirty, 1);
  EXPECT_TRUE(copy.composite.isIdentity());
  ASSERT_NE(copy.generalMatrix, nullptr);
  EXPECT_NE(copy.generalMatrix, source.generalMatrix);
  Transform a, b;
  source.getCompositeTransform(&a);
  copy.getCompositeTransform(&b);
  EXPECT_EQ(values(a), values(b));

  Transformable target;
  target.copyFields(source);
  target.getCompositeTransform(&b);
  EXPECT_EQ(values(a), values(b));
}

// When the allocation fails, setTransform raises OutOfMemory, stores no general matrix and still
// marks the composite dirty.
TEST_F(TransformableTest, AGeneralMatrixThatCannotBeAllocatedLeavesNone) {
  Transformable t;
  const Transform m = fromValues({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  m3g_failAllocationsAfter(0);
  t.setTransform(&m);
  EXPECT_EQ(takePending(), testing::kOutOfMemory);
  EXPECT_EQ(t.generalMatrix, nullptr);
  EXPECT_EQ(t.compositeDirty, 1);
}

}  // namespace
}  // namespace vorn::m3g
