// glClear on every surface format: exactly the region's words change, nothing outside the clip.
#include <cstring>
#include <ostream>
#include <string>

#include "tests/gles/gles_fixture.h"

namespace {

constexpr int kWidth = 37;  // odd, so that rows start on both half-word parities
constexpr int kHeight = 9;
constexpr int kGuard = 64;  // bytes after the colour buffer that must stay untouched
constexpr uint8_t kSentinel = 0xA5;
constexpr int32_t kDepthSentinel = 0x5A5A5A5A;

struct FormatCase {
  const char* name;
  SglPixelFormat format;
  uint32_t surfaceFormat;
  int bytes;
  std::vector<uint8_t> pixel;  // clear colour (1.0, 0.5, 0.25, 0.5) as stored, in memory order
};

const FormatCase kFormats[] = {
    {"RGB565", {16, 5, 6, 5, 0, 32, 0, 0, 0}, 0, 2, {0x08, 0xFC}},
    {"RGB565+A8", {24, 5, 6, 5, 8, 32, 0, 0, 0}, 1, 4, {0x08, 0xFC, 0x80, 0x00}},
    {"RGB888", {24, 8, 8, 8, 0, 32, 0, 0, 0}, 3, 3, {0x40, 0x80, 0xFF}},
    {"ARGB8888", {32, 8, 8, 8, 8, 32, 0, 0, 0}, 4, 4, {0x40, 0x80, 0xFF, 0x80}},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// A region in GL coordinates (y upwards), half-open.
struct Region {
  int x0, y0, x1, y1;
  bool contains(int x, int memoryRow) const {
    const int y = kHeight - 1 - memoryRow;
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  }
};

struct ClipCase {
  const char* name;
  int viewport[4];
  bool scissor;
  int box[4];  // x, y, width, height as glScissor takes them
  Region expected;
};

const ClipCase kClips[] = {
    {"whole surface", {0, 0, kWidth, kHeight}, false, {0, 0, 0, 0}, {0, 0, kWidth, kHeight}},
    {"scissor inside", {0, 0, kWidth, kHeight}, true, {3, 2, 20, 4}, {3, 2, 23, 6}},
    {"scissor over the top right corner", {0, 0, kWidth, kHeight}, true, {30, 7, 20, 10},
     {30, 7, kWidth, kHeight}},
    {"scissor set but disabled", {0, 0, kWidth, kHeight}, false, {3, 2, 20, 4},
     {0, 0, kWidth, kHeight}},
    {"viewport beyond the surface", {-5, -5, 100, 100}, false, {0, 0, 0, 0},
     {0, 0, kWidth, kHeight}},
    {"half viewport", {0, 0, 18, kHeight}, false, {0, 0, 0, 0}, {0, 0, 18, kHeight}},
    {"half viewport, scissor over all", {0, 0, 18, kHeight}, true, {0, 0, kWidth, kHeight},
     {0, 0, 18, kHeight}},
    {"viewport and scissor overlap", {10, 1, 20, 5}, true, {5, 3, 10, 10}, {10, 3, 15, 6}},
    {"scissor outside the viewport", {0, 0, 18, kHeight}, true, {20, 0, 5, 5}, {0, 0, 0, 0}},
};

class ClearTest : public GlesTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // A fresh context bound to a guarded buffer in the format under test.
  SglContext* bind(std::vector<uint8_t>& buffer) {
    const FormatCase& f = GetParam();
    buffer.assign(static_cast<size_t>(kWidth) * kHeight * f.bytes + kGuard, kSentinel);
    EGLContext c = context(1);
    EXPECT_EQ(sgl_makeCurrent(c->handle, kWidth, kHeight), 1);
    EXPECT_EQ(sgl_bindSurfaceToCurrent(buffer.data(), kWidth, kHeight, &f.format), 1);
    SglContext* ctx = sgl_currentContext();
    EXPECT_EQ(ctx->surfaceFormat, f.surfaceFormat);
    EXPECT_EQ(ctx->bytesPerPixel, static_cast<uint32_t>(f.bytes));
    for (int i = 0; i < kWidth * kHeight; ++i) ctx->surface.depthBuffer[i] = kDepthSentinel;
    return ctx;
  }

  void expectColour(const std::vector<uint8_t>& buffer, const Region& r, bool cleared) {
    const FormatCase& f = GetParam();
    for (int row = 0; row < kHeight; ++row) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = buffer.data() + (static_cast<size_t>(row) * kWidth + x) * f.bytes;
        const bool inside = cleared && r.contains(x, row);
        for (int b = 0; b < f.bytes; ++b) {
          const uint8_t want = inside ? f.pixel[b] : kSentinel;
          ASSERT_EQ(p[b], want) << "x " << x << " memory row " << row << " byte " << b;
        }
      }
    }
    for (int i = 0; i < kGuard; ++i) ASSERT_EQ(buffer[buffer.size() - kGuard + i], kSentinel);
  }

  void expectDepth(const SglContext* ctx, const Region& r, bool cleared, int32_t value) {
    for (int row = 0; row < kHeight; ++row) {
      for (int x = 0; x < kWidth; ++x) {
        const int32_t want = cleared && r.contains(x, row) ? value : kDepthSentinel;
        ASSERT_EQ(ctx->surface.depthBuffer[row * kWidth + x], want) << "x " << x << " row " << row;
      }
    }
  }
};

}  // namespace

