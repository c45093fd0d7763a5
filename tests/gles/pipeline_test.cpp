// The vertex pipeline: batching invariants (a long strip equals its triangles drawn one by one,
// byte indices equal short indices, the fast indexed core equals the general core), batch sizes,
// the index cache, attribute conversion, skinning, the texture matrix and argument errors.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gles/GLES/glext.h"
#include "gles/sgl_fixed.h"
#include "tests/gles/gles_fixture.h"
#include "tests/gles/primitive_recorder.h"

using PipelineTest = GlesTest;

namespace {

constexpr int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

// Fixed layouts of the 3D engine: three GL_FIXED per position, four unsigned bytes per colour,
// two GL_FIXED per texture coordinate.
struct Geometry {
  std::vector<int32_t> pos;
  std::vector<uint8_t> col;
  std::vector<int32_t> tex;

  explicit Geometry(int n, double spread = 1.6) {
    uint32_t seed = 12345;
    auto rnd = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;  // 0..1
    };
    for (int i = 0; i < n; ++i) {
      pos.push_back(fx((rnd() * 2 - 1) * spread));
      pos.push_back(fx((rnd() * 2 - 1) * spread));
      pos.push_back(fx((rnd() * 2 - 1) * 0.5));
      for (int c = 0; c < 4; ++c) col.push_back(static_cast<uint8_t>(rnd() * 255));
      tex.push_back(fx(rnd() * 4));
      tex.push_back(fx(rnd() * 4));
    }
  }
  void bind() const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FIXED, 0, pos.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FIXED, 0, tex.data());
  }
};

void expectSame(const std::vector<RecordedPrimitive>& a, const std::vector<RecordedPrimitive>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(samePrimitive(a[i], b[i])) << "primitive " << i;
}

// A perspective projection and a rotating, translating modelview, so that no matrix is the
// identity and the combined one mixes every coordinate.
void loadCamera() {
  const float projection[16] = {1.2f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, -1.2f, -1, 0, 0, -2.2f, 0};
  const float modelview[16] = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 0.1f, -0.2f, -3, 1};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
}

// 2 GB and a page of address space of which only the page holding byte `at` can be read: a draw
// that reads anything else faults, so one that draws read exactly there.
class SparseArray {
 public:
  explicit SparseArray(uint64_t at) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    size_ = (uint64_t{1} << 31) + page;
    void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (base_ != nullptr && mprotect(base_ + (at & ~(page - 1)), page, PROT_READ | PROT_WRITE) != 0) {
      munmap(base_, size_);
      base_ = nullptr;
    }
  }
  ~SparseArray() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  SparseArray(const SparseArray&) = delete;
  SparseArray& operator=(const SparseArray&) = delete;

  uint8_t* base() const { return base_; }

 private:
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace

TEST_F(PipelineTest, LongStripGivesTheSameTrianglesAsOneTriangleCalls) {
  makeCurrent565(16, 16);
  Geometry g(300);
  g.bind();
  glEnable(GL_TEXTURE_2D);
  PrimitiveRecorder rec;
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 300);
  std::vector<RecordedPrimitive> strip = rec.take();
  for (int i = 0; i < 298; ++i) {
    // Odd triangles of a strip swap their first two vertices to keep the winding.
    const uint16_t tri[3] = {static_cast<uint16_t>(i % 2 == 0 ? i : i + 1),
                             static_cast<uint16_t>(i % 2 == 0 ? i + 1 : i),
                             static_cast<uint16_t>(i + 2)};
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, tri);
  }
  std::vector<RecordedPrimitive> single = rec.take();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_GT(strip.size(), 298u);  // some triangles cross a plane and become fans
  expectSame(strip, single);
  // Batches: 128 slots, then two carried + 126 new, then the last 46 after two carried.
  EXPECT_EQ(strip.front().batchSlots, 128);
  EXPECT_EQ(strip.back().batchSlots, 48);

  // Indexed, with repeated indices at and around the batch boundary: the degenerate windows are
  // dropped in the strip exactly as in the one-triangle calls.
  std::vector<uint16_t> indices(300);
  for (int i = 0; i < 300; ++i) indices[i] = static_cast<uint16_t>(i);
  indices[127] = 126;
  indices[254] = 253;
  indices[256] = 255;
  glDrawElements(GL_TRIANGLE_STRIP, 300, GL_UNSIGNED_SHORT, indices.data());
  strip = rec.take();
  for (int i = 0; i < 298; ++i) {
    const uint16_t tri[3] = {indices[i % 2 == 0 ? i : i + 1], indices[i % 2 == 0 ? i + 1 : i],
                             indices[i + 2]};
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, tri);
  }
  single = rec.take();
  expectSame(strip, single);
  for (const RecordedPrimitive& p : strip) {
    EXPECT_TRUE(p.records[0] != p.records[1] && p.records[1] != p.records[2] &&
                p.records[0] != p.records[2]);
  }
}

