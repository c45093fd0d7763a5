// Blits, drawRGB, copyArea and getRGB: the eight transforms against their MIDP definitions, the
// transparency modes, the 5-bit blend, and the array bounds checked in 64 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lcdui/raster.h"
#include "tests/lcdui/lcdui_fixture.h"

namespace vorn {
namespace {

using test::TestImage;

void randomise(TestImage& image, std::mt19937& rng) {
  std::uniform_int_distribution<int> v(0, 0xFFFF);
  for (int32_t y = 0; y < image.height(); ++y) {
    for (int32_t x = 0; x < image.width(); ++x) image.set(x, y, static_cast<uint16_t>(v(rng)));
  }
}

// Where the source pixel (i, j) of a w x h region lands in the transformed region, after the
// MIDP definitions: mirror about the vertical centre first, then rotate clockwise.
std::pair<int32_t, int32_t> transformed(int32_t transform, int32_t i, int32_t j, int32_t w, int32_t h) {
  const bool mirror = transform == kTransMirror || transform == kTransMirrorRot90 ||
                      transform == kTransMirrorRot180 || transform == kTransMirrorRot270;
  if (mirror) i = w - 1 - i;
  int quarterTurns = 0;
  switch (transform) {
    case kTransRot90: case kTransMirrorRot90: quarterTurns = 1; break;
    case kTransRot180: case kTransMirrorRot180: quarterTurns = 2; break;
    case kTransRot270: case kTransMirrorRot270: quarterTurns = 3; break;
    default: break;
  }
  for (int q = 0; q < quarterTurns; ++q) {
    const int32_t ni = h - 1 - j, nj = i;  // clockwise
    i = ni;
    j = nj;
    std::swap(w, h);
  }
  return {i, j};
}

// The 5-bit blend channel by channel: each channel moves towards the source by floor of the
// difference times w5 / 32.
uint16_t referenceBlend(uint16_t d, uint16_t s, int w5) {
  const auto channel = [w5](int dc, int sc) {
    const int delta = (sc - dc) * w5;
    return dc + (delta >= 0 ? delta / 32 : -((-delta + 31) / 32));
  };
  return static_cast<uint16_t>(channel(d >> 11, s >> 11) << 11 | channel((d >> 5) & 63, (s >> 5) & 63) << 5 |
                               channel(d & 31, s & 31));
}

TEST(Blend, FiveBitBlendOnEveryWeightMovesEachChannelByTheFlooredShare) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> v(0, 0xFFFF);
  for (int w5 = 0; w5 < 32; ++w5) {
    for (int i = 0; i < 3000; ++i) {
      const uint16_t d = static_cast<uint16_t>(v(rng)), s = static_cast<uint16_t>(v(rng));
      ASSERT_EQ(gfx_blend565(d, s, static_cast<uint32_t>(w5)), referenceBlend(d, s, w5)) << w5 << " " << d << " " << s;
    }
    // The extremes of each channel.
    ASSERT_EQ(gfx_blend565(0x0000, 0xFFFF, static_cast<uint32_t>(w5)), referenceBlend(0x0000, 0xFFFF, w5));
    ASSERT_EQ(gfx_blend565(0xFFFF, 0x0000, static_cast<uint32_t>(w5)), referenceBlend(0xFFFF, 0x0000, w5));
  }
}

TEST(Blits, EveryTransformPlacesEachPixelWhereTheMidpDefinitionSays) {
  std::mt19937 rng(2);
  TestImage source(23, 17);
  randomise(source, rng);
  for (int32_t t = 0; t < 8; ++t) {
    const int32_t xs = 3, ys = 2, w = 13, h = 9;
    TestImage dest(30, 30);
    ASSERT_EQ(gfx_drawRegion(dest.graphics(), source.buffer(), 4, 5, kAnchorTop | kAnchorLeft, xs, ys, w, h, t,
                             false, false, nullptr, nullptr),
              kRasterOk);
    TestImage expected(30, 30);
    for (int32_t j = 0; j < h; ++j) {
      for (int32_t i = 0; i < w; ++i) {
        const auto [di, dj] = transformed(t, i, j, w, h);
        expected.set(4 + di, 5 + dj, source.at(xs + i, ys + j));
      }
    }
    EXPECT_EQ(dest.pixels(), expected.pixels()) << "transform " << t;
  }
}

TEST(Blits, ClippedBlitsAreTheUnclippedBlitsCroppedInEveryTransformAndMode) {
  std::mt19937 rng(3);
  TestImage source(21, 14);
  randomise(source, rng);
  std::vector<uint8_t> alpha(21 * 14);
  std::uniform_int_distribution<int> a(0, 255), c(-12, 30);
  for (uint8_t& v : alpha) v = static_cast<uint8_t>(a(rng) < 100 ? 0 : (a(rng) < 128 ? 255 : a(rng)));
  const uint16_t flagsByMode[] = {0, kImageTransparent | kImageKeyColour, kImageTransparent,
                                  kImageTransparent | kImageAlphaBlend};
  source.buffer().key = source.at(5, 5);
  TestImage whole(32, 32), clipped(32, 32);
  for (int i = 0; i < 400; ++i) {
    const int32_t t = i % 8;
    source.buffer().flags = flagsByMode[(i / 8) % 4];
    const int64_t x = c(rng), y = c(rng);
    GraphicsRecord g = clipped.graphics();
    g.clipX1 = std::max(0, c(rng));
    g.clipY1 = std::max(0, c(rng));
    g.clipX2 = g.clipX1 + 10 + c(rng) / 2;
    g.clipY2 = g.clipY1 + 10 + c(rng) / 2;
    whole.fill(0x1234);
    clipped.fill(0x1234);
    gfx_drawRegion(whole.graphics(), source.buffer(), x, y, 0, 1, 2, 19, 11, t, true, false, alpha.data(), nullptr);
    gfx_drawRegion(g, source.buffer(), x, y, 0, 1, 2, 19, 11, t, true, false, alpha.data(), nullptr);
    for (int32_t py = 0; py < 32; ++py) {
      for (int32_t px = 0; px < 32; ++px) {
        const bool in = px >= g.clipX1 && px < g.clipX2 && py >= g.clipY1 && py < g.clipY2;
        ASSERT_EQ(clipped.at(px, py), in ? whole.at(px, py) : 0x1234) << i << " at " << px << "," << py;
      }
    }
  }
}

// Copies a whole image through drawRegion with a transform into a new image.
void transformInto(TestImage& to, const TestImage& from, int32_t transform) {
  ASSERT_EQ(gfx_drawRegion(to.graphics(), from.buffer(), 0, 0, kAnchorTop | kAnchorLeft, 0, 0, from.width(),
                           from.height(), transform, false, false, nullptr, nullptr),
            kRasterOk);
}

TEST(Blits, FourQuarterTurnsAndTwoMirrorsAreTheIdentity) {
  std::mt19937 rng(4);
  TestImage original(11, 7);
  randomise(original, rng);
  TestImage r1(7, 11), r2(11, 7), r3(7, 11), r4(11, 7);
  transformInto(r1, original, kTransRot90);
  transformInto(r2, r1, kTransRot90);
  transformInto(r3, r2, kTransRot90);
  transformInto(r4, r3, kTransRot90);
  EXPECT_EQ(r4.pixels(), original.pixels());
  EXPECT_NE(r2.pixels(), original.pixels());
  TestImage m1(11, 7), m2(11, 7);
  transformInto(m1, original, kTransMirror);
  transformInto(m2, m1, kTransMirror);
  EXPECT_EQ(m2.pixels(), original.pixels());
  EXPECT_NE(m1.pixels(), original.pixels());
  // ROT270 undoes ROT90; MIRROR_ROT90 is its own inverse.
  TestImage u(11, 7), s1(7, 11), s2(11, 7);
  transformInto(u, r1, kTransRot270);
  EXPECT_EQ(u.pixels(), original.pixels());
  transformInto(s1, original, kTransMirrorRot90);
  transformInto(s2, s1, kTransMirrorRot90);
  EXPECT_EQ(s2.pixels(), original.pixels());
}

TEST(Blits, AnchorsPlaceTheTransformedBox) {
  TestImage source(10, 20, 0x07E0);
  TestImage dest(80, 60);
  // A 10 x 20 region turned by ROT90 is a 20 x 10 box, centred on (50, 40).
  ASSERT_EQ(gfx_drawRegion(dest.graphics(), source.buffer(), 50, 40, kAnchorHCenter | kAnchorVCenter, 0, 0, 10, 20,
                           kTransRot90, true, false, nullptr, nullptr),
            kRasterOk);
  const auto drawn = test::drawnPixels(dest);
  ASSERT_EQ(drawn.size(), 200u);
  EXPECT_EQ(drawn.front(), std::make_pair(40, 35));
  EXPECT_EQ(drawn.back(), std::make_pair(59, 44));
  TestImage corner(30, 30);
  gfx_drawImage(corner.graphics(), 20, 25, kAnchorRight | kAnchorBottom, source.buffer(), nullptr);
  EXPECT_EQ(test::drawnPixels(corner).front(), std::make_pair(10, 5));
}

TEST(Blits, WholeRowsOfEqualWidthImagesAreCopied) {
  std::mt19937 rng(5);
  for (const int32_t width : {10, 11}) {  // without and with row padding
    TestImage source(width, 6), dest(width, 6, 0x1234);
    randomise(source, rng);
    gfx_drawImage(dest.graphics(), 0, 2, 0, source.buffer(), nullptr);
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        ASSERT_EQ(dest.at(x, y), y < 2 ? 0x1234 : source.at(x, y - 2)) << width << ": " << x << "," << y;
      }
    }
  }
}

