// Depth kernels, span drivers, fillers and alpha-test run filters, driven by hand-built spans.
#include <cmath>
#include <cstring>

#include "tests/gles/span_fixture.h"

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kFar = 0x40000000;

// ---- Depth kernels -----------------------------------------------------------------------------

struct DepthCase {
  const char* name;
  GLenum func;
  std::vector<int32_t> stored;  // fragment z is 100 at every pixel
  std::vector<int> runs;
};

const DepthCase kDepthCases[] = {
    {"one passing pixel", GL_LESS, {200}, {1}},
    {"one failing pixel", GL_LESS, {50}, {0, 1}},
    {"alternating from a fail", GL_LESS, {50, 200, 50, 200, 50}, {0, 1, 1, 1, 1, 1}},
    {"all fail", GL_GREATER, {100, 200, 300}, {0, 3}},
    {"equal", GL_EQUAL, {100, 100, 99, 100}, {2, 1, 1}},
    {"lequal", GL_LEQUAL, {100, 99, 101}, {1, 1, 1}},
    {"notequal", GL_NOTEQUAL, {100, 99, 101}, {0, 1, 2}},
    {"gequal", GL_GEQUAL, {100, 101, 99}, {1, 1, 1}},
};

TEST_F(SpanTest, DepthKernelsBuildRunsAndStoreOnlyPassingDepths) {
  glEnable(GL_DEPTH_TEST);
  for (const DepthCase& c : kDepthCases) {
    for (GLboolean mask : {GL_TRUE, GL_FALSE}) {
      glDepthFunc(c.func);
      glDepthMask(mask);
      sgl_validateState();
      std::vector<int32_t> depthWords = c.stored;
      const int32_t z = 100;
      const int32_t xOffset = 0x8000;
      const int32_t n = ctx_->depthKernelWrite(&z, &xOffset, static_cast<int32_t>(depthWords.size()),
                                               depthWords.data());
      EXPECT_EQ(runList(w_->runs, n), c.runs) << c.name;
      for (size_t i = 0; i < depthWords.size(); ++i) {
        const bool pass = sgl_depthTest(z, c.stored[i]) != 0;
        EXPECT_EQ(depthWords[i], mask && pass ? z : c.stored[i]) << c.name << " pixel " << i;
      }
    }
  }
}

// A 640-pixel span can need 641 entries; the list holds them without reaching the next array.
TEST_F(SpanTest, WidestAlternatingSpanFitsTheRunList) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  sgl_validateState();
  std::vector<int32_t> words(kSglMaxSpan);
  for (int i = 0; i < kSglMaxSpan; ++i) words[i] = (i % 2 == 0) ? -1000 : 1000;
  w_->savedRuns[0] = 0xBEEF;
  const int32_t z = 0;
  const int32_t xOffset = 0;
  const int32_t n = ctx_->depthKernelWrite(&z, &xOffset, kSglMaxSpan, words.data());
  ASSERT_EQ(n, kSglMaxSpan + 1);
  EXPECT_EQ(w_->runs[0], 0);
  for (int i = 1; i <= kSglMaxSpan; ++i) ASSERT_EQ(w_->runs[i], 1) << i;
  EXPECT_EQ(w_->savedRuns[0], 0xBEEF);
}

TEST_F(SpanTest, DepthKernelSelection) {
  const int32_t xOffset = 0x8000;
  const int32_t z = 0x1000;
  w_->grad.dzdx = 0x100;
  // Disabled test with the mask on: every pixel takes its depth (as GL_ALWAYS), starting at
  // zLeft + (0.5 × 0x100).
  glDisable(GL_DEPTH_TEST);
  sgl_validateState();
  int32_t words[3] = {0, -5, kFar};
  EXPECT_EQ(ctx_->depthKernelWrite(&z, &xOffset, 3, words), 1);
  EXPECT_EQ(w_->runs[0], 3);
  EXPECT_EQ(words[0], 0x1080);
  EXPECT_EQ(words[2], 0x1280);
  // NEVER: no run at all, nothing stored.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  sgl_validateState();
  int32_t untouched[2] = {7, 8};
  EXPECT_EQ(ctx_->depthKernelWrite(&z, &xOffset, 2, untouched), 0);
  EXPECT_EQ(untouched[0], 7);
  // Mask off: no function ever stores.
  glDepthMask(GL_FALSE);
  for (GLenum f = GL_NEVER; f <= GL_ALWAYS; ++f) {
    glDepthFunc(f);
    sgl_validateState();
    int32_t kept[2] = {kFar, -kFar};
    ctx_->depthKernelWrite(&z, &xOffset, 2, kept);
    EXPECT_EQ(kept[0], kFar) << f;
    EXPECT_EQ(kept[1], -kFar) << f;
  }
}

// ---- Drivers -----------------------------------------------------------------------------------

// Pixels of row 0 whose depth word changed from `fill`.
std::vector<int> changedPixels(const int32_t* words, int n, int32_t fill) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    if (words[i] != fill) out.push_back(i);
  }
  return out;
}

TEST_F(SpanTest, SpanCoversPixelCentresInLeftOpenRange) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  sgl_validateState();
  struct {
    int32_t x, xRight;
    std::vector<int> pixels;
  } cases[] = {
      {0x28000, 0x58000, {3, 4, 5}},
      {0x28000, 0x57FFF, {3, 4}},
      {0x28000, 0x38000, {3}},
      {0x28001, 0x38000, {3}},
      {0x28001, 0x37FFF, {}},
  };
  for (const auto& c : cases) {
    std::fill(depth(), depth() + kWidth, -1);
    SglEdge e = span(c.x, c.xRight);
    e.zLeft = 5;
    sgl_rasterSpan(&e, nullptr);
    EXPECT_EQ(changedPixels(depth(), kWidth, -1), c.pixels) << c.x << ".." << c.xRight;
  }
}

