// The font cache, the glyph rasteriser and text drawing: glyphs against what GDI draws of the same
// text, placement by ink extent, clipping, the cache's limits (240 glyphs, the pool, 72 fonts), the
// largest fonts, and how fonts are asked of GDI.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lcdui/font_cache.h"
#include "lcdui/raster.h"
#include "port/vorn_properties.h"
#include "tests/lcdui/lcdui_fixture.h"

namespace vorn {
namespace {

using test::TestImage;

constexpr uint16_t kInk = 0xFFFF;

class FontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Vorn_fontCacheInit(), 0); }
  void TearDown() override { Vorn_fontCacheTerm(); }
};

struct Font {
  int32_t face;
  int32_t style;
  int32_t size;
};

void draw(TestImage& image, const Font& f, const std::u16string& text, int64_t x, int64_t y, int32_t anchor,
          const GraphicsRecord* clip = nullptr) {
  const GraphicsRecord g = clip != nullptr ? *clip : image.graphics(kInk);
  gfx_drawChars(g, f.face, f.style, f.size, x, y, anchor, text.data(), static_cast<int32_t>(text.size()));
}

const FontSlot& select(const Font& f) {
  FontCache_selectFont(f.face, f.style, f.size);
  return *lcdui_fontCache.current;
}

// The bounding box of the pixels that differ from the background (x2, y2 exclusive).
struct Box {
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  bool empty() const { return x1 > x2; }
};
Box inkBox(const TestImage& image) {
  Box b;
  for (const auto& [x, y] : test::drawnPixels(image)) {
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x + 1);
    b.y2 = std::max(b.y2, y + 1);
  }
  return b;
}

// What GDI itself draws of the text in the font, white on black with the text cell's top-left
// corner at (x, y), as one row of pixels after the other.
std::vector<uint16_t> gdiText(int32_t width, int32_t height, const Font& f, const std::u16string& text, int32_t x,
                              int32_t y) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, dib);
  HFONT font = jpl_font_createFont(nullptr, jpl_font_makeKey(f.face, f.style, f.size), f.face, f.style, f.size);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<const WCHAR*>(text.data()), static_cast<UINT>(text.size()),
              nullptr);
  const size_t stride = (static_cast<size_t>(width) * 2 + 3) & ~size_t{3};
  std::vector<uint16_t> out;
  for (int32_t row = 0; row < height; ++row) {
    const auto* p = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(bits) + stride * row);
    out.insert(out.end(), p, p + width);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(dib);
  DeleteDC(dc);
  return out;
}

// ---- Glyphs as GDI draws them ------------------------------------------------------------------------

