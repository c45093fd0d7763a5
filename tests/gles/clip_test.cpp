// Primitive assembly and clipping: line loops across batches, lines clipped to one segment,
// triangles clipped into fans, shared edges giving identical vertices, flat colour, degenerate
// windows of strips, points outside, and fog done before interpolation.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gles/sgl_fixed.h"
#include "tests/gles/gles_fixture.h"
#include "tests/gles/primitive_recorder.h"

using ClipTest = GlesTest;

namespace {

constexpr int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

// Vertices with a 4-component position and an RGBA colour, drawn from client arrays.
struct Mesh {
  std::vector<int32_t> pos;
  std::vector<int32_t> col;
  std::vector<int32_t> tex;

  void add(double x, double y, double z, double w, double red, double s = 0) {
    pos.insert(pos.end(), {fx(x), fx(y), fx(z), fx(w)});
    col.insert(col.end(), {fx(red), fx(1 - red), fx(0.5), kSglOne});
    tex.insert(tex.end(), {fx(s), fx(2 * s)});
  }
  void bind() const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FIXED, 0, pos.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FIXED, 0, col.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FIXED, 0, tex.data());
  }
};

bool onPlaneXw(const SglVertex& v) { return std::abs(v.clip[0] - v.clip[3]) <= 2; }

// The vertices of recorded primitives that are none of the given originals.
std::vector<SglVertex> madeVertices(const std::vector<RecordedPrimitive>& prims,
                                    const std::vector<SglVertex>& originals) {
  std::vector<SglVertex> out;
  for (const RecordedPrimitive& p : prims) {
    for (const SglVertex& v : p.v) {
      bool original = false;
      for (const SglVertex& o : originals) original = original || sameAttributes(v, o);
      bool seen = false;
      for (const SglVertex& o : out) seen = seen || sameAttributes(v, o);
      if (!original && !seen) out.push_back(v);
    }
  }
  return out;
}

}  // namespace

TEST_F(ClipTest, LineLoopDrawsEverySegmentOnceAcrossBatches) {
  makeCurrent565(16, 16);
  Mesh m;
  for (int i = 0; i < 300; ++i) m.add(((i * 7) % 19) / 10.0 - 0.9, ((i * 5) % 17) / 10.0 - 0.8, 0, 1, 0);
  m.bind();
  PrimitiveRecorder rec;
  glDrawArrays(GL_LINE_LOOP, 0, 300);
  const std::vector<RecordedPrimitive>& lines = rec.all();
  ASSERT_EQ(lines.size(), 300u);
  std::vector<int> seen(300, 0);
  for (const RecordedPrimitive& l : lines) {
    ASSERT_EQ(l.kind, 2);
    // Identify the segment by its endpoints' positions: consecutive elements, or 299 and 0.
    int from = -1;
    for (int i = 0; i < 300 && from < 0; ++i) {
      const int j = (i + 1) % 300;
      if (l.v[0].clip[0] == m.pos[4 * i] && l.v[0].clip[1] == m.pos[4 * i + 1] &&
          l.v[1].clip[0] == m.pos[4 * j] && l.v[1].clip[1] == m.pos[4 * j + 1]) {
        from = i;
      }
    }
    ASSERT_GE(from, 0);
    ++seen[from];
  }
  for (int i = 0; i < 300; ++i) EXPECT_EQ(seen[i], 1) << "segment from " << i;
  // A line strip of the same vertices draws 299 segments.
  rec.take();
  glDrawArrays(GL_LINE_STRIP, 0, 300);
  EXPECT_EQ(rec.all().size(), 299u);
}