TEST_F(SpanTest, LeftClippedSpanStartsAtTheClipWithWholeOffset) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  sgl_validateState();
  std::fill(depth(), depth() + kWidth, -1);
  SglEdge e = span(-0x34000, 0x30000);  // -3.25 .. 3.0
  w_->grad.dzdx = kOne;
  sgl_rasterSpan(&e, nullptr);
  EXPECT_EQ(depth()[0], 0x3C000);  // xOffset 3.75
  EXPECT_EQ(depth()[2], 0x5C000);
  EXPECT_EQ(depth()[3], -1);
}

TEST_F(SpanTest, DepthEqualSecondPassPassesEveryPixelOfTheFirst) {
  glEnable(GL_DEPTH_TEST);
  for (GLenum first : {GL_LEQUAL, GL_ALWAYS}) {
    for (int i = 0; i < kWidth; ++i) depth()[i] = (i * 7919) % 5 == 0 ? 0x100 : 0x3FFFFFFF - i;
    std::fill(color(), color() + kWidth, 0);
    SglEdge e = span(-0x2C000, 0x2E8000);  // clipped on the left, fractional ends
    e.zLeft = 0x12345678;
    e.r = 0x808000;
    w_->grad.dzdx = -0x654321;
    glDepthFunc(first);
    sgl_validateState();
    sgl_rasterSpan(&e, nullptr);
    std::vector<int> written;
    for (int i = 0; i < kWidth; ++i) {
      if (color()[i] != 0) written.push_back(i);
    }
    ASSERT_FALSE(written.empty());
    std::fill(color(), color() + kWidth, 0);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    sgl_validateState();
    sgl_rasterSpan(&e, nullptr);
    for (int i : written) EXPECT_NE(color()[i], 0) << "pixel " << i;
    if (first == GL_ALWAYS) {
      EXPECT_EQ(w_->runCount, 1);
    }
    glDepthMask(GL_TRUE);
  }
}

// Untextured span with alpha 0, 40, 80, ... per pixel under GREATER 0.5: only pixels with alpha
// above 128 get colour and depth.
struct AlphaDepthCase {
  const char* name;
  bool combiner;
};

void replaceRgb(uint32_t* out, const uint32_t* a, const uint32_t*, const uint32_t*) {
  SglSpanScratch* w = sgl_spanScratch();
  int pos = 0;
  for (int i = 0; i < w->runCount; i += 2) {
    for (int k = 0; k < w->runs[i]; ++k, ++pos) out[pos] = (out[pos] & 0xFF000000u) | (a[pos] & 0xFFFFFFu);
    if (i + 1 < w->runCount) pos += w->runs[i + 1];
  }
}
void replaceAlpha(uint32_t* out, const uint32_t* a, const uint32_t*, const uint32_t*) {
  SglSpanScratch* w = sgl_spanScratch();
  int pos = 0;
  for (int i = 0; i < w->runCount; i += 2) {
    for (int k = 0; k < w->runs[i]; ++k, ++pos) out[pos] = (out[pos] & 0xFFFFFFu) | (a[pos] & 0xFF000000u);
    if (i + 1 < w->runCount) pos += w->runs[i + 1];
  }
}

// The combiner path's minimal stage for untextured spans: the primary colour, unchanged.
SglCombinerStage primaryStage(SglSpanScratch* w) {
  SglCombinerStage st{};
  st.output = w->colorSpan;
  st.primaryBuffer = w->primarySpan;
  st.rgbScale = st.alphaScale = kOne;
  st.rgbCombine = replaceRgb;
  st.alphaCombine = replaceAlpha;
  st.rgbSource[0] = st.alphaSource[0] = w->primarySpan;
  return st;
}

TEST_F(SpanTest, AlphaTestFailureLeavesDepthAndColourUnchanged) {
  for (bool combiner : {false, true}) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_ALPHA_TEST);
    glAlphaFuncx(GL_GREATER, 0x8000);
    sgl_validateState();
    for (int i = 0; i < kWidth; ++i) depth()[i] = i == 6 ? 0 : kFar;  // pixel 6 fails depth
    std::fill(color(), color() + kWidth, 0x1111);
    SglEdge e = span(0, 10 * kOne);
    e.zLeft = 0x1000;
    e.r = e.g = e.b = 0xFF8000;
    e.a = 0x8000;
    w_->grad.dadx = 25 * kOne;
    const SglCombinerStage stage = primaryStage(w_);
    const SglTextureLevel* levels[2] = {nullptr, nullptr};
    const int32_t persp[2] = {0, 0};
    if (combiner) {
      sgl_rasterSpanCombine(&e, &stage, levels, persp);
    } else {
      sgl_rasterSpan(&e, nullptr);
    }
    for (int i = 0; i < 10; ++i) {
      const bool alphaPasses = 25 * i > 128;
      const bool drawn = alphaPasses && i != 6;
      EXPECT_EQ(depth()[i], drawn ? 0x1000 : (i == 6 ? 0 : kFar)) << combiner << " pixel " << i;
      EXPECT_EQ(color()[i], drawn ? 0xFFFF : 0x1111) << combiner << " pixel " << i;
    }
  }
}