TEST(Blits, RegionsOutsideTheSourceAreRefused) {
  TestImage source(10, 8), dest(10, 8);
  const int64_t bad[][4] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {6, 0, 5, 5}, {0, 4, 5, 5}, {0, 0, -1, 3},
                            {0, 0, 3, -1}, {0, 0, int64_t{1} << 32, 1}, {1, 1, 10, 1}};
  for (const auto& r : bad) {
    EXPECT_EQ(gfx_drawRegion(dest.graphics(), source.buffer(), 0, 0, 0, r[0], r[1], r[2], r[3], 0, true, false,
                             nullptr, nullptr),
              kRasterIllegalArgument)
        << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
  }
  EXPECT_EQ(gfx_drawRegion(dest.graphics(), source.buffer(), 0, 0, 0, 0, 0, 10, 8, 8, true, false, nullptr, nullptr),
            kRasterIllegalArgument);
}

TEST(Blits, TransparencyModes) {
  TestImage source(8, 1), dest(8, 1, 0x0841);
  const uint16_t src[8] = {0x1111, 0xF800, 0x2222, 0xF800, 0x3333, 0x4444, 0xF800, 0x5555};
  for (int32_t i = 0; i < 8; ++i) source.set(i, 0, src[i]);
  // Key colour: the key's pixels are skipped.
  source.buffer().flags = kImageTransparent | kImageKeyColour;
  source.buffer().key = 0xF800;
  gfx_drawImage(dest.graphics(), 0, 0, 0, source.buffer(), nullptr);
  const uint16_t keyed[8] = {0x1111, 0x0841, 0x2222, 0x0841, 0x3333, 0x4444, 0x0841, 0x5555};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(dest.at(i, 0), keyed[i]) << i;
  // Alpha 0 or 255: non-zero alpha copies (an unknown alpha plane means the flags lie: plain copy).
  dest.fill(0x0841);
  const uint8_t alphaTest[8] = {255, 0, 0, 0, 0, 255, 255, 0};
  source.buffer().flags = kImageTransparent;
  gfx_drawImage(dest.graphics(), 0, 0, 0, source.buffer(), alphaTest);
  const uint16_t tested[8] = {0x1111, 0x0841, 0x0841, 0x0841, 0x0841, 0x4444, 0xF800, 0x0841};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(dest.at(i, 0), tested[i]) << i;
  dest.fill(0x0841);
  gfx_drawImage(dest.graphics(), 0, 0, 0, source.buffer(), nullptr);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(dest.at(i, 0), src[i]) << i;
  // Opaque images ignore any alpha plane.
  dest.fill(0x0841);
  source.buffer().flags = 0;
  gfx_drawImage(dest.graphics(), 0, 0, 0, source.buffer(), alphaTest);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(dest.at(i, 0), src[i]) << i;
}

