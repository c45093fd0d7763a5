// Per-triangle helpers: top and bottom vertex, the small-triangle test and mip level selection.
#include <gtest/gtest.h>

#include "gles/sgl_context.h"
#include "gles/sgl_texture.h"
#include "gles/sgl_vertex.h"

TEST(TriangleTopBottom, FindsTheSmallestAndLargestYWithTheirTieBreaks) {
  for (int32_t y0 = 0; y0 < 3; ++y0) {
    for (int32_t y1 = 0; y1 < 3; ++y1) {
      for (int32_t y2 = 0; y2 < 3; ++y2) {
        const int32_t y[3] = {y0, y1, y2};
        int top = -1, bottom = -1;
        sgl_triangleTopBottom(&top, &bottom, y0, y1, y2);
        for (int32_t v : y) {
          EXPECT_LE(y[top], v);
          EXPECT_GE(y[bottom], v);
        }
      }
    }
  }
  struct Case {
    int32_t y0, y1, y2;
    int top, bottom;
  };
  const Case ties[] = {{1, 1, 1, 1, 0}, {0, 0, 1, 1, 2}, {1, 1, 0, 2, 0},
                       {0, 1, 1, 0, 1}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
  for (const Case& c : ties) {
    int top = -1, bottom = -1;
    sgl_triangleTopBottom(&top, &bottom, c.y0, c.y1, c.y2);
    EXPECT_EQ(top, c.top) << c.y0 << c.y1 << c.y2;
    EXPECT_EQ(bottom, c.bottom) << c.y0 << c.y1 << c.y2;
  }
}

namespace {

struct Tri {
  SglVertex v[3] = {};
  SglVertex* p[3] = {&v[0], &v[1], &v[2]};
};

// A right triangle of n pixels a side whose s and t run from 0 to 1.0 along its legs.
Tri rightTriangle(int32_t n) {
  Tri t;
  t.v[1].winX = n;
  t.v[1].tex[0][0] = 0x10000;
  t.v[2].winY = n;
  t.v[2].tex[0][1] = 0x10000;
  return t;
}

}  // namespace

TEST(TriangleSmall, EighteenPixelsIsSmallNineteenIsNot) {
  struct Case {
    int32_t height, width;
    int small;
  };
  for (Case c : {Case{18, 18, 1}, Case{19, 1, 0}, Case{1, 19, 0}, Case{0, 0, 1}}) {
    Tri t;
    t.v[0].winX = 0x8000;
    t.v[1].winX = (c.width << 16) + 0x8000;
    t.v[2].winY = c.height << 16;
    EXPECT_EQ(sgl_isSmallTriangle(t.p, 2, 0), c.small) << c.height << "x" << c.width;
  }
}

TEST(TriangleMipLevel, PixelsPerTexelChooseTheLevel) {
  SglTextureLevel storage[6] = {};
  SglTextureLevel* levels[6];
  for (int i = 0; i < 6; ++i) {
    storage[i].width = storage[i].height = 64u >> i;
    levels[i] = &storage[i];
  }
  struct Case {
    int32_t pixels;
    int level;
  };
  for (Case c : {Case{128, 0}, Case{64, 0}, Case{63, 1}, Case{32, 1}, Case{16, 2}, Case{8, 3},
                 Case{4, 4}, Case{3, 5}, Case{1, 5}}) {
    Tri t = rightTriangle(c.pixels << 16);
    EXPECT_EQ(sgl_selectMipLevel(levels, t.p, 0, 3), c.level) << c.pixels;
  }
  // Missing levels step down to the nearest one present.
  levels[1] = nullptr;
  Tri t = rightTriangle(32 << 16);
  EXPECT_EQ(sgl_selectMipLevel(levels, t.p, 0, 3), 0);
  // Equal texture coordinates: the highest level present.
  levels[4] = levels[5] = nullptr;
  Tri flat = rightTriangle(64 << 16);
  flat.v[1].tex[0][0] = 0;
  flat.v[2].tex[0][1] = 0;
  EXPECT_EQ(sgl_selectMipLevel(levels, flat.p, 0, 3), 3);
  // Fewer than three vertices, or no level 0: level 0.
  EXPECT_EQ(sgl_selectMipLevel(levels, flat.p, 0, 2), 0);
  levels[0] = nullptr;
  EXPECT_EQ(sgl_selectMipLevel(levels, flat.p, 0, 3), 0);
  // The second unit's coordinates are read for unit 1.
  for (int i = 0; i < 6; ++i) levels[i] = &storage[i];
  Tri second = rightTriangle(8 << 16);
  std::swap(second.v[1].tex[0], second.v[1].tex[1]);
  std::swap(second.v[2].tex[0], second.v[2].tex[1]);
  EXPECT_EQ(sgl_selectMipLevel(levels, second.p, 1, 3), 3);
}