TEST_F(SpanTest, SpansWiderThanTheWorkBlockAreDrawnInPieces) {
  constexpr int kWide = 700;
  ctx_ = makeCurrent565(kWide, 1);
  ASSERT_EQ(sgl_globals.spanScratch, w_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  sgl_validateState();
  // Every other pixel already holds a nearer depth: each piece needs n + 1 run entries.
  for (int i = 0; i < kWide; ++i) depth()[i] = i % 2 == 0 ? -kFar : kFar;
  SglEdge e = span(-0x18000, kWide * kOne);
  e.zLeft = 0x1000;
  w_->grad.dzdx = 0x123;
  e.r = 0x8000;
  w_->grad.drdx = 0x3000;  // the red channel wraps around several times: only bits 12-19 count
  sgl_rasterSpan(&e, nullptr);
  for (int i = 0; i < kWide; ++i) {
    const int64_t xOffset = (static_cast<int64_t>(i) << 16) + 0x8000 + 0x18000;
    if (i % 2 == 0) {
      ASSERT_EQ(depth()[i], -kFar) << i;
      ASSERT_EQ(color()[i], 0) << i;
      continue;
    }
    ASSERT_EQ(depth()[i], 0x1000 + static_cast<int32_t>((xOffset * 0x123) >> 16)) << i;
    const int32_t red20 = (0x8000 >> 4) + static_cast<int32_t>(xOffset >> 16) * (0x3000 >> 4);
    ASSERT_EQ(color()[i], ((red20 >> 12) & 255) >> 3 << 11) << i;
  }
}

TEST_F(SpanTest, PartialColourMaskWithoutBlendingWritesOnlyItsChannels) {
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
  sgl_validateState();
  ASSERT_EQ(ctx_->plainWrite, 1u);
  std::fill(color(), color() + kWidth, 0xA814);
  SglEdge e = span(0, 4 * kOne);
  e.r = e.g = e.b = 0xFF8000;
  sgl_rasterSpan(&e, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(color()[i], 0xA814 | 0x07E0) << i;
  EXPECT_EQ(color()[4], 0xA814);
  // Only the alpha bit: depth is written, no colour changes.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  sgl_validateState();
  std::fill(depth(), depth() + kWidth, -1);
  e.zLeft = 77;
  sgl_rasterSpan(&e, nullptr);
  EXPECT_EQ(depth()[0], 77);
  EXPECT_EQ(color()[0], 0xA814 | 0x07E0);
}

TEST_F(SpanTest, ClipTestFragment) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(3, 1, 5, 2);
  EXPECT_EQ(ctx_->clipRectNarrowed, 1);
  EXPECT_EQ(sgl_clipTestFragment(3 << 16, 1 << 16), 1);
  EXPECT_EQ(sgl_clipTestFragment(8 << 16, 1 << 16), 0);
  EXPECT_EQ(sgl_clipTestFragment((8 << 16) - 1, (3 << 16) - 1), 1);
  EXPECT_EQ(sgl_clipTestFragment(3 << 16, 3 << 16), 0);
}

// Fog turns the single-texture path from direct writes to the buffered fillers, fog and writer.
TEST_F(SpanTest, FoggedSpanTakesTheFogColour) {
  ctx_->rasterFog = 1;
  ctx_->fogColorPacked = 0x00FF0000u;
  derive();
  ASSERT_EQ(ctx_->plainWrite, 0u);
  SglEdge e = span(0, 3 * kOne);
  e.r = e.g = e.b = e.a = 0xFF8000;
  e.fog = 255 * kOne + 0x8000;
  sgl_rasterSpan(&e, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(color()[i], 0xF800) << i;
  EXPECT_EQ(color()[3], 0);
}

// Two combiner stages with texels: unit 0 repeats, unit 1 clamps to its edge, and the second
// stage's output (stageSpan1) is the colour written into an ARGB8888 surface.
TEST_F(SpanTest, CombinerPathFetchesTexelsPerUnit) {
  TestLevel unit0(4, 1, 0x8363, 0x190B, 2);
  TestLevel unit1(4, 1, 0x8364, 0x190C, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    unit0.set16(i, static_cast<uint16_t>(i << 11));
    unit1.set32(i, 0x800000u | i);  // blue field i, alpha 0x80
  }
  std::vector<uint32_t> argb(kWidth, 0xA5A5A5A5u);
  ctx_->surface.colorBuffer = argb.data();
  ctx_->surfaceFormat = kSglSurfaceARGB8888;
  ctx_->bytesPerPixel = 4;
  ctx_->textureUnitCount = 2;
  ctx_->wrapMode[1][0] = 2;
  derive();
  SglCombinerStage stages[2]{};
  for (int u = 0; u < 2; ++u) {
    stages[u].output = u == 0 ? w_->colorSpan : w_->stageSpan1;
    stages[u].texelBuffer = w_->texelSpan;
    stages[u].rgbScale = stages[u].alphaScale = kOne;
    stages[u].rgbCombine = replaceRgb;
    stages[u].alphaCombine = replaceAlpha;
    stages[u].rgbSource[0] = stages[u].alphaSource[0] = w_->texelSpan;
  }
  const SglTextureLevel* levels[2] = {unit0.get(), unit1.get()};
  const int32_t persp[2] = {0, 0};
  SglEdge e = span(0, 6 * kOne);
  e.s[0] = e.s[1] = 2 * kOne;
  w_->grad.dsdx[0] = w_->grad.dsdx[1] = kOne;
  sgl_rasterSpanCombine(&e, stages, levels, persp);
  // Unit 0 alone: texels 2, 3, 0, 1, ... of red; after unit 1: texels 2, 3, 3, 3, ... of blue.
  EXPECT_EQ(w_->colorSpan[2], 0xFF000000u);
  EXPECT_EQ(w_->colorSpan[3], 0xFF080000u);
  const uint32_t blue[4] = {0, 8, 16, 24};  // E5 of 0..3
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(argb[i], 0x80000000u | blue[i < 2 ? 2 + i : 3]) << i;
  }
  EXPECT_EQ(argb[6], 0xA5A5A5A5u);
  ctx_->surface.colorBuffer = color();
}

// ---- Fillers -----------------------------------------------------------------------------------

// One pixel at (s, t) of a 64 × 2 RGB565 level whose texel i holds i.
uint32_t sampleAt(SglSpanScratch* w, const SglTextureLevel* level, int32_t s) {
  SglEdge e{};
  e.s[0] = s;
  w->runs[0] = 1;
  w->runCount = 1;
  const int32_t xOffset = 0;
  sgl_fillReplace(&e, 0, &xOffset, w->colorSpan, level);
  return w->colorSpan[0] & 0xFFFFu;
}

TEST_F(SpanTest, TexelAddressingWrapsAndClamps) {
  TestLevel level(64, 2, 0x8363, 0x190B, 2);
  for (uint16_t i = 0; i < 128; ++i) level.set16(i, i);
  struct {
    uint32_t wrap;
    int32_t s;
    uint32_t texel;
  } cases[] = {
      {1, 0x408000, 0}, {1, -0x8000, 63}, {1, 0x3F0000, 63}, {2, -0x8000, 0}, {2, 0, 0},
      {2, 70 * kOne, 63}, {2, 0x3FE666, 63}, {2, 0x10000, 1},
  };
  for (const auto& c : cases) {
    ctx_->wrapMode[0][0] = c.wrap;
    EXPECT_EQ(sampleAt(w_, level.get(), c.s), c.texel) << c.wrap << " " << c.s;
  }
  ctx_->wrapMode[0][0] = 1;
}

struct TexelCase {
  const char* name;
  uint32_t type;
  int bytes;
  uint32_t raw;
  uint32_t word;  // texel word of the single-texture path
  uint32_t argb;  // decoded by the combiner path
};

// The 18-bit layouts 0x8365/0x8366 are decoded on both paths (their top bits agree), not read as
// RGB565 on one of them.
const TexelCase kTexelCases[] = {
    {"565", 0x8363, 2, 0xF800, 0xFFF800, 0xFFFF0000u},
    {"565 green", 0x8363, 2, 0x07E0, 0xFF07E0, 0xFF00FF00u},
    {"565+A8", 0x8364, 4, 0x0080FFFFu, 0x0080FFFFu, 0x80FFFFFFu},
    {"18-bit", 0x8365, 4, 0x0000FFFFu, 0xFFFFFEu, 0xFFFFFFF2u},
    {"18-bit red", 0x8365, 4, 0x0000FC00u, 0xFFF800u, 0xFFFF0000u},
    {"18-bit green", 0x8365, 4, 0x000003F0u, 0xFF07E0u, 0xFF00FF00u},
    {"18-bit + A8", 0x8366, 4, 0xC0FFFFFFu, 0xFFFFFFu, 0xFFFFFFFFu},
    {"18-bit + A8, low blue clear", 0x8366, 4, 0x00FFFFFFu, 0xFFFFFEu, 0xFFFFFFF2u},
    {"other 4-byte", 0x1401, 4, 0x1234F800u, 0xFFF800u, 0xFFFF0000u},
};

TEST_F(SpanTest, TexelLayoutsOnBothPaths) {
  for (const TexelCase& c : kTexelCases) {
    TestLevel level(1, 1, c.type, 0x190E, c.bytes);
    if (c.bytes == 2) {
      level.set16(0, static_cast<uint16_t>(c.raw));
    } else {
      level.set32(0, c.raw);
    }
    setRuns({1});
    SglEdge e{};
    const int32_t xOffset = 0;
    sgl_fillReplace(&e, 0, &xOffset, w_->colorSpan, level.get());
    EXPECT_EQ(w_->colorSpan[0], c.word) << c.name;
    sgl_fetchTexels(&e, 0, &xOffset, w_->texelSpan, level.get());
    EXPECT_EQ(w_->texelSpan[0], c.argb) << c.name;
  }
  // Paletted: 8-bit index into 4-byte or 2-byte entries.
  for (uint32_t type : {0x8B96u, 0x8B97u}) {
    TestLevel level(2, 1, type, type, 1);
    std::vector<uint8_t> palette(256 * 4, 0);
    const uint32_t entry = type == 0x8B96u ? 0x0040F81Fu : 0xF81Fu;
    std::memcpy(&palette[7 * (type == 0x8B96u ? 4 : 2)], &entry, type == 0x8B96u ? 4 : 2);
    level.texels[1] = 7;
    level.level.palette = palette.data();
    setRuns({1});
    SglEdge e{};
    e.s[0] = kOne;
    const int32_t xOffset = 0;
    sgl_fillReplace(&e, 0, &xOffset, w_->colorSpan, level.get());
    EXPECT_EQ(w_->colorSpan[0], type == 0x8B96u ? 0x0040F81Fu : 0xFFF81Fu) << type;
  }
}

// Perspective-correct coordinates stay within a texel of the exact projection at every pixel:
// runs of 16, 17 and 33 pixels, split by skips, divide every 16 pixels and step in between.
TEST_F(SpanTest, PerspectiveCoordinatesFollowTheExactProjection) {
  TestLevel level(64, 64, 0x8363, 0x190B, 2);
  for (uint16_t y = 0; y < 64; ++y) {
    for (uint16_t x = 0; x < 64; ++x) level.set16(y * 64u + x, static_cast<uint16_t>(x | y << 6));
  }
  SglEdge e{};
  e.q = kOne;
  e.sq[0] = 0x1000;  // s = 1/16 at the left end
  e.tq[0] = 0x800;
  w_->grad.dqdx = -0x100;
  w_->grad.dsqdx[0] = 0x300;
  w_->grad.dtqdx[0] = 0x180;
  const int32_t xOffset = 0x8000;
  for (auto runsList : {std::vector<int>{16}, std::vector<int>{17}, std::vector<int>{33},
                        std::vector<int>{0, 3, 17, 2, 20}}) {
    int i = 0;
    for (int r : runsList) w_->runs[i++] = static_cast<uint16_t>(r);
    w_->runCount = i;
    std::fill(w_->colorSpan, w_->colorSpan + 64, 0xDEADu);
    sgl_fillReplacePersp(&e, 0, &xOffset, w_->colorSpan, level.get());
    int pos = 0;
    for (size_t k = 0; k < runsList.size(); ++k) {
      for (int j = 0; j < runsList[k]; ++j, ++pos) {
        if (k % 2 == 1) {
          EXPECT_EQ(w_->colorSpan[pos], 0xDEADu) << pos;
          continue;
        }
        const double x = (pos + 0.5);
        const double q = (kOne + x * -0x100) / 65536.0;
        const double s = (0x1000 + x * 0x300) / 65536.0 / q * 64;
        const double t = (0x800 + x * 0x180) / 65536.0 / q * 64;
        const int sx = static_cast<int>(w_->colorSpan[pos] & 63u);
        const int ty = static_cast<int>((w_->colorSpan[pos] >> 6) & 63u);
        // Within one texel of the exact one, modulo the 64-texel repeat.
        const int ds = (sx - static_cast<int>(std::floor(s)) + 64 * 4) % 64;
        const int dt = (ty - static_cast<int>(std::floor(t)) + 64 * 4) % 64;
        EXPECT_TRUE(ds <= 1 || ds == 63) << pos << " s " << s << " got " << sx;
        EXPECT_TRUE(dt <= 1 || dt == 63) << pos << " t " << t << " got " << ty;
      }
    }
  }
}

TEST_F(SpanTest, ModulationOfWhite) {
  TestLevel level(1, 1, 0x8363, 0x190B, 2);
  level.set16(0, 0xFFFF);
  SglEdge e{};
  e.r = e.g = e.b = e.a = 0xFF8000;
  const int32_t xOffset = 0;
  uint16_t px = 0;
  setRuns({1});
  sgl_fillDirectModulate(&e, &xOffset, &px, level.get());
  EXPECT_EQ(px, 0xFFFF);
  sgl_fillDirectModulatePersp(&e, &xOffset, &px, level.get());
  EXPECT_EQ(px, 0xF7DE);  // the perspective filler multiplies even by white
  // (255, 251, 255) is 0xFFDF: green becomes (63 × 62) >> 6.
  e.g = 251 * kOne + 0x8000;
  sgl_fillModulateRgb(&e, &xOffset, w_->colorSpan, level.get());
  EXPECT_EQ(w_->colorSpan[0], 0xFF0000u | 30u << 11 | ((63u * 62u) >> 6) << 5 | 30u);
}

// Modulation with alpha keeps the whole alpha byte of both factors: an opaque texel under an
// opaque but tinted colour stays opaque, and a fade keeps its share of the texel's alpha; green is
// (Gt x Gc) >> 6 whatever the alphas, as without alpha.
TEST_F(SpanTest, ModulationWithAlphaKeepsEightBits) {
  struct Case {
    const char* name;
    uint32_t texelAlpha, colourAlpha, colourGreen;
    uint32_t alpha;
  };
  const Case cases[] = {
      {"opaque under opaque, tinted", 255, 255, 251, 255},
      {"opaque faded to half", 255, 127, 255, 127},
      {"half under opaque, tinted", 128, 255, 251, 128},
      {"clear texel", 0, 255, 251, 0},
      {"clear colour", 255, 0, 255, 0},
      {"both partial", 200, 100, 128, 78},
      {"partial under opaque, tinted", 100, 255, 251, 100},
  };
  TestLevel rgba(1, 1, 0x8364, 0x190C, 4);
  const int32_t xOffset = 0;
  setRuns({1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t green = 0; green < 64; green += 9) {
      rgba.set32(0, c.texelAlpha << 16 | 31u << 11 | green << 5 | 31u);
      SglEdge e{};
      e.r = e.b = 255 * kOne + 0x8000;
      e.g = static_cast<int32_t>(c.colourGreen) * kOne + 0x8000;
      e.a = static_cast<int32_t>(c.colourAlpha) * kOne + 0x8000;
      for (auto fill : {sgl_fillModulateRgba, sgl_fillModulatePerspRgba}) {
        w_->colorSpan[0] = 0xDEADu;
        fill(&e, &xOffset, w_->colorSpan, rgba.get());
        const uint32_t entry = w_->colorSpan[0];
        EXPECT_EQ(entry >> 16, c.alpha);
        if (c.colourAlpha != 255 || c.colourGreen != 255) {
          EXPECT_EQ(entry >> 5 & 63u, green * (c.colourGreen >> 2) >> 6) << "green " << green;
        }
      }
    }
  }
}

// A left-clipped span draws the same pixels as the unclipped span does there: colour, texture
// and the interpolated alpha all start at the first drawn pixel, whatever the filler.
TEST_F(SpanTest, LeftClippingDoesNotShiftAnyInterpolant) {
  TestLevel level(16, 1, 0x8364, 0x190C, 4);
  for (uint32_t i = 0; i < 16; ++i) level.set32(i, (i * 0x0841u) | (i * 16u) << 16);
  struct Mode {
    const char* name;
    uint32_t texMode;
    bool blend;
    bool alphaTest;
  } modes[] = {
      {"gouraud direct", 0, false, false}, {"gouraud buffered", 0, true, false},
      {"replace direct", 1, false, false}, {"replace buffered", 1, true, false},
      {"modulate direct", 2, false, false}, {"modulate buffered", 2, true, false},
      {"gouraud, alpha test", 0, false, true}, {"replace, alpha test", 1, false, true},
  };
  for (const Mode& m : modes) {
    if (m.blend) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glBlendFunc(GL_ONE, GL_ZERO);
    if (m.alphaTest) {
      glEnable(GL_ALPHA_TEST);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
    glAlphaFuncx(GL_GREATER, 0x6000);
    sgl_validateState();
    w_->texMode = m.texMode;
    SglEdge e = span(0x4000, 30 * kOne);
    e.r = 0x108000;
    e.g = 0xF08000;
    e.b = 0x408000;
    e.a = 0x208000;
    w_->grad.drdx = 0x70000;
    w_->grad.dgdx = -0x60000;
    w_->grad.dbdx = 0x20000;
    w_->grad.dadx = 0x90000;
    e.s[0] = 0x8000;
    w_->grad.dsdx[0] = 0x9000;
    std::fill(color(), color() + 2 * kWidth, 0);
    const SglTextureLevel* lv = m.texMode == 0 ? nullptr : level.get();
    w_->rowBase = 0;
    sgl_rasterSpan(&e, lv);
    ctx_->clipLeft = 7 * kOne;
    w_->rowBase = kWidth;
    sgl_rasterSpan(&e, lv);
    ctx_->clipLeft = 0;
    w_->rowBase = 0;
    for (int x = 0; x < 7; ++x) EXPECT_EQ(color()[kWidth + x], 0) << m.name << " " << x;
    bool any = false;
    for (int x = 7; x < 30; ++x) {
      EXPECT_EQ(color()[kWidth + x], color()[x]) << m.name << " pixel " << x;
      any = any || color()[x] != 0;
    }
    EXPECT_TRUE(any) << m.name;
  }
}

TEST_F(SpanTest, Fog565MovesFieldsTowardTheFogColour) {
  SglEdge e{};
  w_->grad.dfdx = 255 << 16;
  uint32_t entries[2] = {0x00800000u, 0x0080F800u};
  setRuns({2});
  ctx_->fogColorPacked = 0x00FF0000u;
  sgl_fogSpan565(&e, entries, 0x8000);
  EXPECT_EQ(entries[0], 0x00800000u);           // weight 0 keeps the colour
  EXPECT_EQ(entries[1], 0x0080F800u);           // red 31 under red fog stays 31
  entries[0] = 0x00800000u;
  entries[1] = 0x0080F800u;
  e.fog = 255 << 16;
  w_->grad.dfdx = 0;
  sgl_fogSpan565(&e, entries, 0x8000);
  EXPECT_EQ(entries[0], 0x0080F800u);  // red 0 becomes 31
  ctx_->fogColorPacked = 0;
  setRuns({1});
  sgl_fogSpan565(&e, entries + 1, 0x8000);
  EXPECT_EQ(entries[1], 0x00800000u);  // red 31 becomes 0
}

// ---- Alpha-test run filters --------------------------------------------------------------------

TEST_F(SpanTest, ColourKeyAndAlphaFunctionFilters) {
  TestLevel level(8, 1, 0x8364, 0x190C, 4);
  const uint32_t alphas[8] = {0, 255, 0, 255, 127, 128, 200, 0};
  for (uint32_t i = 0; i < 8; ++i) level.set32(i, alphas[i] << 16 | 0x1234u);
  SglEdge e{};
  w_->grad.dsdx[0] = kOne;
  const int32_t xOffset = 0;
  setSavedRuns({4});
  int32_t n = sgl_alphaKeyRuns(&e, &xOffset, level.get(), 1);
  EXPECT_EQ(runList(w_->runs, n), (std::vector<int>{0, 1, 1, 1, 1}));
  // A skip run merges with the failing pixels after it.
  TestLevel cut(8, 1, 0x8364, 0x190C, 4);
  const uint32_t cutAlphas[8] = {255, 255, 9, 9, 9, 0, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) cut.set32(i, cutAlphas[i] << 16);
  setSavedRuns({2, 3, 2});
  n = sgl_alphaKeyRuns(&e, &xOffset, cut.get(), 3);
  EXPECT_EQ(runList(w_->runs, n), (std::vector<int>{2, 5}));
  // Every pixel passing: the runs come back as they were.
  setSavedRuns({1, 2, 1});
  e.s[0] = kOne;
  n = sgl_alphaKeyRuns(&e, &xOffset, cut.get(), 3);
  EXPECT_EQ(runList(w_->runs, n), (std::vector<int>{1, 2, 1}));
  e.s[0] = 0;
  // GEQUAL 0.5: alpha 128 and above.
  glEnable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_GEQUAL, 0x8000);
  e.s[0] = 4 * kOne;
  setSavedRuns({4});
  n = sgl_alphaFuncRuns(&e, &xOffset, level.get(), 1);
  EXPECT_EQ(runList(w_->runs, n), (std::vector<int>{0, 1, 2, 1}));
  // The interpolated alpha after a skip is the alpha of the pixel's position.
  glAlphaFuncx(GL_GREATER, 0x8000);
  SglEdge c{};
  w_->grad.dadx = 40 * kOne;
  setSavedRuns({1, 2, 2});
  n = sgl_alphaFuncRunsColor(&c, &xOffset, 3);
  EXPECT_EQ(runList(w_->runs, n), (std::vector<int>{0, 4, 1}));
}

TEST_F(SpanTest, FormatsWithoutAlphaPassTheAlphaTest) {
  glEnable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_NEVER, 0);
  sgl_validateState();
  for (uint32_t format : {0x190Au, 0x190Bu, 0x190Fu}) {
    TestLevel level(4, 1, format == 0x190Au ? 0x8364 : 0x8363, format,
                    format == 0x190Au ? 4 : 2);
    std::fill(color(), color() + kWidth, 0x1111);
    w_->texMode = 1;
    SglEdge e = span(0, 4 * kOne);
    sgl_rasterSpan(&e, level.get());
    EXPECT_EQ(color()[0], 0) << format;  // drawn with the texel 0
  }
  // A texture with alpha under GL_NEVER draws nothing.
  TestLevel rgba(4, 1, 0x8364, 0x190C, 4);
  std::fill(color(), color() + kWidth, 0x1111);
  SglEdge e = span(0, 4 * kOne);
  sgl_rasterSpan(&e, rgba.get());
  EXPECT_EQ(color()[0], 0x1111);
}