// The blend mode over every alignment of the alpha plane and every transform: skips for weight 0,
// copies for 255 and blends in between; four bytes with the bits 0xFA all set at a 4-byte boundary
// of a forward walk are copied as they are.
TEST(Blits, AlphaBlendEqualsThePerPixelBlendAtEveryAlignment) {
  std::mt19937 rng(6);
  TestImage source(19, 5);
  randomise(source, rng);
  source.buffer().flags = kImageTransparent | kImageAlphaBlend;
  std::vector<uint8_t> alpha(19 * 5 + 8);
  std::uniform_int_distribution<int> a(0, 255);
  for (int round = 0; round < 10; ++round) {
    // Runs of zeros and of 255 so that the four-at-a-time tests are taken; no value in 0xFA..0xFE.
    for (uint8_t& v : alpha) {
      const int r = a(rng);
      v = static_cast<uint8_t>(r < 80 ? 0 : r < 160 ? 255 : std::min(r, 0xF9));
    }
    for (int32_t start = 0; start < 4; ++start) {
      const uint8_t* plane = alpha.data() + start;
      for (int32_t t = 0; t < 8; ++t) {
        TestImage dest(24, 24), expected(24, 24);
        randomise(dest, rng);
        for (int32_t y = 0; y < 24; ++y) {
          for (int32_t x = 0; x < 24; ++x) expected.set(x, y, dest.at(x, y));
        }
        gfx_drawRegion(dest.graphics(), source.buffer(), 1, 1, 0, 0, 0, 19, 5, t, true, false, plane, nullptr);
        for (int32_t j = 0; j < 5; ++j) {
          for (int32_t i = 0; i < 19; ++i) {
            const auto [di, dj] = transformed(t, i, j, 19, 5);
            const uint8_t av = plane[j * 19 + i];
            uint16_t& e = *(imageRow(expected.buffer(), 1 + dj) + 1 + di);
            if (av == 255) {
              e = source.at(i, j);
            } else if (av != 0) {
              e = referenceBlend(e, source.at(i, j), av >> 3);
            }
          }
        }
        ASSERT_EQ(dest.pixels(), expected.pixels()) << "round " << round << " start " << start << " transform " << t;
      }
    }
  }
  // The copy of nearly opaque words.
  TestImage one(8, 1, 0x1234), dest(8, 1, 0);
  one.buffer().flags = kImageTransparent | kImageAlphaBlend;
  alignas(4) const uint8_t nearlyOpaque[8] = {0xFA, 0xFB, 0xFE, 0xFF, 0xFA, 0x00, 0x00, 0x00};
  gfx_drawImage(dest.graphics(), 0, 0, 0, one.buffer(), nearlyOpaque);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dest.at(i, 0), 0x1234) << i;
  EXPECT_EQ(dest.at(4, 0), referenceBlend(0, 0x1234, 0xFA >> 3));
}

