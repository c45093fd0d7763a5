// Texture objects and upload: every conversion row against a hand-computed texel, box-filtered
// mipmaps on small images, level replacement, paletted images, names and units, and errors.
#include <cstring>
#include <functional>

#include "gles/sgl_texture.h"
#include "tests/gles/gles_fixture.h"

using TextureTest = GlesTest;

namespace {

// Uploads and parameter calls act on this object, so it is read through the active unit. Unit 1 is
// only reached after glActiveTexture(GL_TEXTURE1).
SglTexture* bound(SglContext* ctx) { return ctx->boundTexture[ctx->activeTexture]; }

// A level of type kSglTexel565 holds 16-bit texels and every other type is read as 32-bit words,
// with alpha in bits 16 to 23 above an RGB565 value. Paletted levels that keep their indices are
// read bytewise instead, as the palette test does.
uint32_t texel(const SglTextureLevel* l, uint32_t i) {
  return l->texelType == kSglTexel565 ? static_cast<const uint16_t*>(l->texels)[i]
                                      : static_cast<const uint32_t*>(l->texels)[i];
}

// One row of the conversion table: the format and type passed to glTexImage2D, the bytes of a
// single source texel, and the packed texel the row must store.
struct ConversionCase {
  uint32_t format, type;
  uint8_t source[4];  // one source texel in memory order
  uint32_t expected;
};

}  // namespace