TEST_F(PipelineTest, QualityHintDecidesWhichDeferredWorkVerticesNeed) {
  makeCurrent565(16, 16);
  Geometry g(3, 0.5);
  g.bind();
  glEnable(GL_FOG);
  PrimitiveRecorder rec;
  const uint8_t tri[3] = {0, 1, 2};
  const struct {
    uint32_t hint;
    bool fog;
  } cases[] = {{GL_DONT_CARE, true}, {0x11102, true}, {0x11103, false}, {0x21103, true},
               {0x11109, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    glHint(SGL_RASTER_QUALITY_HINT, c.hint);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, tri);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const std::vector<RecordedPrimitive> t = rec.take();
    ASSERT_EQ(t.size(), 2u);
    for (const RecordedPrimitive& p : t) {
      for (const SglVertex& v : p.v) {
        EXPECT_EQ((v.flags & kSglVertexNeedsFog) != 0, c.fog);
        EXPECT_EQ(v.flags & kSglVertexNeedsLighting, 0u);
      }
    }
  }
}

TEST_F(PipelineTest, TriangleListsBatchOnWholeTriangles) {
  makeCurrent565(16, 16);
  Geometry g(300, 0.9);  // all inside: one recorded triangle per triangle
  g.bind();
  std::vector<uint16_t> indices(300);
  for (int i = 0; i < 300; ++i) indices[i] = static_cast<uint16_t>(i);
  for (uint32_t hint : {static_cast<uint32_t>(GL_DONT_CARE), 0x11103u}) {
    SCOPED_TRACE(hint);
    glHint(SGL_RASTER_QUALITY_HINT, hint);
    PrimitiveRecorder rec;
    glDrawElements(GL_TRIANGLES, 300, GL_UNSIGNED_SHORT, indices.data());
    std::vector<RecordedPrimitive> elements = rec.take();
    if (hint == GL_DONT_CARE) glDrawArrays(GL_TRIANGLES, 0, 300);
    std::vector<RecordedPrimitive> arrays = hint == GL_DONT_CARE ? rec.take() : elements;
    for (const auto* list : {&elements, &arrays}) {
      ASSERT_EQ(list->size(), 100u);
      for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ((*list)[i].batchSlots, i < 42 ? 126 : i < 84 ? 126 : 48) << i;
        // No triangle straddles a batch: its vertices are consecutive elements.
        EXPECT_EQ((*list)[i].v[2].clip[0], g.pos[9 * i + 6]);
      }
    }
  }
}

