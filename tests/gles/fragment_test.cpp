// Fragment operations and writers: alpha test, blending (fast kernels against the 9-bit generic
// blend), colour mask, fog on 32-bit spans and the writers of the four surface formats.
#include <cstdlib>
#include <string>

#include "tests/gles/span_fixture.h"

namespace {

int red5(uint32_t c) { return static_cast<int>((c >> 11) & 31u); }
int green6(uint32_t c) { return static_cast<int>((c >> 5) & 63u); }
int blue5(uint32_t c) { return static_cast<int>(c & 31u); }

// A 565 pixel widened as the combiner path reads a destination (fields at the top of each byte).
uint32_t widen565(uint32_t c, uint32_t alpha) {
  return alpha << 24 | (c & 0xF800u) << 8 | (c & 0x07E0u) << 5 | (c & 0x1Fu) << 3;
}
uint32_t narrow565(uint32_t argb) {
  return ((argb >> 8) & 0xF800u) | ((argb >> 5) & 0x07E0u) | ((argb >> 3) & 0x1Fu);
}

using FragmentTest = SpanTest;

struct FastCase {
  const char* name;
  GLenum src, dst;
  SglFastBlendKernel kernel;
  int tolerance;  // in units of the 5- or 6-bit field
};

// The fast kernels work on the 565 fields directly; the generic blend widens to 8 bits and
// truncates at the end. Copy and add agree exactly; alpha blending floors once, so it may sit one
// step lower; 2× modulate truncates its product before doubling, which loses one more step.
const FastCase kFastCases[] = {
    {"alpha", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, sgl_fastBlendAlpha, 1},
    {"copy", GL_ONE, GL_ZERO, sgl_fastBlendCopy, 0},
    {"add", GL_ONE, GL_ONE, sgl_fastBlendAdd, 0},
    {"modulate2x", GL_DST_COLOR, GL_SRC_COLOR, sgl_fastBlendModulate2x, 2},
};

TEST_F(FragmentTest, FastKernelsMatchGenericBlendOnEveryAlpha) {
  const uint16_t samples[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x7BEF,
                              0x1234, 0xBEEF, 0x4A69, 0xC618, 0x0821};
  constexpr int kSamples = sizeof(samples) / sizeof(samples[0]);
  constexpr int kPixels = kSamples * kSamples;
  glEnable(GL_BLEND);
  for (const FastCase& c : kFastCases) {
    glBlendFunc(c.src, c.dst);
    sgl_validateState();
    ASSERT_EQ(ctx_->fragmentWriter, c.kernel) << c.name;
    int worst = 0;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
      uint32_t entries[kPixels];
      uint16_t row[kPixels];
      for (int i = 0; i < kPixels; ++i) {
        entries[i] = samples[i / kSamples] | alpha << 16;
        row[i] = samples[i % kSamples];
      }
      setRuns({kPixels});
      c.kernel(entries, row);
      for (int i = 0; i < kPixels; ++i) {
        const uint32_t s = samples[i / kSamples];
        const uint32_t d = samples[i % kSamples];
        const uint32_t generic = narrow565(sgl_blendPixel9(widen565(s, alpha), widen565(d, 255)));
        const int diffs[3] = {std::abs(red5(row[i]) - red5(generic)),
                              std::abs(green6(row[i]) - green6(generic)),
                              std::abs(blue5(row[i]) - blue5(generic))};
        for (int diff : diffs) {
          if (diff > worst) worst = diff;
          ASSERT_LE(diff, c.tolerance) << c.name << " alpha " << alpha << " s " << std::hex << s
                                       << " d " << d << " fast " << row[i] << " generic "
                                       << generic;
        }
      }
    }
    if (c.tolerance == 0) {
      EXPECT_EQ(worst, 0) << c.name;
    }
  }
}