// Each glyph is rendered alone and copied through the pool; put side by side at their advances they
// must give exactly what GDI draws of the whole string, in every style, and at the largest height,
// where rows and glyph widths pass 255.
TEST_F(FontCacheTest, GlyphsDrawAsGdiDrawsTheText) {
  struct Case {
    Font font;
    std::u16string text;
    int32_t width, height;
  } const cases[] = {
      {{kFaceSystem, 0, kSizeMedium}, u"Hello, World! 0123456789", 220, 20},
      {{kFaceProportional, kStyleBold, kSizeLarge}, u"Hamburgefonstiv", 200, 20},
      {{kFaceSystem, kStyleUnderlined, kSizeSmall}, u"Underlined text", 150, 20},
      {{kFaceMonospace, kStyleBold | kStyleUnderlined, kSizeMedium}, u"Mono 1lI0O", 150, 20},
      {{kFaceSystem, kStyleItalic, -24}, u"HMNW", 120, 32},
      {{kFaceSystem, 0, -40}, u"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc", 220, 50},
      {{kFaceSystem, 0, -600}, u"H", 400, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TestImage image(c.width, c.height);
    draw(image, c.font, c.text, 3, 0, kAnchorLeft | kAnchorTop);
    EXPECT_EQ(image.pixels(), gdiText(c.width, c.height, c.font, c.text, 3, 0));
    EXPECT_FALSE(inkBox(image).empty());
  }
}

// A 600-pixel font is made 500 pixels high; its glyphs are over 300 pixels wide and near 600 rows,
// which the glyph records hold in full.
TEST_F(FontCacheTest, TheLargestFontDrawsGlyphsOfMoreThan300Pixels) {
  const Font huge{kFaceSystem, 0, -600};
  const FontSlot& slot = select(huge);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(slot.font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -500);
  const GlyphRecord& g = *FontCache_glyph(u'W');
  EXPECT_GT(g.width, 300);
  EXPECT_GT(g.rows, 500);
  EXPECT_EQ(g.rows, slot.ascent + slot.descent);
  TestImage image(g.width + 8, g.rows);
  draw(image, huge, u"W", 0, 0, kAnchorRight | kAnchorTop);  // ends at x = 0: nothing inside
  EXPECT_TRUE(inkBox(image).empty());
  draw(image, huge, u"W", g.width + 4, 0, kAnchorRight | kAnchorTop);
  const Box box = inkBox(image);
  EXPECT_EQ(box.x2, g.width + 4);
  EXPECT_GT(box.x2 - box.x1, 300);
  EXPECT_GT(box.y2 - box.y1, 300);
}

// ---- Placement ---------------------------------------------------------------------------------------

// Right-anchored text ends its ink exactly at x, also when the last character's ink passes its
// advance (italics) or stops short of it; centred text centres its ink; the vertical anchors put
// the top, the baseline or the bottom of the font's cell at y.
TEST_F(FontCacheTest, TextIsPlacedByItsInkExtent) {
  const Font fonts[] = {{kFaceSystem, 0, -20},
                        {kFaceSystem, kStyleItalic, -20},
                        {kFaceProportional, kStyleBold | kStyleItalic, -31},
                        {kFaceMonospace, kStyleItalic, -17}};
  const std::u16string texts[] = {u"Hello", u"self", u"Wolf", u"Jazz!"};
  bool overhangSeen = false;
  for (const Font& f : fonts) {
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(std::to_string(f.style) + " " + std::string(text.begin(), text.end()));
      const FontSlot& slot = select(f);
      const GlyphRecord& last = *FontCache_glyph(text.back());
      overhangSeen |= last.width > last.advance;
      const int32_t height = slot.ascent + slot.descent;
      int32_t advance = 0;
      const int32_t extent =
          FontCache_charsWidth(f.face, f.style, f.size, text.data(), static_cast<int32_t>(text.size()), &advance);
      TestImage right(200, 100);
      draw(right, f, text, 150, 70, kAnchorRight | kAnchorBaseline);
      Box box = inkBox(right);
      EXPECT_EQ(box.x2, 150);
      EXPECT_GE(box.x1, 150 - extent);
      EXPECT_GE(box.y1, 70 - slot.ascent);
      EXPECT_LE(box.y2, 70 - slot.ascent + height);
      // The same text left-anchored at the ink's left edge lands on the same pixels.
      TestImage left(200, 100);
      draw(left, f, text, 150 - extent, 70 - slot.ascent, kAnchorLeft | kAnchorTop);
      EXPECT_EQ(left.pixels(), right.pixels());
      TestImage centre(200, 100);
      draw(centre, f, text, 100, 90, kAnchorHCenter | kAnchorBottom);
      box = inkBox(centre);
      EXPECT_EQ(box.x2, 100 - (extent >> 1) + extent);
      EXPECT_GE(box.x1, 100 - (extent >> 1));
      EXPECT_LE(box.y2, 90);
      EXPECT_GE(box.y1, 90 - height);
    }
  }
  EXPECT_TRUE(overhangSeen) << "no italic glyph reaches past its advance: the italic cases prove nothing";
}