TEST(Blits, CopyingAlphaForImageConstructionFollowsTheTransform) {
  std::mt19937 rng(8);
  TestImage source(6, 4);
  randomise(source, rng);
  source.buffer().flags = kImageTransparent | kImageAlphaBlend;
  std::vector<uint8_t> alpha(24), copied(24, 0xEE);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 10);
  TestImage dest(4, 6);
  ASSERT_EQ(gfx_drawRegion(dest.graphics(), source.buffer(), 0, 0, kAnchorTop | kAnchorLeft, 0, 0, 6, 4, kTransRot90,
                           false, true, alpha.data(), copied.data()),
            kRasterOk);
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 6; ++i) {
      const auto [di, dj] = transformed(kTransRot90, i, j, 6, 4);
      EXPECT_EQ(dest.at(di, dj), source.at(i, j));
      EXPECT_EQ(copied[static_cast<size_t>(dj * 4 + di)], alpha[static_cast<size_t>(j * 6 + i)]);
    }
  }
}

TEST(DrawRgb, AlphaWeightsAndOpaquePixels) {
  TestImage dest(4, 1, 0);
  const int32_t argb[4] = {static_cast<int32_t>(0x80FFFFFF), static_cast<int32_t>(0x7FFFFFFF),
                           static_cast<int32_t>(0xFF123456), 0x00FFFFFF};
  ASSERT_EQ(gfx_drawRGB(dest.graphics(), argb, 4, 0, 4, 0, 0, 4, 1, true), kRasterOk);
  // 0x80 is weight 16/32 (half), 0x7F weight 15/32.
  EXPECT_EQ(dest.at(0, 0), (15 << 11) | (31 << 5) | 15);
  EXPECT_EQ(dest.at(1, 0), (14 << 11) | (29 << 5) | 14);
  EXPECT_EQ(dest.at(2, 0), Vorn_rgb888To565(0x123456));
  EXPECT_EQ(dest.at(3, 0), 0);
  // Without processAlpha the top byte is ignored.
  ASSERT_EQ(gfx_drawRGB(dest.graphics(), argb, 4, 3, 4, 0, 0, 1, 1, false), kRasterOk);
  EXPECT_EQ(dest.at(0, 0), 0xFFFF);
}