TEST_F(FragmentTest, FastAlphaBlendWhiteOverBlack) {
  const struct {
    uint32_t alpha;
    uint16_t expected;
  } cases[] = {{255, 0xFFFF}, {0, 0x0000}, {128, static_cast<uint16_t>(15 << 11 | 31 << 5 | 15)}};
  for (const auto& c : cases) {
    uint32_t entry = 0xFFFFu | c.alpha << 16;
    uint16_t row[1] = {0};
    setRuns({1});
    sgl_fastBlendAlpha(&entry, row);
    EXPECT_EQ(row[0], c.expected) << c.alpha;
  }
}

TEST_F(FragmentTest, AdditiveBlendClampsEachChannel) {
  uint32_t entry = 0x0800u | 0x0021u;  // red 1, green 1, blue 1
  uint16_t row[1] = {0xF800};
  setRuns({1});
  sgl_fastBlendAdd(&entry, row);
  EXPECT_EQ(row[0], 0xF800 | 0x0021);
}

TEST_F(FragmentTest, GenericBlendIdentities) {
  glBlendFunc(GL_ONE, GL_ZERO);
  for (uint32_t c = 0; c < 256; ++c) {
    const uint32_t v = c << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5A);
    EXPECT_EQ(sgl_blendPixel9(v, 0x12345678u), v) << c;
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(sgl_blendPixel9(0xFF123456u, 0xFFABCDEFu) & 0xFFFFFFu, 0x123456u);
  // Saturate: min(source alpha, 1 - destination alpha) for colour, one for alpha; in 9 bits
  // 1 - alpha 0 is 510, so white comes out as 254.
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ZERO);
  EXPECT_EQ(sgl_blendPixel9(0xFFFFFFFFu, 0x00000000u), 0xFFFEFEFEu);
  EXPECT_EQ(sgl_blendPixel9(0xFFFFFFFFu, 0xFF000000u), 0xFF000000u);
}

// The factor path of the RGB565 writer: saturate gives a source term of 0, a green-only colour
// mask keeps red and blue as they were before the span.
TEST_F(FragmentTest, FactorPathSaturateAndColourMask) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
  sgl_validateState();
  ASSERT_EQ(ctx_->fragmentWriter, nullptr);
  uint32_t entry = 0xFFFFFFu;
  uint16_t row[1] = {0x1234};
  setRuns({1});
  sgl_blendSpan565(ctx_->rasterBlendSrc, ctx_->rasterBlendDst, &entry, row);
  EXPECT_EQ(row[0], 0x1234);

  glBlendFunc(GL_ONE, GL_ONE);
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  sgl_validateState();
  ASSERT_EQ(ctx_->fragmentWriter, nullptr);  // a partial mask never takes a fast kernel
  entry = 0xFFFFFFu;
  row[0] = 0x1234;
  sgl_blendSpan565(ctx_->rasterBlendSrc, ctx_->rasterBlendDst, &entry, row);
  EXPECT_EQ(row[0], (0x1234 & ~0x07E0) | 0x07E0);
}

TEST_F(FragmentTest, AlphaReferenceOfOneTestsAgainst255) {
  glEnable(GL_ALPHA_TEST);
  for (GLfixed ref : {0x10000, 0xFF00, 0xFF80}) {
    glAlphaFuncx(GL_EQUAL, ref);
    EXPECT_EQ(sgl_alphaTest8(255), 1) << ref;
    EXPECT_EQ(sgl_alphaTest8(0), 0) << ref;
  }
  glAlphaFuncx(GL_GEQUAL, 0x8000);
  EXPECT_EQ(sgl_alphaTest8(128), 1);
  EXPECT_EQ(sgl_alphaTest8(127), 0);
  EXPECT_EQ(sgl_alphaTestFixed(0x8000), 1);
  EXPECT_EQ(sgl_alphaTestFixed(0x7FFF), 0);
  glDisable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_NEVER, 0);
  EXPECT_EQ(sgl_alphaTest8(0), 1);  // a disabled test passes
}

