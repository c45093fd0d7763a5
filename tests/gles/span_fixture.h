// Fixture of the span-stage tests: a current context on an RGB565 surface, the shared span work
// block, and helpers to hand-build spans, run lists and texture levels.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gles/sgl_raster.h"
#include "tests/gles/gles_fixture.h"

class SpanTest : public GlesTest {
 protected:
  static constexpr int kWidth = 48;
  static constexpr int kHeight = 4;

  void SetUp() override {
    GlesTest::SetUp();
    ctx_ = makeCurrent565(kWidth, kHeight);
    ASSERT_NE(ctx_, nullptr);
    w_ = sgl_globals.spanScratch;
    ASSERT_NE(w_, nullptr);
    std::memset(&w_->grad, 0, sizeof(w_->grad));
    w_->rowBase = 0;
    w_->rasterFlags = 0;
    w_->texMode = 0;
    derive();
  }

  // Rebuilds the derived raster words after the test changed context fields by hand.
  void derive() {
    sgl_deriveRasterState(ctx_);
    ctx_->rasterStateValid = 1;
  }

  // A span record from x to xRight (16.16) with everything else 0.
  static SglEdge span(int32_t x, int32_t xRight) {
    SglEdge e{};
    e.x = x;
    e.xRight = xRight;
    return e;
  }

  void setRuns(std::initializer_list<int> runs) {
    int i = 0;
    for (int r : runs) w_->runs[i++] = static_cast<uint16_t>(r);
    w_->runCount = i;
  }
  void setSavedRuns(std::initializer_list<int> runs) {
    int i = 0;
    for (int r : runs) w_->savedRuns[i++] = static_cast<uint16_t>(r);
  }
  std::vector<int> runs() const { return std::vector<int>(w_->runs, w_->runs + w_->runCount); }
  static std::vector<int> runList(const uint16_t* r, int count) {
    return std::vector<int>(r, r + count);
  }

  int32_t* depth() { return ctx_->surface.depthBuffer; }
  uint16_t* color() { return pixels16_.data(); }

  SglContext* ctx_ = nullptr;
  SglSpanScratch* w_ = nullptr;
};

// A texture level over caller-owned texel (and palette) bytes.
struct TestLevel {
  SglTextureLevel level{};
  std::vector<uint8_t> texels;
  std::vector<uint8_t> palette;

  TestLevel(uint32_t width, uint32_t height, uint32_t texelType, uint32_t internalFormat,
            int bytesPerTexel) {
    level.width = width;
    level.height = height;
    uint32_t lw = 0;
    while ((1u << lw) < width) ++lw;
    uint32_t lh = 0;
    while ((1u << lh) < height) ++lh;
    level.log2Width = lw;
    level.log2Height = lh;
    level.internalFormat = internalFormat;
    level.texelType = texelType;
    texels.assign(static_cast<size_t>(width) * height * bytesPerTexel, 0);
    level.texels = texels.data();
  }
  void set16(uint32_t i, uint16_t v) { std::memcpy(&texels[i * 2], &v, 2); }
  void set32(uint32_t i, uint32_t v) { std::memcpy(&texels[i * 4], &v, 4); }
  const SglTextureLevel* get() const { return &level; }
};