TEST_F(ClipTest, ClippedLineIsOneSegmentEndingOnThePlanes) {
  makeCurrent565(16, 16);
  glEnable(GL_TEXTURE_2D);
  struct Case {
    const char* name;
    double ax, ay, bx, by;
    size_t segments;
    bool aKept, bKept;
  };
  const Case cases[] = {
      {"inside", -0.5, 0, 0.5, 0.2, 1, true, true},
      {"b beyond x = w", 0, 0, 2, 0, 1, true, false},
      {"a beyond x = -w", -3, 0.5, 0.5, 0.5, 1, false, true},
      {"across the whole frustum", -2, 0.2, 2, -0.2, 1, false, false},
      {"both beyond x = w", 1.5, 0, 2, 0.5, 0, false, false},
      {"past a corner", 0.5, 2.5, 2.5, 0.5, 0, false, false},
      {"beyond y = w and x = w", 0.5, 0, 1.5, 3, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    m.add(c.ax, c.ay, 0, 1, 0, 0);
    m.add(c.bx, c.by, 0, 1, 1, 1);
    m.bind();
    PrimitiveRecorder rec;
    glDrawArrays(GL_LINES, 0, 2);
    ASSERT_EQ(rec.all().size(), c.segments);
    if (c.segments == 0) continue;
    const SglVertex& a = rec.all()[0].v[0];
    const SglVertex& b = rec.all()[0].v[1];
    EXPECT_EQ(a.clip[0] == fx(c.ax), c.aKept);
    EXPECT_EQ(b.clip[0] == fx(c.bx), c.bKept);
    for (const SglVertex* v : {&a, &b}) {
      // Every end lies inside (up to rounding), and the attributes follow the position along
      // the line: red and s grow from 0 at a to 1.0 at b.
      EXPECT_LE(std::abs(v->clip[0]), v->clip[3] + 2);
      EXPECT_LE(std::abs(v->clip[1]), v->clip[3] + 2);
      const double t = (v->clip[0] / 65536.0 - c.ax) / (c.bx - c.ax);
      EXPECT_NEAR(v->color[0] / 65536.0, t, 1.0 / 128);
      EXPECT_NEAR(v->tex[0][0] / 65536.0, t, 1.0 / 4096);
      EXPECT_NEAR(v->tex[0][1] / 65536.0, 2 * t, 1.0 / 4096);
    }
    if (!c.bKept && c.bx > 1 && c.by <= 1) {
      EXPECT_TRUE(onPlaneXw(b));
    }
  }
}

TEST_F(ClipTest, TriangleCrossingOnePlaneBecomesATwoTriangleFan) {
  makeCurrent565(16, 16);
  Mesh m;
  m.add(-0.5, -0.5, 0, 1, 0);
  m.add(1.5, 0, 0, 1, 1);
  m.add(-0.5, 0.5, 0, 1, 0.5);
  m.bind();
  PrimitiveRecorder rec;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  const std::vector<RecordedPrimitive>& t = rec.all();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(sameAttributes(t[0].v[0], t[1].v[0]));  // (p0, p1, p2), (p0, p2, p3)
  EXPECT_TRUE(sameAttributes(t[0].v[2], t[1].v[1]));
  int onPlane = 0;
  for (const RecordedPrimitive& p : t) {
    for (const SglVertex& v : p.v) {
      EXPECT_LE(v.clip[0], v.clip[3] + 2);
      onPlane += onPlaneXw(v) ? 1 : 0;
    }
  }
  EXPECT_EQ(onPlane, 3);  // p1 and p2 (twice) are made on x = w
  // Flat shading: every fan triangle carries the third input vertex's colour.
  rec.take();
  glShadeModel(GL_FLAT);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(rec.all().size(), 2u);
  for (const RecordedPrimitive& p : rec.all()) {
    for (const SglVertex& v : p.v) EXPECT_EQ(std::memcmp(v.color, &m.col[8], 16), 0);
  }
}

TEST_F(ClipTest, SharedEdgeGivesTheSameVertexInBothTriangles) {
  SglContext* ctx = makeCurrent565(16, 16);
  glEnable(GL_TEXTURE_2D);
  Mesh m;  // a, b inside; c outside x = w (and, with w = 2, further out in perspective); d inside
  m.add(-0.7, -0.6, 0.1, 1, 0.1, 0.25);
  m.add(0.2, -0.9, -0.3, 1.3, 0.9, 0.5);
  m.add(3.1, 0.7, 0.4, 2, 0.4, 0.75);
  m.add(0.4, 0.8, 0.2, 1.1, 0.6, 1);
  m.bind();
  std::vector<SglVertex> originals;
  {
    PrimitiveRecorder rec;
    glDrawArrays(GL_POINTS, 0, 4);
    for (const RecordedPrimitive& p : rec.all()) originals.push_back(p.v[0]);
  }
  ASSERT_EQ(originals.size(), 3u);  // c is outside
  for (int userPlane = 0; userPlane < 2; ++userPlane) {
    SCOPED_TRACE(userPlane ? "user plane x <= 0.5" : "frustum");
    if (userPlane) {
      const int32_t plane[4] = {-kSglOne, 0, 0, kSglOne / 2};  // 0.5 - x >= 0
      std::memcpy(ctx->clipPlanes[3], plane, sizeof(plane));
      glEnable(GL_CLIP_PLANE3);
    }
    PrimitiveRecorder rec;
    const uint8_t first[3] = {0, 1, 2}, second[3] = {2, 1, 3};
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, first);
    const std::vector<SglVertex> made1 = madeVertices(rec.take(), originals);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, second);
    const std::vector<SglVertex> made2 = madeVertices(rec.take(), originals);
    int shared = 0;
    for (const SglVertex& v : made1) {
      for (const SglVertex& w : made2) shared += sameAttributes(v, w) ? 1 : 0;
    }
    EXPECT_EQ(shared, 1);  // the crossing of edge b-c
    // Rotating a triangle's vertices gives the same clipped vertices.
    const uint8_t rotations[2][3] = {{1, 2, 0}, {2, 0, 1}};
    for (const auto& r : rotations) {
      glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, r);
      const std::vector<SglVertex> made = madeVertices(rec.take(), originals);
      ASSERT_EQ(made.size(), made1.size());
      for (const SglVertex& v : made) {
        bool found = false;
        for (const SglVertex& w : made1) found = found || sameAttributes(v, w);
        EXPECT_TRUE(found);
      }
    }
  }
}