// A glyph without ink (a space) is as wide as its advance, so a trailing space widens the text's
// box to the sum of the advances: right-anchored, the text starts that far left of x and its ink
// ends at least a space's advance short of x.
TEST_F(FontCacheTest, AGlyphWithoutInkIsAsWideAsItsAdvance) {
  const Font f{kFaceSystem, 0, -20};
  select(f);
  const GlyphRecord space = *FontCache_glyph(u' ');
  EXPECT_GT(space.advance, 0);
  EXPECT_EQ(space.width, space.advance);
  int32_t advance = 0;
  const int32_t extent = FontCache_charsWidth(f.face, f.style, f.size, u"ab ", 3, &advance);
  EXPECT_EQ(extent, advance);
  TestImage spaced(120, 40), left(120, 40);
  draw(spaced, f, u"ab ", 100, 5, kAnchorRight | kAnchorTop);
  draw(left, f, u"ab", 100 - extent, 5, kAnchorLeft | kAnchorTop);
  EXPECT_LE(inkBox(spaced).x2, 100 - space.advance);
  EXPECT_EQ(spaced.pixels(), left.pixels());
}

// ---- Clipping ----------------------------------------------------------------------------------------

// Text cut by the clip or by the target's edges writes exactly the pixels of the unclipped text
// that lie inside, and nothing else.
TEST_F(FontCacheTest, TextHalfOutsideTheClipDrawsOnlyInsideIt) {
  const Font f{kFaceSystem, kStyleBold | kStyleItalic | kStyleUnderlined, -22};
  const std::u16string text = u"Clipped text";
  TestImage whole(180, 40);
  draw(whole, f, text, 10, 8, kAnchorLeft | kAnchorTop);
  const Box ink = inkBox(whole);
  const int32_t midX = (ink.x1 + ink.x2) / 2, midY = (ink.y1 + ink.y2) / 2;
  const GraphicsRecord clips[] = {
      {0, 0, midX, 40, kInk, kStrokeSolid, nullptr},        {midX, 0, 180, 40, kInk, kStrokeSolid, nullptr},
      {0, 0, 180, midY, kInk, kStrokeSolid, nullptr},       {0, midY, 180, 40, kInk, kStrokeSolid, nullptr},
      {midX - 3, midY - 2, midX + 4, midY + 3, kInk, kStrokeSolid, nullptr},
      {ink.x1 + 1, ink.y1 + 1, ink.x2 - 1, ink.y2 - 1, kInk, kStrokeSolid, nullptr},
      {-1000, -1000, 1000, 1000, kInk, kStrokeSolid, nullptr},  // cut to the target
  };
  for (GraphicsRecord clip : clips) {
    SCOPED_TRACE(std::to_string(clip.clipX1) + "," + std::to_string(clip.clipY1));
    TestImage part(180, 40);
    clip.target = &part.buffer();
    draw(part, f, text, 10, 8, kAnchorLeft | kAnchorTop, &clip);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 180; ++x) {
        const bool inside = x >= clip.clipX1 && x < clip.clipX2 && y >= clip.clipY1 && y < clip.clipY2;
        ASSERT_EQ(part.at(x, y), inside ? whole.at(x, y) : 0) << x << "," << y;
      }
    }
  }
  // Half outside the target on each side: the guard rows and padding of the image stay intact.
  TestImage small(40, 10);
  for (const auto& [x, y] : {std::pair{-30, 0}, std::pair{20, 0}, std::pair{0, -12}, std::pair{0, 5}}) {
    draw(small, f, text, x, y, kAnchorLeft | kAnchorTop);
  }
  EXPECT_FALSE(inkBox(small).empty());
}

// Coordinates far outside the int range after translation cost nothing and draw nothing.
TEST_F(FontCacheTest, FarAwayTextDrawsNothing) {
  TestImage image(50, 20);
  const Font f{kFaceSystem, 0, kSizeMedium};
  draw(image, f, u"far", int64_t{1} << 40, 5, kAnchorLeft | kAnchorTop);
  draw(image, f, u"far", -(int64_t{1} << 40), 5, kAnchorRight | kAnchorTop);
  draw(image, f, u"far", 5, -(int64_t{1} << 40), kAnchorLeft | kAnchorBaseline);
  EXPECT_TRUE(inkBox(image).empty());
}