TEST_F(TextureTest, EveryConversionRowGivesTheHandComputedTexel) {
  SglContext* ctx = makeCurrent565(4, 4);
  constexpr uint32_t kUb = GL_UNSIGNED_BYTE;
  // Hand-computed: P(r, g, b) = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; rotation moves red to
  // blue, green to red and blue to green (green's low bit repeats blue's top bit).
  const ConversionCase cases[] = {
      {GL_ALPHA, kUb, {0x9A}, 0x009A0000},
      {GL_LUMINANCE, kUb, {0x84}, 0x8430},  // 16 << 11 | 33 << 5 | 16
      {GL_LUMINANCE_ALPHA, kUb, {0xFF, 0x40}, 0x0040FFFF},
      {GL_RGB, kUb, {0xFF, 0x80, 0x08}, 0xFC01},  // 31 << 11 | 32 << 5 | 1
      {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {0x34, 0x12}, 0x1234},
      // X: ((t & 0x3FF) << 1) | t >> 31 | (t & 0xF800), t = 0x8000F8FF.
      {GL_RGB, kSglTexel18, {0xFF, 0xF8, 0x00, 0x80}, 0xF800 | 0x1FE | 1},
      {kSglFormatRgbRotated, kUb, {0xFF, 0x00, 0x00}, 0x001F},
      {kSglFormatRgbRotated, GL_UNSIGNED_SHORT_5_6_5, {0x1F, 0x00}, 0x07E0},  // blue -> green
      {kSglFormatRgbRotated, kSglTexel18, {0x00, 0x00, 0x00, 0x00}, 0x0000},
      {GL_RGBA, kUb, {255, 0, 0, 128}, 0x0080F800},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, {0x0F, 0xF0}, 0x00FFF800},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, {0x01, 0x00}, 0x00FF0000},
      {GL_RGBA, kSglTexel565A8, {0x34, 0x12, 0x56, 0x00}, 0x00561234},
      // XA on t = 0x80AB07FF: ((0x3FF) << 1) | 1 | (t & 0x00FFF800).
      {GL_RGBA, kSglTexel18A8, {0xFF, 0x07, 0xAB, 0x80}, 0x00AB07FF},
      {kSglFormatRgbaRotated, kUb, {255, 0, 0, 128}, 0x0080001F},
      {kSglFormatRgbaRotated, GL_UNSIGNED_SHORT_4_4_4_4, {0x0F, 0x0F}, 0x00FFF800},  // green -> red
      {kSglFormatRgbaRotated, GL_UNSIGNED_SHORT_5_5_5_1, {0xC0, 0x07}, 0x0000F800},  // green -> red
      {kSglFormatRgbaRotated, kSglTexel565A8, {0x00, 0xF8, 0x11, 0x00}, 0x0011001F},
      {kSglFormatRgbaRotated, kSglTexel18A8, {0x00, 0xF8, 0x22, 0x00}, 0x0022001F},
  };
  // Each case uploads a 1 × 1 level 0 with the internal format equal to the format, since
  // differing formats are refused.
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << c.type);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), 1, 1, 0, c.format, c.type,
                 c.source);
    ASSERT_EQ(glGetError(), GL_NO_ERROR);
    const SglTextureLevel* l = bound(ctx)->levels[0];
    ASSERT_NE(l, nullptr);
    // Converting rows write into storage of their own, never the caller's bytes.
    EXPECT_NE(l->texels, static_cast<const void*>(c.source));
    EXPECT_EQ(texel(l, 0), c.expected);
    EXPECT_EQ(l->log2Width, 0u);
  }
  // The four in-place rows keep the caller's memory and its type.
  uint32_t words[4] = {0x11112222, 0x33334444, 0x55556666, 0x77778888};
  const struct {
    uint32_t format, type;
  } inPlace[] = {{kSglFormatRgbInPlace, kSglTexel565},
                 {kSglFormatRgbInPlace, kSglTexel18},
                 {kSglFormatRgbaInPlace, kSglTexel565A8},
                 {kSglFormatRgbaInPlace, kSglTexel18A8}};
  // Generation stays on through the loop, yet each in-place upload must leave level 1 empty.
  glTexParameterx(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);  // never applies to the caller's memory
  for (const auto& c : inPlace) {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), 2, 2, 0, c.format, c.type, words);
    ASSERT_EQ(glGetError(), GL_NO_ERROR);
    const SglTexture* t = bound(ctx);
    EXPECT_EQ(t->levels[0]->texels, static_cast<void*>(words));
    EXPECT_EQ(t->levels[0]->texelType, c.type);
    EXPECT_EQ(t->levels[1], nullptr);
  }
  // The 19 converting cases above plus the 4 in-place rows give all 23 rows, so every row is
  // exercised.
  EXPECT_EQ(kSglTexelConversionRows, 23);
  // The table ends with a terminator row at index kSglTexelConversionRows whose format is 0.
  EXPECT_EQ(sglTexelConversions[kSglTexelConversionRows].format, 0u);
}

TEST_F(TextureTest, ConversionRunsRowByRowOverTheWholeImage) {
  SglContext* ctx = makeCurrent565(4, 4);
  // 4 × 2 RGB8 image: texel (x, y) has red 8x, green 64y, blue 0.
  uint8_t rgb[2][4][3];
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      rgb[y][x][0] = static_cast<uint8_t>(8 * x);
      rgb[y][x][1] = static_cast<uint8_t>(64 * y);
      rgb[y][x][2] = 0;
    }
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  const SglTextureLevel* l = bound(ctx)->levels[0];
  ASSERT_NE(l, nullptr);
  // The level records sizes as powers of two: width 4 gives 2 and height 2 gives 1.
  EXPECT_EQ(l->log2Width, 2u);
  EXPECT_EQ(l->log2Height, 1u);
  for (uint32_t y = 0; y < 2; ++y) {
    // Texels are stored row after row, width 4 apart. For example, x 3, y 1: red 24 >> 3 = 3 and
    // green 64 >> 2 = 16, giving 3 << 11 | 16 << 5 = 0x1A00.
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texel(l, y * 4 + x), (x << 11) | (16 * y) << 5);
  }
}