// Combiner path: each pixel is tested with its own alpha, also after a skip run, and skip runs
// merge with neighbouring failures.
TEST_F(FragmentTest, AlphaTestRunsKeepPositions) {
  glEnable(GL_ALPHA_TEST);
  glAlphaFuncx(GL_GREATER, 0x8000);
  uint32_t colors[8] = {0xFF000000u, 0x00000000u, 0, 0, 0xFF000000u, 0x10000000u, 0xFF000000u,
                        0x00000000u};
  setSavedRuns({2, 2, 4});
  EXPECT_EQ(sgl_alphaTestRuns(colors, 3), 6);
  w_->runCount = 6;
  EXPECT_EQ(runs(), (std::vector<int>{1, 3, 1, 1, 1, 1}));
}

TEST_F(FragmentTest, FogSpan32MixesTowardFogColour) {
  ctx_->fogColorPacked = 0x00FF0000u;  // red
  SglEdge e = span(0, 0);
  w_->grad.dfdx = 255 << 15;  // the fog weight grows by 127.5 per pixel
  uint32_t colors[3] = {0x80000000u, 0x800000FFu, 0x12345678u};
  setRuns({1, 1, 1});
  const int32_t xOffset = 0x8000;
  sgl_fogSpan32(&e, colors, &xOffset);
  EXPECT_EQ(colors[0], 0x80000000u);  // weight 0 keeps the colour
  EXPECT_EQ(colors[1], 0x800000FFu);  // skipped
  EXPECT_EQ(colors[2], 0x12FE0000u);  // weight 255: 52 + (203 × 255 >> 8); alpha stays
}

TEST_F(FragmentTest, LerpRgb8FloorsWithinEachChannel) {
  EXPECT_EQ(sgl_lerpRgb8(0x00000000u, 0xFF0101FFu, 128), 0x0000007Fu);
  EXPECT_EQ(sgl_lerpRgb8(0x00FF00FFu, 0x0000FF00u, 256), 0x00FF00FFu);
  EXPECT_EQ(sgl_lerpRgb8(0x00FF00FFu, 0x0000FF00u, 0), 0x0000FF00u);
  // a below b floors to 0 in its own channel without borrowing from the next one.
  EXPECT_EQ(sgl_lerpRgb8(0x00000000u, 0x00000101u, 1), 0x00000000u);
}

struct WriterFormat {
  const char* name;
  uint32_t format;
  int bytes;
};
const WriterFormat kWriterFormats[] = {
    {"RGB565", kSglSurface565, 2},
    {"RGB565+A8", kSglSurface565A8, 4},
    {"RGB888", kSglSurfaceRGB888, 3},
    {"ARGB8888", kSglSurfaceARGB8888, 4},
};

// Expected stored bytes of an ARGB8888 colour in each format.
std::vector<uint8_t> packed(uint32_t format, uint32_t c) {
  const uint32_t c565 = narrow565(c);
  switch (format) {
    case kSglSurface565: return {static_cast<uint8_t>(c565), static_cast<uint8_t>(c565 >> 8)};
    case kSglSurface565A8:
      return {static_cast<uint8_t>(c565), static_cast<uint8_t>(c565 >> 8),
              static_cast<uint8_t>(c >> 24), 0};
    case kSglSurfaceRGB888:
      return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
    default:
      return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
              static_cast<uint8_t>(c >> 24)};
  }
}