// Text on the screen joins the dirty rectangle with its box cut to the clip.
TEST_F(FontCacheTest, ScreenTextJoinsTheDirtyRectangle) {
  TestImage screen(100, 50);
  const LcduiScreen saved = lcdui_screen;
  lcdui_screen = LcduiScreen{&screen.buffer(), &screen.buffer(), 99, 49, 0, 0};
  const GraphicsRecord g{0, 0, 100, 50, kInk, kStrokeSolid, nullptr};
  const Font f{kFaceSystem, 0, -16};
  gfx_drawChars(g, f.face, f.style, f.size, 90, 10, kAnchorLeft | kAnchorTop, u"Wide", 4);
  const LcduiScreen s = lcdui_screen;
  lcdui_screen = saved;
  const FontSlot& slot = *lcdui_fontCache.current;
  EXPECT_EQ(s.dirtyMinX, 90);
  EXPECT_EQ(s.dirtyMinY, 10);
  EXPECT_EQ(s.dirtyMaxX, 99);
  EXPECT_EQ(s.dirtyMaxY, 10 + slot.ascent + slot.descent - 1);
  const Box ink = inkBox(screen);
  EXPECT_GE(ink.x1, 90);
  EXPECT_LE(ink.y2, s.dirtyMaxY + 1);
}

// ---- The cache's limits ------------------------------------------------------------------------------

// 240 distinct glyphs fill the records; the 241st empties the whole cache and starts it again.
// Glyphs then render anew, and neither widths nor pixels change.
TEST_F(FontCacheTest, The241stGlyphResetsTheCacheWithoutChangingText) {
  const Font f{kFaceSystem, kStyleItalic, kSizeMedium};
  const std::u16string sample = u"Reset: widths & pixels";
  const auto measure = [&] {
    int32_t advance = 0;
    const int32_t extent =
        FontCache_charsWidth(f.face, f.style, f.size, sample.data(), static_cast<int32_t>(sample.size()), &advance);
    return std::pair{extent, advance};
  };
  TestImage before(200, 20);
  draw(before, f, sample, 2, 2, kAnchorLeft | kAnchorTop);
  const auto widthsBefore = measure();
  select(f);
  std::vector<char16_t> distinct;
  for (char16_t c = 0x21; distinct.size() < kGlyphRecordCount; ++c) {
    if (sample.find(c) == std::u16string::npos) distinct.push_back(c);
  }
  // The sample's glyphs and these fill all 240 records.
  std::u16string sampleGlyphs = sample;
  std::sort(sampleGlyphs.begin(), sampleGlyphs.end());
  sampleGlyphs.erase(std::unique(sampleGlyphs.begin(), sampleGlyphs.end()), sampleGlyphs.end());
  const size_t fill = kGlyphRecordCount - sampleGlyphs.size();
  for (size_t i = 0; i < fill; ++i) FontCache_glyph(distinct[i]);
  EXPECT_EQ(lcdui_fontCache.freeHead, kNoGlyph);
  const uint32_t renders = lcdui_glyphRasteriser.renders;
  const uint32_t fillBefore = lcdui_fontCache.poolFill;
  FontCache_glyph(sample[0]);  // cached: no render
  EXPECT_EQ(lcdui_glyphRasteriser.renders, renders);
  const GlyphRecord& next = *FontCache_glyph(distinct[fill]);  // the 241st
  EXPECT_EQ(lcdui_glyphRasteriser.renders, renders + 1);
  EXPECT_EQ(next.poolOffset, 0u);
  EXPECT_EQ(lcdui_fontCache.poolFill, ((next.width + 7u) >> 3) * next.rows);
  EXPECT_LT(lcdui_fontCache.poolFill, fillBefore);
  EXPECT_EQ(lcdui_fontCache.freeHead, kGlyphRecordCount - 2);
  EXPECT_EQ(measure(), widthsBefore);
  EXPECT_GT(lcdui_glyphRasteriser.renders, renders + 1);  // the sample rendered again
  TestImage after(200, 20);
  draw(after, f, sample, 2, 2, kAnchorLeft | kAnchorTop);
  EXPECT_EQ(after.pixels(), before.pixels());
}