TEST_F(TextureTest, MipmapsAreBoxFilteredDownToOneTexelOrLevelFive) {
  SglContext* ctx = makeCurrent565(4, 4);
  glTexParameterx(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  // 2 × 2 RGB565: red 31, 0, 0, 0 -> widened 255 + 0 + 0 + 0 = 255 >> 2 = 63 -> red5 7;
  // green 63, 63, 0, 1 -> 255 + 255 + 0 + 4 = 514 >> 2 = 128 -> green6 32;
  // blue 1 each -> 8 each -> 8 -> blue5 1.
  const uint16_t quad[4] = {0xF800 | 0x07E0 | 1, 0x07E0 | 1, 1, 1 << 5 | 1};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, quad);
  const SglTexture* t = bound(ctx);
  ASSERT_NE(t->levels[1], nullptr);
  EXPECT_EQ(t->levels[1]->width, 1u);
  // Expected level 1 texel: red 7, green 32 and blue 1, from the averages worked out above.
  EXPECT_EQ(texel(t->levels[1], 0), 7u << 11 | 32u << 5 | 1u);
  // The 1 × 1 level ends the chain, so nothing is generated past level 1.
  EXPECT_EQ(t->levels[2], nullptr);

  // 2 × 1 RGBA: the filter reads (a, b, a, b); alpha is the plain average.
  const uint8_t pair[2][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}};
  // This upload replaces the 2 × 2 image. Level 1 is rebuilt from the new level 0.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pair);
  ASSERT_NE(t->levels[1], nullptr);
  // red 31 -> 255, twice, + 0 twice: 510 >> 2 = 127 -> 15; green 63 -> 255: 127 -> 31.
  EXPECT_EQ(texel(t->levels[1], 0), 127u << 16 | 15u << 11 | 31u << 5 | 15u);

  // Sizes: 64 × 16 gives 32 × 8 ... 2 × 1 at level 5; 256 × 256 stops at 8 × 8.
  std::vector<uint16_t> big(256 * 256, 0x1234);
  // A flat image is used so every level's first texel can be checked against the source value.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 16, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, big.data());
  const uint32_t sizes[6][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(t->levels[i], nullptr) << i;
    EXPECT_EQ(t->levels[i]->width, sizes[i][0]);
    EXPECT_EQ(t->levels[i]->height, sizes[i][1]);
    EXPECT_EQ(texel(t->levels[i], 0), 0x1234u);  // a flat image stays flat
  }
  // Levels stop at index 5 whatever the size: 256 >> 5 = 8, so the chain ends at 8 × 8 rather than
  // 1 × 1.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, big.data());
  ASSERT_NE(t->levels[5], nullptr);
  EXPECT_EQ(t->levels[5]->width, 8u);
  // A 4 × 1 image stops after its 1 × 1 level.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 1, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, big.data());
  EXPECT_NE(t->levels[2], nullptr);
  EXPECT_EQ(t->levels[3], nullptr);
}

TEST_F(TextureTest, UploadingALevelDiscardsItAndEverySmallerLevel) {
  SglContext* ctx = makeCurrent565(4, 4);
  std::vector<uint16_t> img(32 * 32, 0);
  glTexParameterx(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, img.data());
  const SglTexture* t = bound(ctx);
  for (int i = 0; i < 6; ++i) ASSERT_NE(t->levels[i], nullptr);
  // Generation is turned off so the level 2 upload below builds no levels of its own.
  glTexParameterx(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
  SglTextureLevel* level1 = t->levels[1];
  // Replacing level 2 frees levels 2 to 5 and stores a new level 2. Level 1 stays the same object,
  // as the pointer check shows.
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, img.data());
  EXPECT_EQ(t->levels[1], level1);
  EXPECT_NE(t->levels[2], nullptr);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(t->levels[i], nullptr);
  // Without generation, a new level 0 drops every level below it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, img.data());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(t->levels[i], nullptr);
  // Level 6 with valid arguments does nothing and records nothing.
  glTexImage2D(GL_TEXTURE_2D, 6, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, img.data());
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_NE(t->levels[0], nullptr);
}