// ---- Perspective paths against the exact projection --------------------------------------------

// The perspective span of PerspectiveCoordinatesFollowTheExactProjection, over runs of 16, 17 and
// 33 pixels and a run list with skips, on a 64 × 64 level whose texel (x, y) holds x | y << 6 and
// whose alpha is 0 on every third column.
class PerspectiveSpan : public SpanTest {
 protected:
  void SetUp() override {
    SpanTest::SetUp();
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        rgb_.set16(y * 64 + x, static_cast<uint16_t>(x | y << 6));
        rgba_.set32(y * 64 + x, (x % 3 == 0 ? 0u : 0xC00000u) | x | y << 6);
      }
    }
    e_.q = kOne;
    e_.sq[0] = 0x1000;
    e_.tq[0] = 0x800;
    w_->grad.dqdx = -0x100;
    w_->grad.dsqdx[0] = 0x300;
    w_->grad.dtqdx[0] = 0x180;
  }
  static const std::vector<std::vector<int>>& runLists() {
    static const std::vector<std::vector<int>> kLists = {{16}, {17}, {33}, {0, 3, 17, 2, 20}};
    return kLists;
  }
  void useRuns(const std::vector<int>& list) {
    int i = 0;
    for (int r : list) w_->runs[i++] = static_cast<uint16_t>(r);
    w_->runCount = i;
  }
  // The texel word fillReplacePersp takes at each pixel (checked against the exact projection).
  std::vector<uint32_t> reference(const SglTextureLevel* level) {
    std::fill(w_->colorSpan, w_->colorSpan + 64, 0xDEADu);
    sgl_fillReplacePersp(&e_, 0, &xOffset_, w_->colorSpan, level);
    return std::vector<uint32_t>(w_->colorSpan, w_->colorSpan + 64);
  }

  TestLevel rgb_{64, 64, 0x8363, 0x190B, 2};
  TestLevel rgba_{64, 64, 0x8364, 0x190C, 4};
  SglEdge e_{};
  const int32_t xOffset_ = 0x8000;
};