// Slices that a 32-bit sum would let through: each must be refused before anything is written.
TEST(DrawRgb, SlicesAreCheckedIn64Bits) {
  std::vector<int32_t> rgb(100, -1);
  TestImage dest(8, 8, 0);
  struct Case {
    int64_t offset, scan, width, height;
    int32_t result;
  };
  const Case cases[] = {
      {0, 10, 10, 10, kRasterOk},
      {-1, 10, 1, 1, kRasterIndexOutOfBounds},
      {100, 0, 1, 1, kRasterIndexOutOfBounds},
      {90, 10, 11, 1, kRasterIndexOutOfBounds},
      {0, 10, 10, 11, kRasterIndexOutOfBounds},
      {0, 0x40000000, 1, 5, kRasterIndexOutOfBounds},            // (h - 1) x scan wraps to 0 in 32 bits
      {50, -0x40000000, 1, 5, kRasterIndexOutOfBounds},
      {0, 0x20000000, 1, 9, kRasterIndexOutOfBounds},
      {99, -10, 1, 10, kRasterOk},                                // rows upwards
      {99, -12, 1, 10, kRasterIndexOutOfBounds},
      {0, 101, 1, 1, kRasterIndexOutOfBounds},                    // scanlength beyond the array
      {0, 10, -1, 1, kRasterIndexOutOfBounds},
  };
  for (const Case& c : cases) {
    dest.fill(0);
    EXPECT_EQ(gfx_drawRGB(dest.graphics(), rgb.data(), 100, c.offset, c.scan, 0, 0, c.width, c.height, false),
              c.result)
        << c.offset << " " << c.scan << " " << c.width << " " << c.height;
    if (c.result != kRasterOk) {
      EXPECT_TRUE(test::drawnPixels(dest).empty());
    }
  }
}