TEST_F(TextureTest, InvalidUploadsRecordTheirErrorAndKeepTheLevels) {
  SglContext* ctx = makeCurrent565(4, 4);
  const uint8_t px[64] = {};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
  SglTextureLevel* kept = bound(ctx)->levels[0];
  struct Case {
    const char* name;
    std::function<void()> call;
    GLenum error;
  };
  // Each call must record exactly its error and change no other context state. The level 0 made
  // above must survive every one.
  const Case cases[] = {
      {"target", [&] { glTexImage2D(0x0DE0, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_ENUM},
      {"level -1", [&] { glTexImage2D(GL_TEXTURE_2D, -1, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"width 3", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"width -2", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, -2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"height 2048",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2048, 0, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"border", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"format", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, 0x1905, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_VALUE},
      {"null pixels",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr); },
       GL_INVALID_VALUE},
      {"formats differ",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px); },
       GL_INVALID_OPERATION},
      {"no row", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 2, 2, 0, GL_ALPHA, GL_FLOAT, px); },
       GL_INVALID_OPERATION},
      {"parameter target", [] { glTexParameterx(0x0DE0, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
       GL_INVALID_ENUM},
      {"parameter name", [] { glTexParameterx(GL_TEXTURE_2D, 0x2804, 0); }, GL_INVALID_ENUM},
      {"wrap value", [] { glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_NEAREST); },
       GL_INVALID_ENUM},
      {"gen count", [] { glGenTextures(-1, nullptr); }, GL_INVALID_VALUE},
      {"active unit 2", [] { glActiveTexture(GL_TEXTURE1 + 1); }, GL_INVALID_ENUM},
      {"client unit 2", [] { glClientActiveTexture(GL_TEXTURE1 + 1); }, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole context is compared bytewise before and after, apart from the error field.
    const std::vector<unsigned char> before = snapshot(ctx);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_TRUE(sameExceptError(before, ctx));
    EXPECT_EQ(bound(ctx)->levels[0], kept);
    // GL_REPEAT is the default wrap and must not be replaced by the rejected wrap value.
    EXPECT_EQ(bound(ctx)->wrapS, static_cast<uint32_t>(GL_REPEAT));
  }
  // Width 0 with null pixels records nothing.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(bound(ctx)->levels[0], kept);
}