TEST_P(ClearTest, ColourDepthAndBothWriteExactlyTheClipRegion) {
  struct MaskCase {
    GLbitfield mask;
    bool colour, depth;
  };
  const MaskCase masks[] = {{GL_COLOR_BUFFER_BIT, true, false},
                            {GL_DEPTH_BUFFER_BIT, false, true},
                            {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, true, true},
                            {GL_STENCIL_BUFFER_BIT, false, false},
                            {0, false, false}};
  for (const ClipCase& clip : kClips) {
    for (const MaskCase& m : masks) {
      SCOPED_TRACE(std::string(clip.name) + ", mask " + std::to_string(m.mask));
      std::vector<uint8_t> buffer;
      SglContext* ctx = bind(buffer);
      glViewport(clip.viewport[0], clip.viewport[1], clip.viewport[2], clip.viewport[3]);
      glScissor(clip.box[0], clip.box[1], clip.box[2], clip.box[3]);
      if (clip.scissor) glEnable(GL_SCISSOR_TEST);
      glClearColorx(0x10000, 0x8000, 0x4000, 0x8000);
      glClearDepthx(0x8000);
      // Neither the colour mask, the depth mask nor dithering affects a clear.
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDepthMask(GL_FALSE);
      glEnable(GL_DITHER);
      glClear(m.mask);
      ASSERT_EQ(glGetError(), GL_NO_ERROR);
      expectColour(buffer, clip.expected, m.colour);
      expectDepth(ctx, clip.expected, m.depth, 0x20000000);
      eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(dpy_, contexts_.back());
      contexts_.pop_back();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ClearTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (c == '+') c = '_';
                           }
                           return n;
                         });

using ClearValues = GlesTest;

TEST_F(ClearValues, ColourComponentsAreClampedAndRoundedTo8Bits) {
  std::vector<uint32_t> pixels(4, 0);
  EGLSurface s = surface(2, pixels.data(), 2, 2);
  EGLContext c = context(2);
  ASSERT_EQ(eglMakeCurrent(dpy_, s, s, c), EGL_TRUE);
  glClearColorx(0x10000, 0, 0, 0x8000);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixels[0], 0x0080F800u);  // alpha in bits 16-23, bits 24-31 zero
  // Above 1.0 and below 0 clamp; 0xFF01 counts as full, smaller values keep their upper byte.
  glClearColorx(0x20000, -0x10000, 0xFF01, 0xFEFF);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixels[3], 0x00FEF81Fu);
  // The default clear depth 1.0 is window depth 0x40000000.
  glClear(GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(sgl_currentContext()->surface.depthBuffer[3], 0x40000000);
}