TEST_F(PipelineTest, ByteAndShortIndicesGiveTheSamePrimitivesInBothCores) {
  makeCurrent565(16, 16);
  Geometry g(256);
  g.bind();
  glEnable(GL_TEXTURE_2D);
  loadCamera();
  // 400 indices with repeats near and far (aliases, degenerate triangles), spanning batches.
  std::vector<uint8_t> bytes(400);
  uint32_t seed = 7;
  for (size_t i = 0; i < bytes.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(i % 7 == 3 ? bytes[i - 1] : (seed >> 24));
  }
  const std::vector<uint16_t> shorts(bytes.begin(), bytes.end());
  const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP,
                          GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  PrimitiveRecorder rec;
  for (uint32_t hint : {static_cast<uint32_t>(GL_DONT_CARE), 0x11103u}) {
    glHint(SGL_RASTER_QUALITY_HINT, hint);
    for (GLenum mode : modes) {
      SCOPED_TRACE(testing::Message() << "hint " << hint << " mode " << mode);
      glDrawElements(mode, 400, GL_UNSIGNED_BYTE, bytes.data());
      std::vector<RecordedPrimitive> fromBytes = rec.take();
      glDrawElements(mode, 400, GL_UNSIGNED_SHORT, shorts.data());
      std::vector<RecordedPrimitive> fromShorts = rec.take();
      EXPECT_FALSE(fromBytes.empty());
      expectSame(fromBytes, fromShorts);
    }
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(PipelineTest, FastIndexedCoreMatchesTheGeneralCoreOnTheFixedLayouts) {
  makeCurrent565(16, 16);
  Geometry g(200);
  g.bind();
  glEnable(GL_TEXTURE_2D);
  std::vector<uint16_t> indices;
  for (int i = 0; i < 450; ++i) indices.push_back(static_cast<uint16_t>((i * 37) % 200));
  const GLenum modes[] = {GL_POINTS, GL_LINE_LOOP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                          GL_TRIANGLE_FAN};
  // Identity matrices, then a camera, then a camera with a projective texture matrix.
  for (int setup = 0; setup < 3; ++setup) {
    if (setup == 1) loadCamera();
    if (setup == 2) {
      const GLfixed texture[16] = {fx(2), 0, 0, fx(0.25), 0, fx(0.5), 0, 0,
                                   0, 0, kSglOne, 0, fx(0.5), 0, 0, kSglOne};
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixx(texture);
      glMatrixMode(GL_MODELVIEW);
    }
    for (GLenum mode : modes) {
      SCOPED_TRACE(testing::Message() << "setup " << setup << " mode " << mode);
      PrimitiveRecorder rec;
      glHint(SGL_RASTER_QUALITY_HINT, GL_DONT_CARE);
      glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
      std::vector<RecordedPrimitive> general = rec.take();
      glHint(SGL_RASTER_QUALITY_HINT, 0x11105);
      glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
      std::vector<RecordedPrimitive> fast = rec.take();
      EXPECT_FALSE(general.empty());
      expectSame(general, fast);
    }
  }
}

TEST_F(PipelineTest, IndexCacheAliasesRepeatsBelow8192Only) {
  makeCurrent565(16, 16);
  std::vector<int32_t> pos(3 * 8193, 0);
  const int32_t corners[3][3] = {{0, 0, 0}, {kSglOne / 2, 0, 0}, {0, kSglOne / 2, 0}};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&pos[3 * (8190 + i)], corners[i], sizeof(corners[i]));
  }
  std::memcpy(&pos[3 * 1], corners[1], sizeof(corners[1]));
  std::memcpy(&pos[3 * 2], corners[2], sizeof(corners[2]));
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FIXED, 0, pos.data());
  PrimitiveRecorder rec;
  const uint16_t indices[] = {8191, 1, 2, 8191, 2, 1, 8192, 1, 2, 8192, 2, 1};
  glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, indices);
  const std::vector<RecordedPrimitive>& t = rec.all();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].records[0], t[1].records[0]);  // 8191: one slot for both
  EXPECT_EQ(t[0].records[1], t[1].records[2]);
  EXPECT_NE(t[2].records[0], t[3].records[0]);  // 8192: fetched each time
  EXPECT_TRUE(sameAttributes(t[2].v[0], t[3].v[0]));
  // The cache is empty again after the draw.
  for (int i = 0; i < kSglIndexCacheEntries; ++i) ASSERT_EQ(sgl_globals.indexCache[i], 0) << i;
}