TEST_F(TextureTest, FailedTexelAllocationLeavesNoLevelToSample) {
  SglContext* ctx = makeCurrent565(4, 4);
  const uint8_t px[16] = {};
  // failAt picks an allocator call by count. Plus 2 lets the level record be allocated and fails
  // its texels, and the half-built level must not stay bound.
  alloc_.failAt = alloc_.calls + 2;  // the level record succeeds, its texels fail
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(glGetError(), GL_OUT_OF_MEMORY);
  EXPECT_EQ(bound(ctx)->levels[0], nullptr);
  // Setting failAt to 0 here keeps the glTexParameterx call below clear of the failure count.
  alloc_.failAt = 0;
  glTexParameterx(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  // Level 0 takes two calls, its record and its texels. The third call is level 1's record.
  alloc_.failAt = alloc_.calls + 3;  // level 0 succeeds, level 1's record fails
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(glGetError(), GL_OUT_OF_MEMORY);
  // A failed mipmap keeps the finished level 0 but still reports GL_OUT_OF_MEMORY.
  EXPECT_NE(bound(ctx)->levels[0], nullptr);
  EXPECT_EQ(bound(ctx)->levels[1], nullptr);
}

TEST_F(TextureTest, PalettedImagesExpandOrStayPaletted) {
  SglContext* ctx = makeCurrent565(4, 4);
  const SglTexture* t = bound(ctx);
  // PALETTE4_RGB8 2 × 2: 16 entries × 3 bytes, then one byte per row.
  uint8_t data4[51] = {};
  data4[3 * 1 + 0] = 255;  // entry 1: red
  data4[3 * 2 + 2] = 255;  // entry 2: blue
  data4[48] = 0x12;        // row 0: entries 1, 2
  data4[49] = 0x21;        // row 1: entries 2, 1
  // An imageSize that does not match the layout gives GL_INVALID_ENUM and creates no level.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 2, 2, 0, 51, data4);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(t->levels[0], nullptr);
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 2, 2, 0, 50, data4);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  ASSERT_NE(t->levels[0], nullptr);
  // In each byte the high nibble is the left texel. Row 0's 0x12 gives entry 1 (red) then entry 2
  // (blue), and row 1's 0x21 gives the reverse.
  const uint32_t expected[4] = {0xF800, 0x001F, 0x001F, 0xF800};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(texel(t->levels[0], i), expected[i]) << i;

  // One texel wide: the high nibble of each row's byte.
  uint8_t narrow[16 * 2 + 2] = {};
  // Entry 3 starts at byte 6. Its low byte 0x1F with a zero high byte reads as 0x001F.
  narrow[2 * 3] = 0x1F;  // R5G6B5 entry 3 = 0x001F
  // With width 1 only the high nibble counts: 0x30 selects entry 3, and 0x03 selects entry 0,
  // which is all zero.
  narrow[32] = 0x30;
  narrow[33] = 0x03;  // high nibble 0 -> entry 0
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_R5_G6_B5_OES, 1, 2, 0, 34, narrow);
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(texel(t->levels[0], 0), 0x001Fu);
  EXPECT_EQ(texel(t->levels[0], 1), 0x0000u);

  // PALETTE8_RGBA8 stays paletted: the palette is converted, the indices copied.
  std::vector<uint8_t> data8(1024 + 4, 0);
  data8[4 * 7 + 0] = 255;
  data8[4 * 7 + 3] = 128;
  // Index byte 2 is the first texel of row 1. It selects entry 7.
  data8[1024 + 2] = 7;
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE8_RGBA8_OES, 2, 2, 0, 1028, data8.data());
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  const SglTextureLevel* l = t->levels[0];
  EXPECT_EQ(l->texelType, static_cast<uint32_t>(GL_PALETTE8_RGBA8_OES));
  EXPECT_NE(l->texels, static_cast<void*>(data8.data() + 1024));
  EXPECT_EQ(static_cast<const uint8_t*>(l->texels)[2], 7);
  // Entry 7 (red 255, alpha 128) is converted like the GL_RGBA byte row, giving 0x0080F800.
  EXPECT_EQ(static_cast<const uint32_t*>(l->palette)[7], 0x0080F800u);

  // The in-place formats point into the caller's data.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, kSglPalette8Rgba8InPlace, 2, 2, 0, 1028, data8.data());
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(t->levels[0]->palette, static_cast<void*>(data8.data()));
  EXPECT_EQ(t->levels[0]->texels, static_cast<void*>(data8.data() + 1024));
  // 256 RGB565 entries of 2 bytes make 512, then 4 index bytes. The level type recorded is the
  // in-place constant itself.
  std::vector<uint8_t> data565(512 + 4, 0);
  glCompressedTexImage2D(GL_TEXTURE_2D, 1, kSglPalette8Rgb565InPlace, 2, 2, 0, 516, data565.data());
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(t->levels[1]->texelType, kSglPalette8Rgb565InPlace);

  // Null data specifies the level as glTexImage2D would: an error unless the size is 0.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE8_RGB8_OES, 2, 2, 0, 768 + 4, nullptr);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  // Width 0 with null data is accepted and records no error.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE8_RGB8_OES, 0, 2, 0, 768, nullptr);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, 12, data8.data());
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  // Width 3 is not a power of two, so the call fails even with a matching imageSize of 768 + 6.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE8_RGB8_OES, 3, 2, 0, 774, data8.data());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
}