TEST(GetRgb, ReadsPixelsWithTheirTransparency) {
  TestImage image(4, 2, 0xFFFF);
  image.set(1, 0, 0xF800);
  std::vector<int32_t> out(8, 0);
  ASSERT_EQ(gfx_getRGB(out.data(), 8, 0, 4, 0, 0, 4, 2, image.buffer(), nullptr), kRasterOk);
  EXPECT_EQ(static_cast<uint32_t>(out[0]), 0xFFF8FCF8u);
  EXPECT_EQ(static_cast<uint32_t>(out[1]), 0xFFF80000u);
  image.buffer().flags = kImageTransparent | kImageKeyColour;
  image.buffer().key = 0xF800;
  ASSERT_EQ(gfx_getRGB(out.data(), 8, 0, 4, 0, 0, 4, 2, image.buffer(), nullptr), kRasterOk);
  EXPECT_EQ(static_cast<uint32_t>(out[1]), 0x00F80000u);
  EXPECT_EQ(static_cast<uint32_t>(out[2]), 0xFFF8FCF8u);
  const uint8_t alpha[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  image.buffer().flags = kImageTransparent | kImageAlphaBlend;
  // Bottom row first: a negative scanlength.
  ASSERT_EQ(gfx_getRGB(out.data(), 8, 4, -4, 0, 0, 4, 2, image.buffer(), alpha), kRasterOk);
  EXPECT_EQ(static_cast<uint32_t>(out[4]), 0x00F8FCF8u);
  EXPECT_EQ(static_cast<uint32_t>(out[5]), 0x01F80000u);
  EXPECT_EQ(static_cast<uint32_t>(out[0]), 0x04F8FCF8u);
}

TEST(GetRgb, ArgumentsAreCheckedIn64Bits) {
  TestImage image(4, 4);
  std::vector<int32_t> out(16);
  struct Case {
    int64_t offset, scan, x, y, w, h;
    int32_t result;
  };
  const Case cases[] = {
      {0, 4, 0, 0, 4, 4, kRasterOk},
      {0, 3, 0, 0, 4, 1, kRasterIllegalArgument},   // |scanlength| < width
      {0, -3, 0, 0, 4, 1, kRasterIllegalArgument},
      {0, 4, 1, 0, 4, 1, kRasterIllegalArgument},   // beyond the image
      {0, 4, -1, 0, 1, 1, kRasterIllegalArgument},
      {-1, 4, 0, 0, 1, 1, kRasterIndexOutOfBounds},
      {16, 4, 0, 0, 1, 1, kRasterIndexOutOfBounds},
      {0, 0x40000000, 0, 0, 1, 4, kRasterIndexOutOfBounds},  // wraps to 0 in 32 bits
      {15, -5, 0, 0, 1, 4, kRasterOk},
      {15, -6, 0, 0, 1, 4, kRasterIndexOutOfBounds},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx_getRGB(out.data(), 16, c.offset, c.scan, c.x, c.y, c.w, c.h, image.buffer(), nullptr), c.result)
        << c.offset << " " << c.scan << " " << c.x << " " << c.w;
  }
}

TEST(CopyArea, OverlappingCopiesInBothDirectionsAndAnchors) {
  std::mt19937 rng(12);
  for (const int64_t dy : {-3, 0, 3}) {
    for (const int64_t dx : {-2, 0, 2}) {
      TestImage image(12, 10), expected(12, 10);
      randomise(image, rng);
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 12; ++x) expected.set(x, y, image.at(x, y));
      }
      ASSERT_EQ(gfx_copyArea(image.graphics(), 3, 3, 6, 4, 3 + dx, 3 + dy, 0), kRasterOk);
      std::vector<uint16_t> block;
      for (int32_t y = 3; y < 7; ++y) {
        for (int32_t x = 3; x < 9; ++x) block.push_back(expected.at(x, y));
      }
      for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
          expected.set(static_cast<int32_t>(3 + dx + x), static_cast<int32_t>(3 + dy + y), block[static_cast<size_t>(y * 6 + x)]);
        }
      }
      EXPECT_EQ(image.pixels(), expected.pixels()) << dx << "," << dy;
    }
  }
  TestImage image(8, 8);
  image.set(0, 0, 0xFFFF);
  ASSERT_EQ(gfx_copyArea(image.graphics(), 0, 0, 2, 2, 7, 7, kAnchorRight | kAnchorBottom), kRasterOk);
  EXPECT_EQ(image.at(5, 5), 0xFFFF);
  EXPECT_EQ(gfx_copyArea(image.graphics(), 7, 0, 2, 1, 0, 0, 0), kRasterIllegalArgument);
  EXPECT_EQ(gfx_copyArea(image.graphics(), 0, -1, 1, 1, 0, 0, 0), kRasterIllegalArgument);
}