TEST_F(PipelineTest, AttributesAreConvertedTo16Dot16) {
  SglContext* ctx = makeCurrent565(16, 16);
  PrimitiveRecorder rec;
  glEnableClientState(GL_VERTEX_ARRAY);
  const float posf[2] = {-0.5f, 0.25f};
  glVertexPointer(2, GL_FLOAT, 0, posf);
  glDrawArrays(GL_POINTS, 0, 1);
  ASSERT_EQ(rec.all().size(), 1u);
  const SglVertex& v = rec.all()[0].v[0];
  EXPECT_EQ(v.pos[0], -32767);  // -32768 + 0.5 toward zero
  EXPECT_EQ(v.pos[1], 0x4000);
  EXPECT_EQ(v.pos[2], 0);
  EXPECT_EQ(v.pos[3], kSglOne);
  EXPECT_EQ(v.pointSize, kSglOne);
  EXPECT_EQ(v.color[0], kSglOne);  // the current colour
  rec.take();

  const int8_t posb[4] = {1, -1, 0, 2};
  glVertexPointer(4, GL_BYTE, 0, posb);
  const uint8_t col[4] = {255, 128, 0, 1};
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, col);
  const int8_t nrm[3] = {1, -2, 127};
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_BYTE, 0, nrm);
  glEnable(GL_NORMALIZE);
  glDrawArrays(GL_POINTS, 0, 1);
  ASSERT_EQ(rec.all().size(), 1u);
  const SglVertex& b = rec.all()[0].v[0];
  EXPECT_EQ(b.pos[0], kSglOne);
  EXPECT_EQ(b.pos[1], -kSglOne);
  EXPECT_EQ(b.pos[3], 2 * kSglOne);
  const int32_t colors[4] = {0xFFFF, 128 * 257, 0, 257};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.color[i], colors[i]);
    EXPECT_EQ(b.backColor[i], colors[i]);
  }
  EXPECT_EQ(b.normal[1], -2 * 256);  // bytes scale by 256 under GL_NORMALIZE
  rec.take();
  glDisable(GL_NORMALIZE);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4x(fx(2), -1, 3, 4);  // kept unclamped
  glDrawArrays(GL_POINTS, 0, 1);
  ASSERT_EQ(rec.all().size(), 1u);
  EXPECT_EQ(rec.all()[0].v[0].normal[2], 127 * kSglOne);
  EXPECT_EQ(rec.all()[0].v[0].color[0], fx(2));
  EXPECT_EQ(rec.all()[0].v[0].color[1], -1);
  EXPECT_EQ(ctx->currentColor[3], 4);
}

