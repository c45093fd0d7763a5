// Vertex data: VertexArray copies and checks, VertexBuffer's vertex-count rule, default colour and
// 16.16 caches (kept apart per consumer), and TriangleStripArray joining, sharing, enumeration and
// drawing, with the bounds the 16-bit counts set.
#include <climits>
#include <cmath>
#include <vector>

#include "m3g/animation_track.h"
#include "m3g/engine.h"
#include "m3g/values.h"
#include "tests/m3g/mesh_fixture.h"

namespace vorn::m3g {
namespace {

using testing::byteArray;
using testing::GLCall;
using testing::GLRecorder;
using testing::M3gTest;
using testing::Owned;
using testing::pin;
using testing::shortArray;

// Checks vertex data end to end. For VertexArray, it checks creation limits and range checks on
// copies. For VertexBuffer, it checks the rule that all arrays share one vertex count and the
// conversion of positions, normals, colours and texture coordinates into per-buffer 16.16 or byte
// caches. For TriangleStripArray, it checks the joining of explicit strips into one 16-bit index
// list, the sharing of implicit arrays, triangle enumeration and drawing. Objects live in Owned
// holders from the mesh fixture, GLRecorder captures draw calls, and each expected error is read
// with takePending right after the call that raises it.
class VertexDataTest : public M3gTest {};

// ---- VertexArray ----------------------------------------------------------------------------------

TEST_F(VertexDataTest, ArraysAreCreatedWithinTheirLimitsAndZeroed) {
  // 65535 vertices of four 16-bit components is accepted, and the last component reads 0, so new
  // arrays start zeroed.
  Owned<VertexArray> big(VertexArray::create(65535, 4, 2));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->vertexCount(), 65535);
  EXPECT_EQ(big->component(65534, 3), 0);
  struct Case {
    int32_t n, c, t;
  };
  // Refused: zero or negative vertex counts, 65536 vertices, one or five components, and a third
  // argument of 3.
  for (const Case& c : {Case{0, 3, 1}, Case{65536, 3, 1}, Case{1, 1, 1}, Case{1, 5, 2}, Case{1, 3, 3}, Case{-1, 3, 2}}) {
    EXPECT_EQ(VertexArray::create(c.n, c.c, c.t), nullptr);
    EXPECT_EQ(takePending(), testing::kIllegalArgument) << c.n << " " << c.c << " " << c.t;
  }
}

// The array has 3 components and so 2 vertices. A negative count, or an array shorter than count ×
// components, raises IllegalArgument. A range outside the 2 vertices raises IndexOutOfBounds.
// INT_MAX + 1 and 0x40000000 × 3 both pass the int range, and they must still be caught as such.
TEST_F(VertexDataTest, SetAndGetCheckInOrderAndCopyNothingOnFailure) {
  Owned<VertexArray> a = shortArray(3, {1, 2, 3, 4, 5, 6});
  auto out = pin(std::vector<int16_t>(6, 9));
  a->getShorts(0, 2, out.get());
  EXPECT_EQ(testing::contents(*out), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
  const uint32_t generation = a->generation;
  struct Case {
    int32_t first, count, length;
    std::string error;
  };
  for (const Case& c : {Case{0, -1, 6, testing::kIllegalArgument}, Case{0, 2, 5, testing::kIllegalArgument},
                        Case{-1, 1, 6, testing::kIndexOutOfBounds}, Case{1, 2, 6, testing::kIndexOutOfBounds},
                        // first + count and count x components past the int range
                        Case{INT_MAX, 1, 6, testing::kIndexOutOfBounds},
                        Case{0, 0x40000000, 6, testing::kIllegalArgument}}) {
    a->setShorts(c.first, c.count, pin(std::vector<int16_t>(c.length, 7)).get());
    EXPECT_EQ(takePending(), c.error) << c.first << " " << c.count;
  }
  // Writing bytes into a 16-bit array raises IllegalState.
  a->setBytes(0, 1, pin(std::vector<int8_t>(3)).get());
  EXPECT_EQ(takePending(), testing::kIllegalState);
  a->setShorts(0, 1, nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  a->getShorts(0, 2, out.get());
  EXPECT_EQ(testing::contents(*out), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a->generation, generation) << "a refused write counts as a change";
  // Writing vertex 1 replaces its three components, so component 2 becomes -9, and the generation
  // counter moves.
  a->setShorts(1, 1, pin(std::vector<int16_t>{-7, -8, -9}).get());
  EXPECT_NE(a->generation, generation);
  EXPECT_EQ(a->component(1, 2), -9);
}

// ---- VertexBuffer ---------------------------------------------------------------------------------

TEST_F(VertexDataTest, VertexCountRule) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> big = shortArray(3, std::vector<int16_t>(3 * 65535));
  Owned<VertexArray> big2 = byteArray(3, std::vector<int8_t>(3 * 65535));
  b->setPositions(big.get(), 1.0f, nullptr);
  b->setColors(big2.get());
  EXPECT_EQ(b->getVertexCount(), 65535);
  EXPECT_EQ(takePending(), "");

  Owned<VertexBuffer> c(VertexBuffer::create());
  Owned<VertexArray> three = shortArray(3, std::vector<int16_t>(9));
  Owned<VertexArray> four = shortArray(3, std::vector<int16_t>(12));
  c->setNormals(three.get());
  c->setNormals(four.get());  // replacing the only array takes its count
  EXPECT_EQ(c->getVertexCount(), 4);
  // Three position vertices do not match the count of 4, so the call raises IllegalArgument and
  // the buffer is left as before: no positions, scale 1, and only NORMAL in arrayMask. Clearing
  // the last array returns the count to 0.
  c->setPositions(three.get(), 2.0f, pin(std::vector<float>{1, 2, 3}).get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(c->positions, nullptr);
  EXPECT_EQ(c->positionScale, 1.0f);
  EXPECT_EQ(c->arrayMask, VertexBuffer::NORMAL);
  EXPECT_EQ(c->getVertexCount(), 4);
  c->setNormals(nullptr);
  EXPECT_EQ(c->getVertexCount(), 0);
  EXPECT_EQ(c->arrayMask, 0);
}

// Positions need 3 components and colours must be 8-bit. Texture unit 2 is out of bounds, a
// 4-component array is refused for texture coordinates, and a bias shorter than the component
// count is refused.
TEST_F(VertexDataTest, SetterChecks) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> two = shortArray(2, {1, 2});
  Owned<VertexArray> four = byteArray(4, {1, 2, 3, 4});
  Owned<VertexArray> shortColors = shortArray(3, {1, 2, 3});
  b->setPositions(two.get(), 1.0f, nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  b->setColors(shortColors.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  b->setTexCoords(2, two.get(), 1.0f, nullptr);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  b->setTexCoords(0, four.get(), 1.0f, nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  b->setTexCoords(0, two.get(), 1.0f, pin(std::vector<float>{1}).get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  // getTexCoords returns the array and writes the scale followed by the bias, here 0.5, 1, 2. That
  // needs 1 + components floats, so a 2-element output is refused.
  b->setTexCoords(1, two.get(), 0.5f, pin(std::vector<float>{1, 2, 3, 4}).get());
  auto out = pin(std::vector<float>(3, 9.0f));
  EXPECT_EQ(b->getTexCoords(1, out.get()), two.get());
  EXPECT_EQ(testing::contents(*out), (std::vector<float>{0.5f, 1, 2}));
  auto shortOut = pin(std::vector<float>(2));
  EXPECT_EQ(b->getTexCoords(1, shortOut.get()), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
}

TEST_F(VertexDataTest, DefaultColourRoundTripsAndAnimates) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  EXPECT_EQ(static_cast<uint32_t>(b->getDefaultColor()), 0xFFFFFFFFu);
  for (uint32_t c : {0x80FF0000u, 0x00000000u, 0x12345678u, 0xFF7F8081u}) {
    b->setDefaultColor(static_cast<int32_t>(c));
    EXPECT_EQ(static_cast<uint32_t>(b->getDefaultColor()), c);
  }
  uint8_t ok = 1;
  const float alpha[] = {2.0f};
  b->updateProperty(ALPHA, alpha, 1, &ok);
  const float color[] = {std::nanf(""), 0.5f, -1.0f};
  b->updateProperty(COLOR, color, 3, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(b->defaultColor[3], 0x10000);
  EXPECT_EQ(b->defaultColor[0], 0);
  EXPECT_EQ(b->defaultColor[1], 0x8000);
  EXPECT_EQ(b->defaultColor[2], 0);
  b->updateProperty(SCALE, alpha, 1, &ok);
  EXPECT_EQ(ok, 0);
}

// A cached position is value × scale + bias in 16.16: vertex 0 has x = 1 × 0.5 + 1 = 1.5 =
// 0x18000. The bounds are taken per axis over the converted positions.
TEST_F(VertexDataTest, PositionsConvertWithScaleBiasAndBounds) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> p = shortArray(3, {1, 2, 3, -4, 0, 8});
  b->setPositions(p.get(), 0.5f, pin(std::vector<float>{1, 0, 0}).get());
  const int32_t* cache = b->getPositionArray(1.0f);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(std::vector<int32_t>(cache, cache + 6), (std::vector<int32_t>{0x18000, 0x10000, 0x18000, -0x10000, 0, 0x40000}));
  EXPECT_EQ(std::vector<int32_t>(b->boundsMin, b->boundsMin + 3), (std::vector<int32_t>{-0x10000, 0, 0x18000}));
  EXPECT_EQ(std::vector<int32_t>(b->boundsMax, b->boundsMax + 3), (std::vector<int32_t>{0x18000, 0x10000, 0x40000}));
  // Another factor rebuilds, scaling whole positions (bias included: (1 x 0.5 + 1) x 2) and
  // leaving the bounds those of factor 1; asking with 1.0 again rebuilds back.
  EXPECT_EQ(b->getPositionArray(2.0f)[0], 0x30000);
  EXPECT_EQ(std::vector<int32_t>(b->boundsMax, b->boundsMax + 3), (std::vector<int32_t>{0x18000, 0x10000, 0x40000}));
  EXPECT_EQ(b->getPositionArray(1.0f)[0], 0x18000);
  int32_t one[3];
  // This reads vertex 1 from the cache: (-4 × 0.5 + 1, 0, 8 × 0.5) = (-1, 0, 4).
  b->getPosition(1, one);
  EXPECT_EQ(std::vector<int32_t>(one, one + 3), (std::vector<int32_t>{-0x10000, 0, 0x40000}));
  // Values outside 16.16 saturate instead of overflowing.
  Owned<VertexBuffer> far(VertexBuffer::create());
  far->setPositions(p.get(), 1.0e6f, nullptr);
  // Index 2 is the z of vertex 0, and 3 × 1e6 is far beyond the 16.16 range, so it becomes
  // INT_MAX.
  EXPECT_EQ(far->getPositionArray(1.0f)[2], INT_MAX);
}

// One array feeding two buffers: a write is seen by both, whichever converted first.
TEST_F(VertexDataTest, EveryConsumerOfAnArraySeesItsChanges) {
  Owned<VertexArray> p = shortArray(3, {1, 1, 1});
  Owned<VertexBuffer> a(VertexBuffer::create());
  Owned<VertexBuffer> b(VertexBuffer::create());
  a->setPositions(p.get(), 1.0f, nullptr);
  b->setPositions(p.get(), 1.0f, nullptr);
  a->getPositionArray(1.0f);
  b->getPositionArray(1.0f);
  // The write happens after both caches are built, and each buffer must see it through the array.
  p->setShorts(0, 1, pin(std::vector<int16_t>{5, 5, 5}).get());
  EXPECT_EQ(a->getPositionArray(1.0f)[0], 5 << 16);
  EXPECT_EQ(b->getPositionArray(1.0f)[0], 5 << 16) << "the second consumer kept a stale cache";
  const int32_t* n = nullptr;
  a->setNormals(p.get());
  n = a->getNormalArray();
  // Normals are normalised before conversion: (5, 5, 5) has length sqrt(75), so each component is
  // 5/sqrt(75) in 16.16.
  const int32_t expected = m3g_floatToInt(5.0f * (1.0f / static_cast<float>(std::sqrt(75.0))) * 65536.0f);
  EXPECT_EQ(n[0], expected);
}

// A zero-length normal converts to zeros, and (3, 0, 4), of length 5, converts to 0.6 and 0.8.
// getRawNormal returns the unnormalised value, so 4 becomes 4 << 16.
TEST_F(VertexDataTest, NormalsOfNoLengthConvertToZero) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> n = byteArray(3, {0, 0, 0, 3, 0, 4});
  b->setNormals(n.get());
  const int32_t* c = b->getNormalArray();
  EXPECT_EQ(std::vector<int32_t>(c, c + 6),
            (std::vector<int32_t>{0, 0, 0, m3g_floatToInt(3.0f * 0.2f * 65536.0f), 0, m3g_floatToInt(4.0f * 0.2f * 65536.0f)}));
  int32_t raw[3];
  EXPECT_EQ(b->getRawNormal(1, raw), 1);
  EXPECT_EQ(raw[2], 4 << 16);
}

// Bytes are read as unsigned, so -1 becomes 255. Three-component colours get alpha 255 at factor
// 0x10000 and 127 at 0x8000. After a write, the rebuilt cache keeps the factor on every vertex.
TEST_F(VertexDataTest, ColoursAndAlphaFactor) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> rgb = byteArray(3, {-1, 0, 127, 10, 20, 30});
  b->setColors(rgb.get());
  const uint8_t* c = b->getColorArray(0x10000);
  EXPECT_EQ(std::vector<uint8_t>(c, c + 8), (std::vector<uint8_t>{255, 0, 127, 255, 10, 20, 30, 255}));
  c = b->getColorArray(0x8000);
  EXPECT_EQ(c[3], 127);
  rgb->setBytes(0, 1, pin(std::vector<int8_t>{1, 2, 3}).get());
  c = b->getColorArray(0x8000);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[3], 127);
  EXPECT_EQ(c[7], 127);
}

// Two-component coordinates pack two words per vertex and three-component ones pack three. Unit 0
// has scale 0.5 and bias (1, 0), so 1 × 0.5 + 1 = 1.5 = 0x18000.
TEST_F(VertexDataTest, TexCoordsPackTwoOrThreeWords) {
  Owned<VertexBuffer> b(VertexBuffer::create());
  Owned<VertexArray> st = shortArray(2, {1, 2, 3, 4});
  Owned<VertexArray> str = shortArray(3, {1, 2, 3, 4, 5, 6});
  b->setTexCoords(0, st.get(), 0.5f, pin(std::vector<float>{1, 0}).get());
  b->setTexCoords(1, str.get(), 1.0f, nullptr);
  const int32_t* t0 = b->getTexCoordArray(0);
  const int32_t* t1 = b->getTexCoordArray(1);
  EXPECT_EQ(std::vector<int32_t>(t0, t0 + 4), (std::vector<int32_t>{0x18000, 0x10000, 0x28000, 0x20000}));
  EXPECT_EQ(std::vector<int32_t>(t1, t1 + 6), (std::vector<int32_t>{1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16}));
  int32_t one[3];
  // This reads vertex 1 of unit 0, and the third word comes back 0.
  EXPECT_EQ(b->getTexCoord(1, 0, one), 1);
  EXPECT_EQ(std::vector<int32_t>(one, one + 3), (std::vector<int32_t>{0x28000, 0x20000, 0}));
}

// ---- TriangleStripArray ---------------------------------------------------------------------------

std::vector<int32_t> indicesOf(const TriangleStripArray& a) {
  // The output is sized by getIndexCount, so it receives the triangles as enumerated, not the
  // joined list.
  auto out = pin(std::vector<int32_t>(a.getIndexCount()));
  a.getIndices(out.get());
  return testing::contents(*out);
}

// Strips of 4 and 3 are joined by repeating 3 and 4, which adds degenerate triangles: 9 indices
// and 7 list triangles, of which 3 are real. In the enumeration, the odd triangle has its winding
// corrected to 2, 1, 3.
TEST_F(VertexDataTest, ExplicitStripsAreJoinedKeepingTheirWinding) {
  Owned<TriangleStripArray> a(
      TriangleStripArray::createExplicit(pin(std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}).get(), pin(std::vector<int32_t>{4, 3}).get()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(a->indices, a->indices + 9), (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6}));
  EXPECT_EQ(a->listTriangleCount, 7);
  EXPECT_EQ(a->triangleCount, 3);
  EXPECT_EQ(a->getIndexCount(), 9);
  EXPECT_EQ(indicesOf(*a), (std::vector<int32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
  EXPECT_EQ(a->getMaxIndex(), 6);
  Owned<TriangleStripArray> b(
      TriangleStripArray::createExplicit(pin(std::vector<int32_t>{0, 1, 2, 3, 4, 5, 99}).get(), pin(std::vector<int32_t>{3, 3}).get()));
  // After an odd-length strip, a third copy of 3 keeps the next strip on even parity. Index 99
  // lies beyond the strip lengths and is never read.
  EXPECT_EQ(std::vector<uint16_t>(b->indices, b->indices + 9), (std::vector<uint16_t>{0, 1, 2, 2, 3, 3, 3, 4, 5}));
  EXPECT_EQ(indicesOf(*b), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(b->getMaxIndex(), 5) << "an index past the strips is ignored";
  int32_t t[3];
  // getTriangle counts triangles of the joined list, degenerate ones included, so triangle 5 is
  // (3, 3, 4); 7 is past the 7 triangles and returns 0.
  EXPECT_EQ(b->getTriangle(5, t), 2);
  EXPECT_EQ(std::vector<int32_t>(t, t + 3), (std::vector<int32_t>{3, 3, 4}));
  EXPECT_EQ(b->getTriangle(7, t), 0);

  // An explicit array draws once, as a strip over the joined 16-bit indices.
  GLRecorder gl;
  a->draw();
  ASSERT_EQ(GLRecorder::calls().size(), 1u);
  EXPECT_EQ(GLRecorder::calls()[0],
            (GLCall{"glDrawElements", {GL_TRIANGLE_STRIP, 9, GL_UNSIGNED_SHORT, reinterpret_cast<intptr_t>(a->indices)}}));
}

TEST_F(VertexDataTest, ExplicitChecks) {
  struct Case {
    std::vector<int32_t> indices, lengths;
    std::string error;
  };
  // Refused, in order: a strip shorter than 3, lengths summing past the indices, indices outside
  // 0..65535, lengths whose sum passes INT_MAX, and no strips at all.
  const std::vector<Case> cases = {
      {{0, 1}, {2}, testing::kIllegalArgument},
      {{0, 1, 2}, {4}, testing::kIllegalArgument},
      {{0, 1, -1}, {3}, testing::kIndexOutOfBounds},
      {{0, 1, 65536}, {3}, testing::kIndexOutOfBounds},
      {{0, 1, 2}, {3, INT_MAX}, testing::kIllegalArgument},  // the running sum in 64 bits
      {{0, 1, 2}, {}, testing::kIllegalArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriangleStripArray::createExplicit(pin(c.indices).get(), pin(c.lengths).get()), nullptr);
    EXPECT_EQ(takePending(), c.error);
  }
  // After each refusal, the global index buffer list is still empty.
  EXPECT_EQ(globals().indexBufferList, nullptr) << "a failed construction stays linked";
  EXPECT_EQ(TriangleStripArray::createExplicit(nullptr, pin(std::vector<int32_t>{3}).get()), nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

// The joined list's 16-bit counts: 65,535 triangles are drawn, one more is refused instead of
// wrapping the count and overrunning the list.
TEST_F(VertexDataTest, JoinedListsBeyondSixteenBitCountsAreRefused) {
  // Indices wrap at 65536, so 65537 entries reach 65535 and then 0.
  std::vector<int32_t> indices(65537);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i % 65536);
  Owned<TriangleStripArray> longest(
      TriangleStripArray::createExplicit(pin(indices).get(), pin(std::vector<int32_t>{65535}).get()));
  ASSERT_NE(longest, nullptr);
  // A single strip of 65535 indices holds 65533 triangles; a strip of 65536 is refused.
  EXPECT_EQ(longest->triangleCount, 65533);
  EXPECT_EQ(TriangleStripArray::createExplicit(pin(indices).get(), pin(std::vector<int32_t>{65536}).get()), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  // Many short strips: the joined list grows by 5 or 6 entries a strip.
  std::vector<int32_t> lengths(13000, 3);
  std::vector<int32_t> many(3 * lengths.size(), 1);
  EXPECT_EQ(TriangleStripArray::createExplicit(pin(many).get(), pin(lengths).get()), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  lengths.resize(10000);
  Owned<TriangleStripArray> fits(TriangleStripArray::createExplicit(pin(many).get(), pin(lengths).get()));
  ASSERT_NE(fits, nullptr);
  // listTriangleCount + 2 is the joined length: 3 for the first strip plus 6 for each of the other
  // 9999, giving 59997, while 13000 strips would need 77997.
  EXPECT_EQ(fits->listTriangleCount + 2, 3 + 9999 * 6);
}

// Implicit strips cover consecutive vertices from first: 10..12, then 13..16. The enumeration
// corrects the winding to 15, 14, 16. Equal arguments return the same shared object with refCount
// 2, and finalizing one holder keeps the other usable.
TEST_F(VertexDataTest, ImplicitArraysAreSharedAndBounded) {
  auto lengths = pin(std::vector<int32_t>{3, 4});
  TriangleStripArray* a = TriangleStripArray::createImplicit(10, lengths.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(indicesOf(*a), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 15, 14, 16}));
  EXPECT_EQ(a->getMaxIndex(), 16);
  int32_t t[3];
  EXPECT_EQ(a->getTriangle(1, t), 1);
  EXPECT_EQ(std::vector<int32_t>(t, t + 3), (std::vector<int32_t>{13, 14, 15}));
  EXPECT_EQ(a->getTriangle(2, t), 2);
  EXPECT_EQ(std::vector<int32_t>(t, t + 3), (std::vector<int32_t>{14, 15, 16}));
  TriangleStripArray* b = TriangleStripArray::createImplicit(10, lengths.get());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  TriangleStripArray::finalize(b);
  EXPECT_EQ(indicesOf(*a).size(), 9u) << "finalizing one sharer keeps the other usable";
  {
    GLRecorder gl;
    a->draw();
    // An implicit array draws each strip with its own glDrawArrays call from its first vertex.
    EXPECT_EQ(GLRecorder::calls(), (std::vector<GLCall>{{"glDrawArrays", {GL_TRIANGLE_STRIP, 10, 3}},
                                                         {"glDrawArrays", {GL_TRIANGLE_STRIP, 13, 4}}}));
  }
  TriangleStripArray::finalize(a);

  Owned<TriangleStripArray> last(TriangleStripArray::createImplicit(65530, pin(std::vector<int32_t>{5}).get()));
  ASSERT_NE(last, nullptr);
  // 65530 + 5 − 1 = 65534 is accepted. A strip of 6 would end at 65535 and is refused.
  EXPECT_EQ(last->getMaxIndex(), 65534);
  struct Case {
    int32_t first;
    std::vector<int32_t> lengths;
    std::string error;
  };
  // A strip of 2 raises IllegalArgument. first near INT_MAX, a huge length, and a negative first
  // must be caught as out of bounds without the sums overflowing.
  for (const Case& c : {Case{65530, {6}, testing::kIndexOutOfBounds}, Case{0, {3, 2}, testing::kIllegalArgument},
                        Case{INT_MAX - 1, {3}, testing::kIndexOutOfBounds}, Case{0, {3, INT_MAX}, testing::kIndexOutOfBounds},
                        Case{-1, {3}, testing::kIndexOutOfBounds}}) {
    EXPECT_EQ(TriangleStripArray::createImplicit(c.first, pin(c.lengths).get()), nullptr);
    EXPECT_EQ(takePending(), c.error) << c.first;
  }
}

// The first allocation fails, and then the second. Each time createExplicit returns null with
// OutOfMemory, and the limit is reset with -1 before the error is read. The global index buffer
// list stays empty afterwards.
TEST_F(VertexDataTest, FailedAllocationsLeaveNothingBehind) {
  for (int64_t successes = 0; successes < 2; ++successes) {
    m3g_failAllocationsAfter(successes);
    EXPECT_EQ(TriangleStripArray::createExplicit(pin(std::vector<int32_t>{0, 1, 2}).get(), pin(std::vector<int32_t>{3}).get()),
              nullptr);
    m3g_failAllocationsAfter(-1);
    EXPECT_EQ(takePending(), testing::kOutOfMemory);
  }
  EXPECT_EQ(globals().indexBufferList, nullptr);
}

}  // namespace
}  // namespace vorn::m3g