TEST(Colour, PixelsAtEveryDisplayDepth) {
  EXPECT_EQ(Vorn_rgb565To888(Vorn_rgb888To565(0x123456)), 0x103450u);  // getDisplayColor
  EXPECT_EQ(gfx_colorToPixelAtDepth(0xFF123456, 0, false, 16), Vorn_rgb888To565(0x123456));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0xFF123456, 0, false, 8), Vorn_rgb888To565(0x123456));
  // Grey from the colour: (G x 150 + R x 76 + B x 29) >> 8 of 0x808080 is 127.
  EXPECT_EQ(gfx_colorToPixelAtDepth(0x808080, 0, false, 1), 0);
  EXPECT_EQ(gfx_colorToPixelAtDepth(0x818181, 0, false, 1), Vorn_rgb888To565(0xAEC0AE));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0, 0x7F, true, 2), Vorn_rgb888To565(0x6F7B6F));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0, 0xC0, true, 2), Vorn_rgb888To565(0xAEC0AE));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0, 0x10, true, 4), Vorn_rgb888To565(0x3A403A));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0xFFFFFF, 0, false, 4), Vorn_rgb888To565(0xAEC0AE));
  EXPECT_EQ(gfx_colorToPixelAtDepth(0xFFFFFF, 0, false, 3), 0);
}

TEST(Anchors, ValidCombinations) {
  struct Case {
    int32_t anchor, forbidden, valid;
  };
  const Case cases[] = {{0, 64, 1},  {20, 64, 1}, {3, 64, 1},  {3, 2, 0},   {68, 64, 0}, {68, 2, 1},
                        {5, 64, 0},  {16, 64, 0}, {4, 64, 0},  {40, 64, 1}, {48, 64, 0}, {128, 0, 0},
                        {-1, 0, 0},  {12, 0, 0},  {17, 0, 1},  {9, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(jpl_lcdui_checkAnchor(c.anchor, c.forbidden), c.valid) << c.anchor;
}

TEST(Screen, DrawingWithoutATargetUsesTheScreenSlotAndGrowsTheDirtyRectangle) {
  lcdui_screen = LcduiScreen{};
  GraphicsRecord g{0, 0, 100, 100, 0xFFFF, kStrokeSolid, nullptr};
  gfx_fillRect(g, 10, 10, 5, 5);  // no screen buffer: nothing happens
  gfx_drawLine(g, 0, 0, 50, 50);
  EXPECT_EQ(lcdui_screen.dirtyMaxX, 0);
  TestImage screen(40, 30);
  lcdui_screen.drawSlot = &screen.buffer();
  gfx_fillRect(g, 10, 12, 5, 6);
  EXPECT_EQ(test::drawnPixels(screen).size(), 30u);
  EXPECT_EQ(lcdui_screen.dirtyMaxX, 14);
  EXPECT_EQ(lcdui_screen.dirtyMaxY, 17);
  gfx_drawLine(g, -5, 29, 100, 29);  // cut to the screen
  EXPECT_EQ(lcdui_screen.dirtyMinX, 0);
  EXPECT_EQ(lcdui_screen.dirtyMaxX, 39);
  EXPECT_EQ(lcdui_screen.dirtyMaxY, 29);
  Vorn_addDirtyRect(-3, 2, 5, 70);
  EXPECT_EQ(lcdui_screen.dirtyMinX, -3);
  EXPECT_EQ(lcdui_screen.dirtyMaxY, 70);
  lcdui_screen = LcduiScreen{};
}

}  // namespace
}  // namespace vorn