TEST_F(TextureTest, NamesObjectsAndUnits) {
  SglContext* ctx = makeCurrent565(4, 4);
  GLuint names[256] = {};
  // Names are handed out from 1 upward. Name 0 is the default object and is never returned.
  glGenTextures(255, names);
  for (GLuint i = 0; i < 255; ++i) ASSERT_EQ(names[i], i + 1);
  GLuint extra = 0;
  glGenTextures(1, &extra);
  // Once all 255 names are taken, the next glGenTextures writes 0xFFFFFFFF.
  EXPECT_EQ(extra, 0xFFFFFFFFu);
  const GLuint five = 5;
  glDeleteTextures(1, &five);
  // Deleting name 5 frees its slot, and the next glGenTextures reuses it.
  glGenTextures(1, &extra);
  EXPECT_EQ(extra, 5u);

  // Name 300 binds the default object, no error.
  glBindTexture(GL_TEXTURE_2D, 7);
  EXPECT_EQ(ctx->boundTexture[0], ctx->textures[7]);
  // A name past the table, 300 here, falls back to the default object and name 0 without recording
  // an error.
  glBindTexture(GL_TEXTURE_2D, 300);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(ctx->boundTexture[0], ctx->textures[0]);
  EXPECT_EQ(ctx->boundTextureName[0], 0u);

  // Wrap codes follow the bound object at bind and at a wrap change on the active unit.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 9);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // wrapMode is indexed by unit, then S and T. GL_REPEAT shows as code 1 and GL_CLAMP_TO_EDGE as
  // code 2. Unit 0's codes are left alone.
  EXPECT_EQ(ctx->wrapMode[1][0], 1u);
  EXPECT_EQ(ctx->wrapMode[1][1], 2u);
  EXPECT_EQ(ctx->wrapMode[0][1], 1u);
  glActiveTexture(GL_TEXTURE0);
  // Binding copies the object's wrap codes into the unit's entries.
  glBindTexture(GL_TEXTURE_2D, 9);
  EXPECT_EQ(ctx->wrapMode[0][1], 2u);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(ctx->wrapMode[0][1], 1u);

  // Deleting the object bound to unit 1 while unit 0 is active rebinds unit 1 to the default.
  const GLuint nine = 9;
  // Unit 1 still holds 9 while unit 0 is active. Deleting 9 must rebind unit 1 to the default
  // object.
  glDeleteTextures(1, &nine);
  EXPECT_EQ(ctx->boundTexture[1], ctx->textures[0]);
  EXPECT_EQ(ctx->boundTextureName[1], 0u);
  EXPECT_EQ(ctx->textures[9], nullptr);
  EXPECT_EQ(ctx->wrapMode[1][1], 2u);  // deletion leaves the wrap codes
  // Name 0, an out-of-range name and an already deleted name are each skipped. The default object
  // survives.
  const GLuint ignored[] = {0, 256, 9};
  glDeleteTextures(3, ignored);
  EXPECT_NE(ctx->textures[0], nullptr);
  // Binding an unused name creates its object.
  glBindTexture(GL_TEXTURE_2D, 9);
  EXPECT_NE(ctx->textures[9], nullptr);
  EXPECT_EQ(ctx->boundTextureName[0], 9u);

  // The texture matrix mode follows the active unit.
  glMatrixMode(GL_TEXTURE);
  // With GL_TEXTURE mode selected, switching units moves the mode to that unit's matrix. Under
  // GL_MODELVIEW, switching units leaves the mode unchanged.
  glActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(ctx->matrixMode, kSglModeTexture1);
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(ctx->matrixMode, kSglModeModelview);
  // The client active unit is separate from the active unit, so the texcoord array enabled next is
  // unit 1's.
  glClientActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(ctx->clientActiveTexture, 1u);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  EXPECT_EQ(ctx->arrays[kSglArrayTexCoord1].enabled, 1);
}