// Every perspective filler and the combiner path's fetch sample the texels fillReplacePersp
// samples: the direct fillers write them (modulated by white where they modulate), the buffered
// ones modulate by the colour, the fetch decodes them to ARGB8888.
TEST_F(PerspectiveSpan, AllPerspectiveFillersSampleTheSameTexels) {
  e_.r = e_.g = e_.b = 0xFF8000;
  e_.a = 0xFF8000;
  for (const std::vector<int>& list : runLists()) {
    useRuns(list);
    const std::vector<uint32_t> ref = reference(rgb_.get());
    std::vector<uint16_t> row(64, 0xDEAD);
    sgl_fillDirectReplacePersp(&e_, &xOffset_, row.data(), rgb_.get());
    std::vector<uint16_t> modulated(64, 0xDEAD);
    sgl_fillDirectModulatePersp(&e_, &xOffset_, modulated.data(), rgb_.get());
    std::fill(w_->colorSpan, w_->colorSpan + 64, 0xDEADu);
    sgl_fillModulatePerspRgb(&e_, &xOffset_, w_->colorSpan, rgb_.get());
    const std::vector<uint32_t> rgbSpan(w_->colorSpan, w_->colorSpan + 64);
    std::fill(w_->colorSpan, w_->colorSpan + 64, 0xDEADu);
    sgl_fillModulatePerspRgba(&e_, &xOffset_, w_->colorSpan, rgba_.get());
    const std::vector<uint32_t> rgbaSpan(w_->colorSpan, w_->colorSpan + 64);
    std::fill(w_->texelSpan, w_->texelSpan + 64, 0xDEADu);
    sgl_fetchTexelsPersp(&e_, 0, &xOffset_, w_->texelSpan, rgb_.get());
    int pos = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      for (int j = 0; j < list[k]; ++j, ++pos) {
        if (k % 2 == 1) {
          EXPECT_EQ(row[pos], 0xDEAD);
          EXPECT_EQ(rgbSpan[pos], 0xDEADu);
          EXPECT_EQ(w_->texelSpan[pos], 0xDEADu);
          continue;
        }
        const uint32_t t = ref[pos] & 0xFFFFu;
        EXPECT_EQ(row[pos], t) << pos;
        // White (255, 255, 255) is 0xFFFF: the direct perspective filler still multiplies, the
        // buffered one takes the texel as it is.
        EXPECT_EQ(modulated[pos], ((t >> 11) * 31 >> 5) << 11 | ((t >> 5 & 63) * 63 >> 6) << 5 |
                                      (t & 31) * 31 >> 5)
            << pos;
        EXPECT_EQ(rgbSpan[pos], 0xFF0000u | t) << pos;
        EXPECT_EQ(rgbaSpan[pos] & 0xFFFFu, rgba_.texels[4 * ((t >> 6) * 64 + (t & 63))] |
                                               (rgba_.texels[4 * ((t >> 6) * 64 + (t & 63)) + 1] << 8))
            << pos;
        const uint32_t argb = w_->texelSpan[pos];
        EXPECT_EQ((argb >> 19 & 31) << 11 | (argb >> 10 & 63) << 5 | (argb >> 3 & 31), t) << pos;
      }
    }
  }
}