// Every writer touches exactly the pass pixels of the span: skip runs and the guard zones on both
// sides keep their bytes.
TEST_F(FragmentTest, Writer32WritesExactlyThePassPixels) {
  constexpr int kGuard = 5;  // pixels before and after
  constexpr int kSpan = 12;
  for (const WriterFormat& f : kWriterFormats) {
    std::vector<uint8_t> buffer(static_cast<size_t>(f.bytes) * (kSpan + 2 * kGuard), 0xA5);
    ctx_->surface.colorBuffer = buffer.data();
    ctx_->surfaceFormat = f.format;
    ctx_->bytesPerPixel = static_cast<uint32_t>(f.bytes);
    uint32_t colors[kSpan];
    for (int i = 0; i < kSpan; ++i) colors[i] = 0x80000000u + 0x0A1B2C3Du * static_cast<uint32_t>(i + 1);
    setRuns({2, 3, 4, 1, 2});
    const bool pass[kSpan] = {1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    sgl_writeSpan32(colors, kGuard);
    for (int p = 0; p < kSpan + 2 * kGuard; ++p) {
      const uint8_t* at = &buffer[static_cast<size_t>(p) * f.bytes];
      const int i = p - kGuard;
      const bool written = i >= 0 && i < kSpan && pass[i];
      std::vector<uint8_t> expected = written ? packed(f.format, colors[i])
                                              : std::vector<uint8_t>(f.bytes, 0xA5);
      EXPECT_EQ(std::vector<uint8_t>(at, at + f.bytes), expected) << f.name << " pixel " << p;
    }
    // Reading back: RGB888 and RGB565 have no alpha and read as opaque; the colour survives a
    // write of the value read (blend ONE, ZERO reads the destination).
    setRuns({2});
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);
    sgl_validateState();
    const std::vector<uint8_t> before = buffer;
    sgl_writeSpan32(colors, kGuard);
    EXPECT_EQ(buffer, before) << f.name;
    glDisable(GL_BLEND);
    sgl_validateState();
  }
  ctx_->surface.colorBuffer = color();
}

TEST_F(FragmentTest, Writer32KeepsMaskedChannelsAndAlphaLayouts) {
  uint8_t rgb[3] = {1, 2, 3};
  ctx_->surface.colorBuffer = rgb;
  ctx_->surfaceFormat = kSglSurfaceRGB888;
  glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
  sgl_validateState();
  uint32_t c = 0xFFC0B0A0u;
  setRuns({1});
  sgl_writeSpan32(&c, 0);
  EXPECT_EQ(rgb[0], 1);  // blue and green kept: byte order B, G, R
  EXPECT_EQ(rgb[1], 2);
  EXPECT_EQ(rgb[2], 0xC0);   // red in the third byte

  uint32_t px = 0;
  ctx_->surface.colorBuffer = &px;
  ctx_->surfaceFormat = kSglSurface565A8;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  sgl_validateState();
  c = 0x7FFFFFFFu;
  sgl_writeSpan32(&c, 0);
  EXPECT_EQ(px, 0x007FFFFFu);  // alpha in bits 16-23, bits 24-31 zero
  ctx_->surface.colorBuffer = color();
}

using Row565Writer = void (*)(const uint32_t*, void*);
void factorWriter(const uint32_t* entries, void* row) {
  const SglContext* ctx = sgl_currentContext();
  sgl_blendSpan565(ctx->rasterBlendSrc, ctx->rasterBlendDst, entries, static_cast<uint16_t*>(row));
}

TEST_F(FragmentTest, Row565WritersWriteExactlyThePassPixels) {
  const std::pair<const char*, Row565Writer> writers[] = {
      {"copy", sgl_fastBlendCopy},         {"add", sgl_fastBlendAdd},
      {"modulate2x", sgl_fastBlendModulate2x}, {"alpha", sgl_fastBlendAlpha},
      {"factor path", factorWriter},
  };
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR);
  sgl_validateState();
  constexpr int kGuard = 4;
  constexpr int kSpan = 9;
  for (const auto& [name, writer] : writers) {
    std::vector<uint16_t> row(kSpan + 2 * kGuard, 0xA5A5);
    uint32_t entries[kSpan];
    for (int i = 0; i < kSpan; ++i) entries[i] = 0x805A5Au + static_cast<uint32_t>(i) * 0x1111u;
    setRuns({0, 2, 3, 3, 1});
    writer(entries, row.data() + kGuard);
    for (int p = 0; p < kSpan + 2 * kGuard; ++p) {
      const int i = p - kGuard;
      const bool pass = (i >= 2 && i < 5) || i == 8;
      if (!pass) {
        EXPECT_EQ(row[p], 0xA5A5) << name << " pixel " << p;
      }
    }
    EXPECT_NE(row[kGuard + 2], 0xA5A5) << name;
    setRuns({});
    std::vector<uint16_t> before = row;
    writer(entries, row.data() + kGuard);  // runCount 0: nothing
    EXPECT_EQ(row, before) << name;
  }
}