TEST_F(PipelineTest, MatrixPaletteSkinsPositionsByWeightedMatrices) {
  makeCurrent565(16, 16);
  PrimitiveRecorder rec;
  const GLfixed moveX[16] = {kSglOne, 0, 0, 0, 0, kSglOne, 0, 0, 0, 0, kSglOne, 0, fx(0.5), 0, 0, kSglOne};
  const GLfixed moveY[16] = {kSglOne, 0, 0, 0, 0, kSglOne, 0, 0, 0, 0, kSglOne, 0, 0, fx(0.25), 0, kSglOne};
  glMatrixMode(GL_MATRIX_PALETTE_OES);
  glCurrentPaletteMatrixOES(3);
  glLoadMatrixx(moveX);
  glCurrentPaletteMatrixOES(5);
  glLoadMatrixx(moveY);
  glMatrixMode(GL_MODELVIEW);
  const GLfixed pos[3] = {fx(0.125), 0, 0};
  const uint8_t matrices[2] = {3, 5};
  const GLfixed weights[2] = {fx(0.5), fx(0.5)};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FIXED, 0, pos);
  glEnable(GL_MATRIX_PALETTE_OES);
  // Without the palette arrays nothing is read or drawn.
  glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  EXPECT_TRUE(rec.all().empty());
  glEnableClientState(GL_MATRIX_INDEX_ARRAY_OES);
  glMatrixIndexPointerOES(2, GL_UNSIGNED_BYTE, 0, matrices);
  glEnableClientState(GL_WEIGHT_ARRAY_OES);
  glWeightPointerOES(2, GL_FIXED, 0, weights);
  glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  ASSERT_EQ(rec.all().size(), 1u);
  const SglVertex& v = rec.all()[0].v[0];
  EXPECT_EQ(v.pos[0], fx(0.125 + 0.25));  // half of the 0.5 move
  EXPECT_EQ(v.pos[1], fx(0.125));         // half of the 0.25 move
  EXPECT_EQ(v.pos[3], kSglOne);
  EXPECT_EQ(v.clip[0], v.pos[0]);  // identity projection and modelview
  rec.take();
  // An index beyond the palette contributes nothing.
  const uint8_t outside[2] = {3, 200};
  glMatrixIndexPointerOES(2, GL_UNSIGNED_BYTE, 0, outside);
  glDrawArrays(GL_POINTS, 0, 1);
  ASSERT_EQ(rec.all().size(), 1u);
  EXPECT_EQ(rec.all()[0].v[0].pos[0], fx(0.625 / 2));
  EXPECT_EQ(rec.all()[0].v[0].pos[1], 0);
  EXPECT_EQ(rec.all()[0].v[0].pos[3], fx(0.5));
}

TEST_F(PipelineTest, TextureMatrixTransformsAndDividesCoordinates) {
  makeCurrent565(16, 16);
  PrimitiveRecorder rec;
  const GLfixed pos[3] = {0, 0, 0};
  const GLfixed st[2] = {fx(0.5), fx(0.25)};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FIXED, 0, pos);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FIXED, 0, st);
  glActiveTexture(GL_TEXTURE1);
  glMatrixMode(GL_TEXTURE);
  // s' = 2s + 1, t' = t, q' = 2: s = (2s + 1) / 2, t = t / 2.
  const GLfixed m[16] = {fx(2), 0, 0, 0, 0, kSglOne, 0, 0, 0, 0, kSglOne, 0, kSglOne, 0, fx(3), fx(2)};
  glLoadMatrixx(m);
  glDrawArrays(GL_POINTS, 0, 1);
  ASSERT_EQ(rec.all().size(), 1u);
  const SglVertex& v = rec.all()[0].v[0];
  EXPECT_EQ(v.tex[1][0], fx(1));
  EXPECT_EQ(v.tex[1][1], fx(0.125));
  EXPECT_EQ(v.tex[1][2], fx(3));
  EXPECT_EQ(v.tex[1][3], fx(2));
  EXPECT_EQ(v.tex[0][3], kSglOne);  // unit 0: the current coordinates
}

