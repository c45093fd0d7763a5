// Text: glyph bits from the font cache written into the target in the Graphics' display pixel.
#include <algorithm>

#include "lcdui/font_cache.h"
#include "lcdui/raster.h"
#include "lcdui/raster_internal.h"

namespace vorn {

namespace {

// A glyph whose box lies inside the clip: whole bytes of eight pixels, set bits only.
void writeGlyph(RasterState& s, const GlyphRecord& g, int64_t x, int64_t y) {
  const uint8_t* bits = FontCache_glyphBits(g);
  const int32_t rowBytes = (g.width + 7) >> 3;
  const int64_t stride = s.stride / 2;
  uint16_t* row = raster::rowAt(s, y) + x;
  for (int32_t r = 0; r < g.rows; ++r, row += stride, bits += rowBytes) {
    uint16_t* p = row;
    for (int32_t b = 0; b < rowBytes; ++b, p += 8) {
      // The bits beyond the ink width are clear, so no byte writes past the glyph box.
      for (uint32_t v = bits[b]; v != 0; v &= v - 1) p[7 - __builtin_ctz(v)] = s.pixel;
    }
  }
}

// A glyph that reaches outside the clip: only its bits inside the clip.
void writeGlyphClipped(RasterState& s, const GlyphRecord& g, int64_t x, int64_t y) {
  const int32_t rowBytes = (g.width + 7) >> 3;
  const int64_t r1 = std::max<int64_t>(0, s.clipY1 - y);
  const int64_t r2 = std::min<int64_t>(g.rows, s.clipY2 - y);
  const int64_t c1 = std::max<int64_t>(0, s.clipX1 - x);
  const int64_t c2 = std::min<int64_t>(g.width, s.clipX2 - x);
  if (r1 >= r2 || c1 >= c2) return;
  const uint8_t* bits = FontCache_glyphBits(g) + r1 * rowBytes;
  for (int64_t r = r1; r < r2; ++r, bits += rowBytes) {
    uint16_t* row = raster::rowAt(s, y + r);
    for (int64_t c = c1; c < c2; ++c) {
      if ((bits[c >> 3] & (0x80 >> (c & 7))) != 0) row[x + c] = s.pixel;
    }
  }
}

}  // namespace

void gfx_drawChars(const GraphicsRecord& graphics, int32_t face, int32_t style, int32_t size, int64_t x,
                   int64_t y, int32_t anchor, const char16_t* chars, int32_t n) {
  FontCache_selectFont(face, style, size);
  const FontSlot* font = lcdui_fontCache.current;
  RasterState s;
  if (font == nullptr || !gfx_setupRaster(s, graphics)) return;

  // The text is placed by its ink extent, so that right-aligned text ends at x even when the last
  // character's ink reaches beyond its advance (italics) or stops short of it.
  int64_t textWidth = 0;
  int64_t pen = 0;
  for (int32_t i = 0; i < n; ++i) {
    const GlyphRecord* g = FontCache_glyph(chars[i]);
    textWidth = std::max(textWidth, pen + g->width);
    pen += g->advance;
  }
  const int64_t height = int64_t{font->ascent} + font->descent;
  int64_t y0 = y;
  if ((anchor & kAnchorBottom) != 0) {
    y0 = y - height;
  } else if ((anchor & kAnchorBaseline) != 0) {
    y0 = y - font->ascent;
  }
  int64_t x0 = x;
  if ((anchor & kAnchorHCenter) != 0) {
    x0 = x - (textWidth >> 1);
  } else if ((anchor & kAnchorRight) != 0) {
    x0 = x - textWidth;
  }

  const bool inside = x0 >= s.clipX1 && x0 + textWidth <= s.clipX2 && y0 >= s.clipY1 && y0 + height <= s.clipY2;
  pen = x0;
  for (int32_t i = 0; i < n && pen < s.clipX2; ++i) {
    const GlyphRecord& g = *FontCache_glyph(chars[i]);
    if (inside || (pen >= s.clipX1 && pen + g.width <= s.clipX2 && y0 >= s.clipY1 && y0 + g.rows <= s.clipY2)) {
      writeGlyph(s, g, pen, y0);
    } else {
      writeGlyphClipped(s, g, pen, y0);
    }
    pen += g.advance;
  }
  if (textWidth > 0 && height > 0) gfx_markDirty(s, x0, y0, x0 + textWidth - 1, y0 + height - 1);
}

}  // namespace vorn
