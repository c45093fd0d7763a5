// Transform: worked values, the identityKnown protocol, the checks of the native operations, and
// products, inverses, rotations and point transforms against a double-precision reference.
#include <cmath>
#include <cstring>
#include <limits>

#include "m3g/fixed_matrix.h"
#include "m3g/transform.h"
#include "m3g/values.h"
#include "m3g/vertex_array.h"
#include "tests/m3g/m3g_fixture.h"
#include "tests/m3g/matrix_reference.h"

namespace vorn::m3g {
namespace {

using testing::M3gTest;
using testing::Mat;
using TransformTest = M3gTest;

// Exercises Transform through its public operations and compares the results with hand-worked
// matrices or with double-precision references from matrix_reference.h. Matrices are stored
// row-major with column vectors, so element (row, column) sits at 4·row + column, and the
// translation is at 3, 7 and 11. Small helpers build a Transform from 16 floats (fromValues,
// diagonal), copy it back out (values, toMat) and compare element by element within a tolerance
// (near). A check of takePending follows each call that should raise an error, and an empty string
// means nothing was raised. Random matrices come from seeded generators, so every run sees the
// same sequence.
Transform fromValues(const std::vector<float>& v) {
  Transform t;
  t.setValues(v.data());
  return t;
}
// Builds diag(a, b, c, d) with every other element zero; like fromValues it goes through
// setValues, which leaves identityKnown at 0 even for identity values.
Transform diagonal(float a, float b, float c, float d) {
  return fromValues({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}
// Widens each float element into the reference type so that products and inverses can be compared
// in double.
Mat toMat(const Transform& t) {
  Mat m;
  for (int i = 0; i < 16; ++i) m[i] = t.m[i];
  return m;
}
std::vector<float> values(const Transform& t) { return std::vector<float>(t.m, t.m + 16); }

// Every element within tolerance of the reference.
::testing::AssertionResult near(const Transform& t, const Mat& ref, double tolerance) {
  // The comparison is negated so that a NaN element fails, because any comparison with NaN is
  // false; the first element out of tolerance is reported with both values.
  for (int i = 0; i < 16; ++i) {
    if (!(std::fabs(t.m[i] - ref[i]) <= tolerance))
      return ::testing::AssertionFailure() << "element " << i << ": " << t.m[i] << " vs " << ref[i];
  }
  return ::testing::AssertionSuccess();
}

// Random matrices: affine ones are a rotation, a scale and a translation; projective ones have
// a random bottom row and a dominant diagonal, so both are well conditioned.
Transform randomAffine(testing::Random& rnd) {
  // The angle is in degrees, as in postRotate. The axis z component is drawn from 0.1 to 1, so the
  // axis never has zero length.
  const Mat r = testing::axisRotation(rnd.uniform(-180, 180), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(0.1, 1));
  Transform t;
  for (int i = 0; i < 16; ++i) t.m[i] = static_cast<float>(r[i]);
  // Each of the first three rows gets a scale from 0.5 to 2 and a translation from -10 to 10; row
  // 3 is kept as axisRotation returns it, and the inverse is later expected to be affine.
  for (int row = 0; row < 3; ++row) {
    const float s = static_cast<float>(rnd.uniform(0.5, 2.0));
    for (int c = 0; c < 3; ++c) t.m[4 * row + c] *= s;
    t.m[4 * row + 3] = static_cast<float>(rnd.uniform(-10, 10));
  }
  // m was written directly, bypassing the operations that maintain the flag, so the flag is
  // cleared by hand; otherwise it would still claim the identity set by the constructor.
  t.identityKnown = 0;
  return t;
}
Transform randomProjective(testing::Random& rnd) {
  Transform t;
  // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal, so diagonal elements lie in 2..4 and
  // all others lie in -1..1.
  for (int i = 0; i < 16; ++i) t.m[i] = static_cast<float>(rnd.uniform(-1, 1) + (i % 5 == 0 ? 3.0 : 0.0));
  t.identityKnown = 0;
  return t;
}

// Rotating +90 degrees about z maps (1, 0, 0, 1) to (0, 1, 0, 1). Any postRotate writes the
// matrix, so identityKnown drops to 0.
TEST_F(TransformTest, PostRotate90AboutZTurnsXIntoY) {
  Transform t;
  t.postRotate(90, 0, 0, 1);
  EXPECT_TRUE(near(t, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-6));
  float p[4] = {1, 0, 0, 1};
  t.transformVector4(p);
  EXPECT_NEAR(p[0], 0.0f, 1e-6);
  EXPECT_NEAR(p[1], 1.0f, 1e-6);
  EXPECT_EQ(t.identityKnown, 0);
}

TEST_F(TransformTest, ZeroAxesAndZeroQuaternions) {
  Transform t = diagonal(2, 3, 4, 1);
  t.postRotate(0, 0, 0, 0);
  EXPECT_EQ(values(t), values(diagonal(2, 3, 4, 1)));
  // A zero angle about a zero axis is accepted and changes nothing, while a non-zero angle about
  // that axis, or an all-zero quaternion, raises IllegalArgument and leaves the values unchanged.
  EXPECT_EQ(takePending(), "");
  t.postRotate(90, 0, 0, 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.postRotateQuat(0, 0, 0, 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(values(t), values(diagonal(2, 3, 4, 1)));
  t.postRotateQuat(0, 0, 0, 2);  // normalised to no rotation
  // The comparison uses a tolerance because the quaternion is normalised and multiplied in, not
  // skipped.
  EXPECT_TRUE(near(t, toMat(diagonal(2, 3, 4, 1)), 1e-6));
}

// Powers of two invert exactly in float, so the first two checks use exact equality: 2, 4, 8
// becomes 0.5, 0.25, 0.125. computeInverse returns 1 when it succeeds.
TEST_F(TransformTest, InversesOfWorkedMatrices) {
  Transform a = diagonal(2, 4, 8, 1);
  a.invert();
  EXPECT_EQ(values(a), values(diagonal(0.5f, 0.25f, 0.125f, 1)));
  Transform b = diagonal(2, 4, 0.5f, 1);
  EXPECT_EQ(b.computeInverse(), 1);
  EXPECT_EQ(values(b), values(diagonal(0.5f, 0.25f, 2, 1)));
  // No tolerance: a determinant of 1e-30 is inverted.
  Transform tiny = diagonal(1e-10f, 1e-10f, 1e-10f, 1);
  tiny.invert();
  // 1e10 compared within 1e4 is a relative tolerance of 1e-6.
  EXPECT_TRUE(near(tiny, toMat(diagonal(1e10f, 1e10f, 1e10f, 1)), 1e4));
  // Singular, affine and projective: ArithmeticException, values kept.
  for (const Transform& s : {diagonal(1, 0, 1, 1), fromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 1, 0, 0, 1})}) {
    Transform copy = s;
    copy.invert();
    EXPECT_EQ(takePending(), testing::kArithmetic);
    EXPECT_EQ(values(copy), values(s));
  }
}

// identityKnown starts at 1, is cleared by any write even when the result is still the identity,
// stays 0 after setValues, and is copied by setTransform.
TEST_F(TransformTest, IdentityKnownProtocol) {
  Transform t;
  EXPECT_EQ(t.identityKnown, 1);
  Transform before = diagonal(2, 2, 2, 1);
  Transform identity;
  Transform u = before;
  u.postMultiply(&identity);
  EXPECT_EQ(values(u), values(before));
  EXPECT_EQ(u.identityKnown, 0);
  Transform k;
  k.postMultiply(&identity);  // the identity times the identity: written, so no longer known
  EXPECT_EQ(k.identityKnown, 0);
  Transform v = fromValues(values(identity));
  EXPECT_EQ(v.identityKnown, 0);
  // isIdentityCached inspects the values rather than trusting the flag, and records a positive
  // answer in identityKnown; transposing an identity then keeps the flag.
  EXPECT_TRUE(v.isIdentityCached());
  EXPECT_EQ(v.identityKnown, 1);
  v.transpose();
  EXPECT_EQ(v.identityKnown, 1);
  Transform w;
  w.setTransform(&v);
  EXPECT_EQ(w.identityKnown, 1);
}

// A null array raises NullPointer. get and setArray refuse a 15-element array with
// IllegalArgument, and transformArray refuses a length that is not a multiple of 4, such as 6.
TEST_F(TransformTest, NativeOperationsCheckTheirArguments) {
  Transform t;
  t.get(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  auto shortArray = testing::pin(std::vector<float>(15));
  t.get(shortArray.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.setArray(shortArray.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  t.postMultiply(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  t.setTransform(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  t.transformArray(nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  auto six = testing::pin(std::vector<float>(6));
  t.transformArray(six.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);

  // get fills elements 0 to 15 and leaves the rest.
  auto twenty = testing::pin(std::vector<float>(20, -7.0f));
  Transform d = diagonal(1, 2, 3, 4);
  d.get(twenty.get());
  std::vector<float> expected = values(d);
  expected.resize(20, -7.0f);
  EXPECT_EQ(testing::contents(*twenty), expected);

  // An empty array is a whole number of vectors.
  auto empty = testing::pin(std::vector<float>());
  d.transformArray(empty.get());
  EXPECT_EQ(takePending(), "");
}

// Each group of four floats is a column vector. (1, 1, 1, 1) gives x = 1 + 5 = 6 and y = 2. (2, 3,
// 4, 0) has w = 0, so the translation of 5 drops out, giving x = 2 and y = 6.
TEST_F(TransformTest, TransformArrayMultipliesEachVector) {
  Transform t = fromValues({1, 0, 0, 5, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  auto v = testing::pin(std::vector<float>{1, 1, 1, 1, 2, 3, 4, 0});
  t.transformArray(v.get());
  EXPECT_EQ(testing::contents(*v), (std::vector<float>{6, 2, 1, 1, 2, 6, 4, 0}));
}

// A 16-bit VertexArray holding the values.
struct TestVertexArray {
  VertexArray* array;
  // count is the number of whole vertices. The third argument 2 gives 16-bit components, and the
  // pinned temporary lives until setShorts returns.
  explicit TestVertexArray(int components, std::vector<int16_t> values) {
    const auto count = static_cast<int32_t>(values.size()) / components;
    array = VertexArray::create(count, components, 2);
    array->setShorts(0, count, testing::pin(values).get());
  }
  ~TestVertexArray() { VertexArray::finalize(array); }
};

// transformVertexArray writes four floats for each vertex. Missing components become 0, and w
// becomes 1 only when the last argument is true. The ninth element stays 9 because nothing past 2
// × 4 is written. A +10 x translation moves 1 to 11 and -3 to 7.
TEST_F(TransformTest, TransformVertexArray) {
  TestVertexArray two(2, {1, 2, -3, 4});
  Transform identity;
  auto out = testing::pin(std::vector<float>(9, 9.0f));
  identity.transformVertexArray(two.array, out.get(), false);
  EXPECT_EQ(testing::contents(*out), (std::vector<float>{1, 2, 0, 0, -3, 4, 0, 0, 9}));
  identity.transformVertexArray(two.array, out.get(), true);
  EXPECT_EQ(testing::contents(*out), (std::vector<float>{1, 2, 0, 1, -3, 4, 0, 1, 9}));
  Transform shift = fromValues({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  shift.transformVertexArray(two.array, out.get(), true);
  EXPECT_EQ(testing::contents(*out), (std::vector<float>{11, 2, 0, 1, 7, 4, 0, 1, 9}));

  // Seven floats cannot hold two vertices of four floats each, so this raises IllegalArgument; a
  // 4-component array is refused as well.
  auto shortOut = testing::pin(std::vector<float>(7));
  identity.transformVertexArray(two.array, shortOut.get(), true);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  TestVertexArray four(4, {1, 2, 3, 4});
  identity.transformVertexArray(four.array, out.get(), true);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  identity.transformVertexArray(nullptr, out.get(), true);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  identity.transformVertexArray(two.array, nullptr, true);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

// m has a non-zero bottom row, so the shortcut must still equal T·m exactly, where T·m is built
// with the general multiply.
TEST_F(TransformTest, PreTranslatingAProjectiveMatrixEqualsTheProduct) {
  Transform m = fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.5f, 0.25f, 2, 3});
  Transform t = fromValues({1, 0, 0, 2, 0, 1, 0, -3, 0, 0, 1, 5, 0, 0, 0, 1});
  Transform expected = t;
  expected.multiply(m);
  m.preTranslate(2, -3, 5);
  EXPECT_EQ(values(m), values(expected));
}

// multiplyScale and multiplyTranslation must produce the same floats as multiplying by the
// explicit matrix, both when row 3 is 0 0 0 1 and when it is not.
TEST_F(TransformTest, ScalingAndTranslatingTouchRowThreeOnlyWhenProjective) {
  Transform affine = fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1});
  Transform projective = fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4});
  for (Transform* t : {&affine, &projective}) {
    Transform scaled = *t, translated = *t;
    scaled.multiplyScale(2, 3, 4);
    Transform s = diagonal(2, 3, 4, 1);
    Transform expectS = *t;
    expectS.multiply(s);
    EXPECT_EQ(values(scaled), values(expectS));
    translated.multiplyTranslation(1, -1, 2);
    Transform tr = fromValues({1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 2, 0, 0, 0, 1});
    Transform expectT = *t;
    expectT.multiply(tr);
    EXPECT_EQ(values(translated), values(expectT));
  }
}

// i % 2 picks the kind of a and i % 4 < 2 picks the kind of b, so all four affine and projective
// pairings occur. Tolerances grow with the product of the largest elements, because float rounding
// grows with magnitude.
TEST_F(TransformTest, ProductsAndInversesAgreeWithTheDoubleReference) {
  testing::Random rnd(27);
  for (int i = 0; i < 400; ++i) {
    const bool projective = i % 2 == 1;
    Transform a = projective ? randomProjective(rnd) : randomAffine(rnd);
    Transform b = i % 4 < 2 ? randomAffine(rnd) : randomProjective(rnd);
    const Mat ra = toMat(a), rb = toMat(b);
    const double scale = testing::largest(ra) * testing::largest(rb);
    Transform ab = a;
    ab.multiply(b);
    EXPECT_TRUE(near(ab, testing::multiply(ra, rb), 4e-7 * 4 * scale)) << i;
    Transform ba = a;
    ba.preMultiply(b);
    EXPECT_TRUE(near(ba, testing::multiply(rb, ra), 4e-7 * 4 * scale)) << i;
    // multiplyToColumnMajor must equal a·b exactly, with element (r, c) stored at 4c + r.
    const float* cm = Transform::multiplyToColumnMajor(a, b);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(cm[4 * c + r], ab.m[4 * r + c]) << i;

    Mat inverse;
    ASSERT_TRUE(testing::invert(ra, &inverse));
    Transform inv = a;
    ASSERT_EQ(inv.computeInverse(), 1) << i;
    // The tolerance is 2e-5 relative to the largest element of the inverse, and never below 2e-5
    // absolute.
    EXPECT_TRUE(near(inv, inverse, 2e-5 * std::fmax(1.0, testing::largest(inverse)))) << i;
    if (!projective) {
      EXPECT_TRUE(inv.isAffine()) << i;
    }

    // Points through the matrix.
    float p[4] = {float(rnd.uniform(-5, 5)), float(rnd.uniform(-5, 5)), float(rnd.uniform(-5, 5)), 1};
    double q[4] = {};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) q[r] += ra[4 * r + c] * p[c];
    a.transformVector4(p);
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(p[r], q[r], 1e-5 * 20 * testing::largest(ra)) << i;
  }
}

TEST_F(TransformTest, RotationsAgreeWithTheDoubleReference) {
  testing::Random rnd(99);
  for (int i = 0; i < 300; ++i) {
    const double x = rnd.uniform(-1, 1), y = rnd.uniform(-1, 1), z = rnd.uniform(-1, 1), w = rnd.uniform(-1, 1);
    const Transform q = Transform::quatToMatrix(float(x), float(y), float(z), float(w));
    EXPECT_TRUE(near(q, testing::rotation(x, y, z, w), 2e-6)) << i;
    const double angle = rnd.uniform(-720, 720);
    const Transform base = randomAffine(rnd);
    Transform rotated = base;
    rotated.postRotate(float(angle), float(x), float(y), float(z));
    const Mat expected = testing::multiply(toMat(base), testing::axisRotation(angle, x, y, z));
    EXPECT_TRUE(near(rotated, expected, 5e-6 * testing::largest(expected))) << i;
  }
}

// Points are 16.16 values, where 0x10000 is 1. x = 2·1 + 1.5 = 3.5, y = 1·2 = 2, and z = 0.5 − 1 =
// −0.5.
TEST_F(TransformTest, FixedPointTransformsSaturateOutOfRangeElements) {
  Transform t = fromValues({2, 0, 0, 1.5f, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1});
  int32_t p[3] = {0x10000, 0x20000, 0x8000};
  t.transformFixedPoint(p);
  EXPECT_EQ(p[0], 0x20000 + 0x18000);
  EXPECT_EQ(p[1], 0x20000);
  EXPECT_EQ(p[2], 0x8000 - 0x10000);
  // Elements outside the 16.16 range saturate. The expected x is 1e30, saturated, times 1 alone,
  // so the NaN translation adds nothing. z is 0 plus the saturated 1e10.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Transform wild = fromValues({1e30f, 0, 0, nan, 0, -1e30f, 0, 0, 0, 0, 1, 1e10f, 0, 0, 0, 1});
  int32_t q[3] = {0x10000, 0x10000, 0};
  wild.transformFixedPoint(q);  // no undefined conversion; the 32-bit sums wrap
  EXPECT_EQ(q[0], m3g_fixedMul(0x7FFFFFFF, 0x10000));
  EXPECT_EQ(q[2], 0x7FFFFFFF);
}

// create and duplicate return heap objects released with finalize. Given null, duplicate yields an
// identity with identityKnown set. m3g_failAllocationsAfter(0) makes the next allocation fail, so
// create returns null and leaves OutOfMemory pending.
TEST_F(TransformTest, CreationAndDuplication) {
  Transform* a = Transform::create();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isIdentity());
  a->multiplyScale(2, 2, 2);
  Transform* b = Transform::duplicate(a);
  EXPECT_EQ(values(*b), values(*a));
  Transform* c = Transform::duplicate(nullptr);
  EXPECT_EQ(c->identityKnown, 1);
  Transform::finalize(a);
  Transform::finalize(b);
  Transform::finalize(c);
  m3g_failAllocationsAfter(0);
  EXPECT_EQ(Transform::create(), nullptr);
  EXPECT_EQ(takePending(), testing::kOutOfMemory);
}

}  // namespace
}  // namespace vorn::m3g