// The perspective alpha-test filters keep exactly the pixels whose texel (as fillReplacePersp
// takes it) passes: alpha 0 on every third column fails the colour key and GREATER 0.5.
TEST_F(PerspectiveSpan, PerspectiveAlphaFiltersTestTheTexelsTheFillersDraw) {
  glEnable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_GREATER, 0x8000);
  for (const std::vector<int>& list : runLists()) {
    useRuns(list);
    const std::vector<uint32_t> ref = reference(rgba_.get());
    for (bool key : {true, false}) {
      int i = 0;
      for (int r : list) w_->savedRuns[i++] = static_cast<uint16_t>(r);
      const int32_t n = key ? sgl_alphaKeyRunsPersp(&e_, &xOffset_, rgba_.get(), i)
                            : sgl_alphaFuncRunsPersp(&e_, &xOffset_, rgba_.get(), i);
      // Expand the rebuilt runs into per-pixel pass flags.
      std::vector<bool> pass;
      for (int k = 0; k < n; ++k) pass.insert(pass.end(), w_->runs[k], k % 2 == 0);
      int pos = 0;
      for (size_t k = 0; k < list.size(); ++k) {
        for (int j = 0; j < list[k]; ++j, ++pos) {
          const bool expected = k % 2 == 0 && (ref[pos] >> 16 & 255u) != 0;
          ASSERT_LT(static_cast<size_t>(pos), pass.size());
          EXPECT_EQ(pass[pos], expected) << pos << (key ? " key" : " func");
        }
      }
      EXPECT_EQ(pass.size(), static_cast<size_t>(pos));
    }
  }
}