// Filling the pool resets the cache the same way; a glyph that the whole pool cannot hold keeps
// only its advance, draws nothing and leaves the other glyphs cached.
TEST_F(FontCacheTest, ThePoolLimitResetsAndAGlyphBiggerThanThePoolIsAnAdvance) {
  const Font f{kFaceSystem, 0, -40};
  select(f);
  const GlyphRecord& dot = *FontCache_glyph(u'.');
  const uint32_t dotBytes = ((dot.width + 7u) >> 3) * dot.rows;
  const GlyphRecord m = *FontCache_glyph(u'M');
  const uint32_t mBytes = ((m.width + 7u) >> 3) * m.rows;
  ASSERT_GT(mBytes, dotBytes);
  FontCache_reset();
  lcdui_fontCache.poolCapacity = mBytes - 1;
  FontCache_glyph(u'.');
  const uint32_t renders = lcdui_glyphRasteriser.renders;
  const GlyphRecord& big = *FontCache_glyph(u'M');
  EXPECT_EQ(big.width, 0);
  EXPECT_EQ(big.advance, m.advance);
  EXPECT_EQ(lcdui_fontCache.poolFill, dotBytes);
  FontCache_glyph(u'.');
  FontCache_glyph(u'M');
  EXPECT_EQ(lcdui_glyphRasteriser.renders, renders + 1);  // both stay cached
  TestImage image(120, 50);
  draw(image, f, u"MM.", 0, 0, kAnchorLeft | kAnchorTop);
  const Box ink = inkBox(image);
  EXPECT_GE(ink.x1, 2 * m.advance);  // only the full stop shows, after two advances
  int32_t advance = 0;
  FontCache_charsWidth(f.face, f.style, f.size, u"MM", 2, &advance);
  EXPECT_EQ(advance, 2 * m.advance);
  // Glyphs that fit but not beside what is stored empty the pool first.
  const auto bytesOf = [](const GlyphRecord& g) { return ((g.width + 7u) >> 3) * g.rows; };
  lcdui_fontCache.poolCapacity = kGlyphPoolBytes;
  const uint32_t colonBytes = bytesOf(*FontCache_glyph(u':'));
  const uint32_t commaBytes = bytesOf(*FontCache_glyph(u','));
  FontCache_reset();
  lcdui_fontCache.poolCapacity = dotBytes + commaBytes + colonBytes - 1;
  FontCache_glyph(u'.');
  FontCache_glyph(u',');
  EXPECT_EQ(lcdui_fontCache.poolFill, dotBytes + commaBytes);
  EXPECT_EQ(FontCache_glyph(u':')->poolOffset, 0u);
  EXPECT_EQ(lcdui_fontCache.poolFill, colonBytes);
}

// The 73rd font evicts the one created first, even when it was selected a moment before (slots
// are not reordered on a hit); its glyphs go back to the free list.
TEST_F(FontCacheTest, The73rdFontEvictsTheFirstCreated) {
  const Font first{kFaceSystem, 0, -10};
  select(first);
  FontCache_glyph(u'a');
  FontCache_glyph(u'b');
  const int32_t firstKey = lcdui_fontCache.current->key;
  for (int32_t i = 1; i < kFontSlotCount; ++i) select(Font{kFaceSystem, 0, -10 - i});
  const FontSlot* again = &select(first);
  EXPECT_EQ(again, &lcdui_fontCache.slots[kFontSlotCount - 1]);
  const auto freeRecords = [] {
    int32_t n = 0;
    for (uint8_t i = lcdui_fontCache.freeHead; i != kNoGlyph; i = lcdui_fontCache.glyphs[i].next) ++n;
    return n;
  };
  EXPECT_EQ(freeRecords(), kGlyphRecordCount - 2);
  select(Font{kFaceMonospace, 0, -10});
  EXPECT_EQ(freeRecords(), kGlyphRecordCount);
  for (int32_t i = 0; i < kFontSlotCount; ++i) {
    EXPECT_NE(lcdui_fontCache.slots[i].key, firstKey) << i;
    EXPECT_NE(lcdui_fontCache.slots[i].font, nullptr) << i;
  }
  EXPECT_EQ(lcdui_fontCache.slots[kFontSlotCount - 1].key, jpl_font_makeKey(kFaceSystem, 0, -11));
  EXPECT_EQ(lcdui_fontCache.slots[0].key, jpl_font_makeKey(kFaceMonospace, 0, -10));
  // Selecting the first font again creates it anew in slot 0.
  select(first);
  EXPECT_EQ(lcdui_fontCache.current, &lcdui_fontCache.slots[0]);
  EXPECT_EQ(lcdui_fontCache.slots[0].key, firstKey);
}