TEST_F(ClipTest, RepeatedIndicesDropDegenerateWindowsOfAStrip) {
  makeCurrent565(16, 16);
  for (double far : {0.5, 2.0}) {  // unclipped, then with vertex 4 outside
    SCOPED_TRACE(far);
    Mesh m;
    m.add(-0.5, -0.5, 0, 1, 0);
    m.add(0.5, -0.5, 0, 1, 0);
    m.add(-0.5, 0.5, 0, 1, 0);
    m.add(0.5, 0.5, 0, 1, 0);
    m.add(far, 0.9, 0, 1, 0);
    m.bind();
    PrimitiveRecorder rec;
    const uint8_t indices[6] = {0, 1, 2, 2, 3, 4};
    glDrawElements(GL_TRIANGLE_STRIP, 6, GL_UNSIGNED_BYTE, indices);
    for (const RecordedPrimitive& p : rec.all()) {
      const bool distinct = p.records[0] != p.records[1] && p.records[1] != p.records[2] &&
                            p.records[0] != p.records[2];
      EXPECT_TRUE(distinct);
    }
    // Windows (0, 1, 2) and (3, 2, 4) only; the second becomes a fan when vertex 4 is outside.
    EXPECT_EQ(rec.all().size(), far < 1 ? 2u : 3u);
    EXPECT_EQ(rec.all()[0].records[0], &sgl_globals.vertexArena[0]);
    if (far < 1) {
      EXPECT_EQ(rec.all()[1].v[1].clip[0], fx(-0.5));  // (3, 2, 4): vertex 2 second
    }
  }
}

TEST_F(ClipTest, PointsWithAnyCodeBitAreNotDrawn) {
  makeCurrent565(16, 16);
  Mesh m;
  m.add(0, 0, 0, 1, 0);
  m.add(1.001, 0, 0, 1, 0);   // just beyond x = w
  m.add(0, 0, -1.01, 1, 0);   // beyond the near plane
  m.add(0.99, -0.99, 0.99, 1, 0);
  m.bind();
  PrimitiveRecorder rec;
  glDrawArrays(GL_POINTS, 0, 4);
  ASSERT_EQ(rec.all().size(), 2u);
  EXPECT_EQ(rec.all()[0].v[0].clip[0], 0);
  EXPECT_EQ(rec.all()[1].v[0].clip[0], fx(0.99));
}

TEST_F(ClipTest, FogIsComputedBeforeItIsInterpolated) {
  SglContext* ctx = makeCurrent565(16, 16);
  ctx->fogMode = GL_LINEAR;
  ctx->fogStart = 0;
  ctx->fogEnd = fx(1);
  sgl_updateFogCoefficients(ctx);
  glEnable(GL_FOG);
  Mesh m;
  m.add(0, 0, 0, 1, 0);    // eye depth 0: no fog
  m.add(2, 0, 0.5, 1, 0);  // eye depth 0.5: half fog; outside x = w
  m.bind();
  PrimitiveRecorder rec;
  glDrawArrays(GL_LINES, 0, 2);
  ASSERT_EQ(rec.all().size(), 1u);
  const SglVertex& a = rec.all()[0].v[0];
  const SglVertex& b = rec.all()[0].v[1];
  EXPECT_EQ(a.fog, 0);
  EXPECT_TRUE(onPlaneXw(b));
  EXPECT_NEAR(b.fog / 65536.0, 0.25, 1.0 / 256);  // half way to the half-fogged end
  EXPECT_NE(b.flags & kSglVertexFogDone, 0u);
  EXPECT_EQ(b.flags & kSglVertexWindowValid, 0u);
}

// No entry point sets a user clip plane, so an enabled one keeps its equation of zeros: every
// vertex lies on it (distance 0 counts as inside) and nothing is clipped, partly or wholly.
TEST_F(ClipTest, EnabledUserPlaneOfZerosClipsNothing) {
  makeCurrent565(16, 16);
  Mesh m;
  m.add(-0.9, -0.9, 0, 1, 0);
  m.add(0.9, -0.8, 0.5, 1, 0.5);
  m.add(0, 0.9, -0.5, 1, 1);
  m.add(2.0, 0, 0, 1, 0);  // a frustum plane still clips
  m.bind();
  std::vector<RecordedPrimitive> plain, planes;
  {
    PrimitiveRecorder rec;
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDrawArrays(GL_LINES, 2, 2);
    plain = rec.all();
  }
  for (GLenum p = GL_CLIP_PLANE0; p <= GL_CLIP_PLANE5; ++p) glEnable(p);
  {
    PrimitiveRecorder rec;
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDrawArrays(GL_LINES, 2, 2);
    planes = rec.all();
  }
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(planes.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(samePrimitive(plain[i], planes[i])) << i;
}