// ---- The RGB565 factor path and the logic op ------------------------------------------------------

uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

struct FactorCase {
  GLenum src, dst;
  uint16_t expected;
};

// Source (20, 40, 10) with alpha 128 over destination (10, 50, 25). Source terms: alpha product
// (10, 20, 5), with 255 - alpha (9, 19, 4), centred product with the destination (6, 31, 8), times
// 1 - destination (13, 8, 1). Destination terms: centred product (6, 31, 8), times 1 - source
// (3, 17, 16), alpha product (5, 25, 12), with 255 - alpha (4, 24, 11). Sums saturate per channel.
const FactorCase kFactorCases[] = {
    {GL_ZERO, GL_ZERO, 0},
    {GL_ZERO, GL_ONE, rgb(10, 50, 25)},
    {GL_ZERO, GL_SRC_COLOR, rgb(6, 31, 8)},
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR, rgb(3, 17, 16)},
    {GL_ZERO, GL_SRC_ALPHA, rgb(5, 25, 12)},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, rgb(4, 24, 11)},
    {GL_ZERO, GL_DST_ALPHA, rgb(10, 50, 25)},  // the surface has no alpha: 1.0
    {GL_ZERO, GL_ONE_MINUS_DST_ALPHA, 0},
    {GL_SRC_ALPHA, GL_ZERO, rgb(10, 20, 5)},
    {GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, rgb(9, 19, 4)},
    {GL_DST_ALPHA, GL_ZERO, rgb(20, 40, 10)},
    {GL_ONE_MINUS_DST_ALPHA, GL_ZERO, 0},
    {GL_DST_COLOR, GL_ZERO, rgb(6, 31, 8)},
    {GL_ONE_MINUS_DST_COLOR, GL_ZERO, rgb(13, 8, 1)},
    {GL_SRC_ALPHA_SATURATE, GL_ONE, rgb(10, 50, 25)},
    {GL_SRC_ALPHA, GL_ONE, rgb(20, 63, 30)},
    {GL_ONE, GL_SRC_ALPHA, rgb(25, 63, 22)},
    {GL_DST_COLOR, GL_ONE, rgb(16, 63, 31)},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, rgb(16, 25, 17)},
};

TEST_F(FragmentTest, FactorPathForPairsWithoutAFastKernel) {
  glEnable(GL_BLEND);
  setRuns({1, 1, 1});
  for (const FactorCase& c : kFactorCases) {
    glBlendFunc(c.src, c.dst);
    ASSERT_EQ(glGetError(), GL_NO_ERROR);
    sgl_validateState();
    ASSERT_EQ(ctx_->fragmentWriter, nullptr) << std::hex << c.src << " " << c.dst;
    const uint32_t entries[3] = {0x800000u | rgb(20, 40, 10), 0xFFFFFFu, 0x800000u | rgb(20, 40, 10)};
    uint16_t row[3] = {rgb(10, 50, 25), 0x1234, rgb(10, 50, 25)};
    sgl_blendSpan565(ctx_->rasterBlendSrc, ctx_->rasterBlendDst, entries, row);
    EXPECT_EQ(row[0], c.expected) << std::hex << c.src << " " << c.dst << " got " << row[0];
    EXPECT_EQ(row[2], c.expected);
    EXPECT_EQ(row[1], 0x1234);  // skipped
  }
}

struct LogicCase {
  GLenum op;
  uint32_t (*result)(uint32_t s, uint32_t d);
};