// ---- Fonts as GDI gets them --------------------------------------------------------------------------

TEST_F(FontCacheTest, FontsAreAskedOfGdiByFaceStyleAndSize) {
  Vorn_setProperty("deviceinfo.javafont.sizesmall", "9");
  Vorn_setProperty("deviceinfo.javafont.sizelarge", "21");
  struct Case {
    Font font;
    LONG height, weight;
    BYTE italic, underline, pitchAndFamily;
    const char16_t* faceName;
  } const cases[] = {
      {{kFaceSystem, 0, kSizeMedium}, -13, 400, 0, 0, 0, u"Tahoma"},
      {{kFaceSystem, kStyleBold, kSizeSmall}, -9, 800, 0, 0, 0, u"Tahoma"},
      {{kFaceProportional, kStyleItalic | kStyleUnderlined, kSizeLarge}, -21, 400, 1, 1, 0x22, u"Tahoma"},
      {{kFaceMonospace, kStyleBold | kStyleItalic, kSizeMedium}, -13, 800, 1, 0, 49, u""},
      {{kFaceSystem, 0, -1}, -1, 400, 0, 0, 0, u"Tahoma"},
      {{kFaceSystem, 0, -500}, -500, 400, 0, 0, 0, u"Tahoma"},
      {{kFaceSystem, 0, -501}, -500, 400, 0, 0, 0, u"Tahoma"},
      {{kFaceSystem, 0, INT32_MIN}, -500, 400, 0, 0, 0, u"Tahoma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.size);
    HFONT font = jpl_font_createFont(nullptr, 0, c.font.face, c.font.style, c.font.size);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfItalic, c.italic);
    EXPECT_EQ(lf.lfUnderline, c.underline);
    EXPECT_EQ(lf.lfCharSet, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)), c.faceName);
    DeleteObject(font);
  }
  Vorn_removeProperty("deviceinfo.javafont.sizesmall");
  Vorn_removeProperty("deviceinfo.javafont.sizelarge");
  EXPECT_EQ(jpl_font_makeKey(kFaceMonospace, kStyleBold, kSizeLarge), 32 | 1 | (16 << 8));
  EXPECT_EQ(jpl_font_makeKey(kFaceSystem, 0, -600), static_cast<int32_t>(0xFFFDA800u));
}

// Selecting the font that is current costs nothing; a hit makes its slot current without moving it.
TEST_F(FontCacheTest, SelectingTheCurrentFontAgainChangesNothing) {
  const Font a{kFaceSystem, 0, kSizeMedium}, b{kFaceSystem, kStyleBold, kSizeMedium};
  select(a);
  select(b);
  FontSlot slots[2];
  std::memcpy(slots, lcdui_fontCache.slots, sizeof slots);
  EXPECT_EQ(&select(b), &lcdui_fontCache.slots[0]);
  EXPECT_EQ(&select(a), &lcdui_fontCache.slots[1]);
  EXPECT_EQ(std::memcmp(slots, lcdui_fontCache.slots, sizeof slots), 0);
}

// Without a cache (before the UI starts) fonts measure 0 and text draws nothing.
TEST(FontCacheAbsent, MeasuresZeroAndDrawsNothing) {
  int32_t ascent = 1, descent = 1, leading = 1, advance = 1;
  FontCache_metrics(0, 0, 0, &ascent, &descent, &leading);
  EXPECT_EQ(ascent + descent + leading, 0);
  EXPECT_EQ(FontCache_charsWidth(0, 0, 0, u"abc", 3, &advance), 0);
  EXPECT_EQ(advance, 0);
  TestImage image(20, 20);
  draw(image, Font{0, 0, 0}, u"abc", 0, 0, 0);
  EXPECT_TRUE(inkBox(image).empty());
}

}  // namespace
}  // namespace vorn