// The alpha test of the single-texture path chooses its filter by internal format: paletted
// levels with 4-byte entries test the entries' alpha, those with 2-byte entries have none.
TEST_F(SpanTest, PalettedLevelsTakeTheAlphaFunctionFilterByTheirEntries) {
  glEnable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_GREATER, 0x8000);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  sgl_validateState();
  w_->grad.dsdx[0] = kOne;
  for (uint32_t format : {0x8B96u, 0x8BA0u, 0x8B97u, 0x8BA1u}) {
    const bool fourBytes = format == 0x8B96u || format == 0x8BA0u;
    TestLevel level(4, 1, format, format, 1);
    std::vector<uint8_t> palette(256 * 4, 0);
    for (uint32_t i = 0; i < 4; ++i) {
      level.texels[i] = static_cast<uint8_t>(i);
      const uint32_t entry = (i % 2 == 0 ? 0x40u : 0xFFu) << 16 | 0x07E0u;  // alpha 0x40 or 0xFF
      std::memcpy(&palette[i * (fourBytes ? 4 : 2)], &entry, fourBytes ? 4 : 2);
    }
    level.level.palette = palette.data();
    SglEdge e = span(0, 4 * kOne);
    const int32_t xOffset = 0x8000;
    const int32_t n = sgl_alphaTestSpan(&e, &xOffset, 4, depth(), level.get());
    w_->runCount = n;
    if (fourBytes) {
      EXPECT_EQ(runs(), (std::vector<int>{0, 1, 1, 1, 1})) << std::hex << format;
    } else {
      EXPECT_EQ(runs(), (std::vector<int>{4})) << std::hex << format;
    }
  }
}

TEST_F(SpanTest, FillConstantWritesOnlyPassEntries) {
  setRuns({0, 2, 3, 1, 2});
  std::fill(w_->constSpan, w_->constSpan + 10, 0x5A5A5A5Au);
  sgl_fillConstant(w_->constSpan, 0x80FF8000u);
  const uint32_t k = 0x80FF8000u, x = 0x5A5A5A5Au;
  EXPECT_EQ(std::vector<uint32_t>(w_->constSpan, w_->constSpan + 10),
            (std::vector<uint32_t>{x, x, k, k, k, x, k, k, x, x}));
  setRuns({});
  sgl_fillConstant(w_->constSpan, 0);
  EXPECT_EQ(w_->constSpan[2], k);
}

}  // namespace