TEST_F(PipelineTest, ArgumentErrorsAndEdgeCounts) {
  SglContext* ctx = makeCurrent565(16, 16);
  Geometry g(8, 0.5);
  g.bind();
  PrimitiveRecorder rec;
  struct Case {
    const char* name;
    std::function<void()> call;
    GLenum error;
    size_t primitives;
  };
  const uint8_t idx[3] = {0, 1, 2};
  const Case cases[] = {
      {"mode 7", [] { glDrawArrays(7, 0, 3); }, GL_INVALID_ENUM, 0},
      {"count -1", [] { glDrawArrays(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE, 0},
      {"count 0", [] { glDrawArrays(GL_TRIANGLES, 0, 0); }, GL_NO_ERROR, 0},
      {"one vertex of a triangle", [] { glDrawArrays(GL_TRIANGLES, 0, 1); }, GL_NO_ERROR, 0},
      {"two vertices of a triangle", [] { glDrawArrays(GL_TRIANGLES, 0, 2); }, GL_NO_ERROR, 0},
      {"eight triangle vertices", [] { glDrawArrays(GL_TRIANGLES, 0, 8); }, GL_NO_ERROR, 2},
      {"five line vertices", [] { glDrawArrays(GL_LINES, 0, 5); }, GL_NO_ERROR, 2},
      {"loop of two", [] { glDrawArrays(GL_LINE_LOOP, 0, 2); }, GL_NO_ERROR, 1},
      {"negative first", [] { glDrawArrays(GL_POINTS, -1, 2); }, GL_INVALID_VALUE, 0},
      {"first near 2^31", [] { glDrawArrays(GL_TRIANGLES, 0x7FFFFFFE, 3); }, GL_INVALID_VALUE, 0},
      {"count near 2^31", [] { glDrawArrays(GL_POINTS, 1, 0x7FFFFFFF); }, GL_INVALID_VALUE, 0},
      {"index type", [&] { glDrawElements(GL_TRIANGLES, 3, 0x1405 /* GL_UNSIGNED_INT */, idx); },
       GL_INVALID_ENUM, 0},
      {"null indices", [] { glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, nullptr); },
       GL_INVALID_VALUE, 0},
      {"elements count -1", [&] { glDrawElements(GL_TRIANGLES, -1, GL_UNSIGNED_BYTE, idx); },
       GL_INVALID_VALUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(rec.take().size(), c.primitives);
  }
  // An index whose offset would wrap the address computation of an array with a large stride is
  // refused in both cores before anything is read.
  const uint16_t far[3] = {0, 1, 65535};
  glVertexPointer(3, GL_FIXED, 0x7FFF0000, g.pos.data());
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, far);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_TRUE(rec.take().empty());
  // The fast core reads positions packed, but texture coordinates at their recorded stride.
  glVertexPointer(3, GL_FIXED, 0, g.pos.data());
  glEnable(GL_TEXTURE_2D);
  glTexCoordPointer(2, GL_FIXED, 0x7FFF0000, g.tex.data());
  glHint(SGL_RASTER_QUALITY_HINT, 0x11103);
  const uint16_t near[3] = {0, 1, 2};
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, near);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_TRUE(rec.take().empty());
  glTexCoordPointer(2, GL_FIXED, 0, g.tex.data());
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, near);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(rec.take().size(), 1u);

  // Pointer entry points: value errors before type errors; the record stays on error.
  const SglArray before = ctx->arrays[kSglArrayColor];
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, g.col.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glColorPointer(4, GL_SHORT, 0, g.col.data());
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glColorPointer(3, GL_SHORT, 0, g.col.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glVertexPointer(3, GL_FLOAT, -4, g.pos.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glVertexPointer(5, GL_FLOAT, 0, g.pos.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glMatrixIndexPointerOES(1, GL_FIXED, 0, g.pos.data());
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glWeightPointerOES(0, GL_FIXED, 0, g.pos.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_EQ(std::memcmp(&before, &ctx->arrays[kSglArrayColor], sizeof(before)), 0);
  glVertexPointer(3, GL_FLOAT, 0, g.pos.data());
  EXPECT_EQ(ctx->arrays[kSglArrayVertex].stride, 12);
  glNormalPointer(GL_SHORT, 0, g.pos.data());
  EXPECT_EQ(ctx->arrays[kSglArrayNormal].stride, 6);
  EXPECT_EQ(ctx->arrays[kSglArrayNormal].size, 3);
  glWeightPointerOES(2, GL_FLOAT, 0, g.pos.data());
  EXPECT_EQ(ctx->arrays[kSglArrayWeight].stride, 8);
  EXPECT_EQ(ctx->arraysResolved, 0);
}

// Element offsets are 32-bit: a draw may read up to, but not including, 2 GB past an array's
// pointer. At the limit exactly the last element's bytes are read; one byte further the draw is
// refused before anything is read, in both cores.
TEST_F(PipelineTest, ArrayReadsEndBelowTwoGigabytesPastThePointer) {
  makeCurrent565(16, 16);
  PrimitiveRecorder rec;
  struct Case {
    const char* name;
    bool fast;        // glDrawElements in the fast core: texture coordinates at index 65535
    int32_t strideOrFirst;
    uint64_t at;      // byte offset of the element read
    bool drawn;
  };
  const Case cases[] = {
      {"general core, last byte at 2^31 - 1", false, 0x7FFFFFFD, 0x7FFFFFFD, true},
      {"general core, last byte at 2^31", false, 0x7FFFFFFE, 0x7FFFFFFE, false},
      {"fast core, end at 0x7FFF8008", true, 32768, 65535ull * 32768, true},
      {"fast core, end at 0x80008007", true, 32769, 65535ull * 32769, false},
  };
  std::vector<int32_t> positions(3 * 65536, 0);
  const uint16_t last[1] = {65535};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SparseArray array(c.at);
    ASSERT_NE(array.base(), nullptr);
    uint8_t* e = array.base() + c.at;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (!c.fast) {
      e[0] = 0xFF;  // (-1, 1) as bytes
      e[1] = 0x01;
      glHint(SGL_RASTER_QUALITY_HINT, GL_DONT_CARE);
      glVertexPointer(2, GL_BYTE, 1, array.base());
      glDrawArrays(GL_POINTS, c.strideOrFirst, 1);
    } else {
      const int32_t st[2] = {fx(0.25), fx(0.75)};
      std::memcpy(e, st, sizeof(st));
      glHint(SGL_RASTER_QUALITY_HINT, 0x11103);
      glVertexPointer(3, GL_FIXED, 0, positions.data());
      glEnable(GL_TEXTURE_2D);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FIXED, c.strideOrFirst, array.base());
      glDrawElements(GL_POINTS, 1, GL_UNSIGNED_SHORT, last);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
    }
    EXPECT_EQ(glGetError(), c.drawn ? GL_NO_ERROR : GL_INVALID_VALUE);
    const std::vector<RecordedPrimitive> drawn = rec.take();
    ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const SglVertex& v = drawn[0].v[0];
    if (!c.fast) {
      EXPECT_EQ(v.clip[0], -kSglOne);
      EXPECT_EQ(v.clip[1], kSglOne);
    } else {
      EXPECT_EQ(v.tex[0][0], fx(0.25));
      EXPECT_EQ(v.tex[0][1], fx(0.75));
    }
  }
}

TEST_F(PipelineTest, BatchOutsideOnePlaneReachesNoPrimitive) {
  SglContext* ctx = makeCurrent565(16, 16);
  std::vector<int32_t> pos;
  for (int i = 0; i < 6; ++i) {
    pos.insert(pos.end(), {fx(1.5 + 0.1 * i), fx(0.1 * i), 0});  // all x > w
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FIXED, 0, pos.data());
  PrimitiveRecorder rec;
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  EXPECT_TRUE(rec.all().empty());
  // A user clip plane whose equation is all zeros clips nothing: the batch goes to the clipping
  // assembly, where every triangle is still outside x = w.
  glEnable(GL_CLIP_PLANE0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  EXPECT_TRUE(rec.all().empty());
  for (int32_t& v : pos) v = v / 4;  // now inside
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  ASSERT_EQ(rec.all().size(), 4u);
  EXPECT_EQ(rec.all()[0].records[0], &sgl_globals.vertexArena[0]);  // not clipped: batch records
  rec.take();
  // The plane x >= 0 cuts every triangle that reaches x < 0.
  const int32_t plane[4] = {kSglOne, 0, 0, 0};
  std::memcpy(ctx->clipPlanes[0], plane, sizeof(plane));
  pos[0] = -fx(0.25);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  ASSERT_FALSE(rec.all().empty());
  for (const RecordedPrimitive& p : rec.all()) {
    for (const SglVertex& v : p.v) EXPECT_GE(v.clip[0], -1) << "x " << v.clip[0];
  }
}