const LogicCase kLogicOps[] = {
    {0x1500, [](uint32_t, uint32_t) { return 0u; }},               // CLEAR
    {0x1501, [](uint32_t s, uint32_t d) { return s & d; }},        // AND
    {0x1502, [](uint32_t s, uint32_t d) { return s & ~d; }},       // AND_REVERSE
    {0x1503, [](uint32_t s, uint32_t) { return s; }},              // COPY
    {0x1504, [](uint32_t s, uint32_t d) { return ~s & d; }},       // AND_INVERTED
    {0x1505, [](uint32_t, uint32_t d) { return d; }},              // NOOP
    {0x1506, [](uint32_t s, uint32_t d) { return s ^ d; }},        // XOR
    {0x1507, [](uint32_t s, uint32_t d) { return s | d; }},        // OR
    {0x1508, [](uint32_t s, uint32_t d) { return ~(s | d); }},     // NOR
    {0x1509, [](uint32_t s, uint32_t d) { return ~(s ^ d); }},     // EQUIV
    {0x150A, [](uint32_t, uint32_t d) { return ~d; }},             // INVERT
    {0x150B, [](uint32_t s, uint32_t d) { return s | ~d; }},       // OR_REVERSE
    {0x150C, [](uint32_t s, uint32_t) { return ~s; }},             // COPY_INVERTED
    {0x150D, [](uint32_t s, uint32_t d) { return ~s | d; }},       // OR_INVERTED
    {0x150E, [](uint32_t s, uint32_t d) { return ~(s & d); }},     // NAND
    {0x150F, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},      // SET
};

// The logic op: enabling it turns the fast kernels off (even for a pair that has one) and sends
// both writers through the destination; no entry point changes the code from COPY, so the codes
// are set on the context directly.
TEST_F(FragmentTest, LogicOpCodesOnBothWriters) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  sgl_validateState();
  ASSERT_NE(ctx_->fragmentWriter, nullptr);
  glEnable(GL_COLOR_LOGIC_OP);
  sgl_validateState();
  EXPECT_EQ(ctx_->fragmentWriter, nullptr);
  EXPECT_EQ(ctx_->plainWrite, 0u);
  const uint32_t s = 0xC3A5F00Fu, d = 0x5A0FF0F0u;
  for (const LogicCase& c : kLogicOps) {
    ctx_->logicOp = c.op;
    EXPECT_EQ(sgl_logicOp32(s, d), c.result(s, d)) << std::hex << c.op;
    EXPECT_EQ(sgl_logicOp565(0xF00F, 0x0FF0), static_cast<uint16_t>(c.result(0xF00F, 0x0FF0)))
        << std::hex << c.op;
  }
  // Through the RGB565 writer and the 32-bit writer: INVERT turns each pass pixel into the
  // inverse of what it held, with blending (ONE, ZERO) before it.
  ctx_->logicOp = 0x150A;
  setRuns({1, 1, 1});
  const uint32_t entries[3] = {0xFF1234u, 0xFF1234u, 0xFF1234u};
  uint16_t row[3] = {0x0F0F, 0x1111, 0xABCD};
  sgl_blendSpan565(ctx_->rasterBlendSrc, ctx_->rasterBlendDst, entries, row);
  EXPECT_EQ(row[0], 0xF0F0);
  EXPECT_EQ(row[1], 0x1111);
  EXPECT_EQ(row[2], 0x5432);
  std::vector<uint32_t> argb = {0x00FF00FFu, 0x11111111u, 0x80808080u};
  ctx_->surface.colorBuffer = argb.data();
  ctx_->surfaceFormat = kSglSurfaceARGB8888;
  ctx_->bytesPerPixel = 4;
  const uint32_t colours[3] = {0xFFFFFFFFu, 0, 0x12345678u};
  sgl_writeSpan32(colours, 0);
  EXPECT_EQ(argb[0], 0xFF00FF00u);
  EXPECT_EQ(argb[1], 0x11111111u);
  EXPECT_EQ(argb[2], 0x7F7F7F7Fu);
  ctx_->surface.colorBuffer = color();
}

}  // namespace
