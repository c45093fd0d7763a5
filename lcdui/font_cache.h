// The font cache and the glyph rasteriser behind LCDUI text.
//
// Text is drawn by the LCDUI itself: each character is rendered once by GDI into a 1-bit DIB
// section, its ink is copied into the glyph pool, and drawing copies glyph bits into the RGB565
// target (gfx_drawChars, lcdui/raster.h). The Font natives measure through the same cache, so that
// measured and drawn text agree.
//
// The cache keeps up to 72 fonts (one GDI font each, newest in slot 0) and up to 240 glyphs in a
// pool of 81,920 bytes. Running out of glyph records or pool bytes empties the whole cache at once
// (fonts stay), rather than evicting singly; a 73rd font evicts the font in slot 71.
//
// It is created when the UI starts and freed when it stops, and used on the VM thread only: no
// locks. Until it exists, fonts measure 0 and text draws nothing.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vorn {

inline constexpr int32_t kFontSlotCount = 72;
inline constexpr int32_t kGlyphRecordCount = 240;
inline constexpr uint32_t kGlyphPoolBytes = 81920;
inline constexpr int32_t kGlyphBucketCount = 32;
inline constexpr uint8_t kNoGlyph = 255;  // end of a chain or of the free list; empty bucket

// MIDP font attributes.
inline constexpr int32_t kFaceSystem = 0;
inline constexpr int32_t kFaceMonospace = 32;
inline constexpr int32_t kFaceProportional = 64;
inline constexpr int32_t kStyleBold = 1;
inline constexpr int32_t kStyleItalic = 2;
inline constexpr int32_t kStyleUnderlined = 4;
inline constexpr int32_t kSizeMedium = 0;
inline constexpr int32_t kSizeSmall = 8;
inline constexpr int32_t kSizeLarge = 16;
// A negative size is a character height in pixels; heights beyond this are cut to it.
inline constexpr int32_t kLargestPixelHeight = 500;

struct FontSlot {
  HFONT font;  // null: the slot is free (or GDI refused its font)
  int32_t key;  // jpl_font_makeKey
  int32_t ascent;
  int32_t descent;
  int32_t leading;  // external leading
  // The attributes of the last selection, compared by the same-font fast path.
  int32_t style;
  int32_t size;
  int32_t face;
  uint8_t buckets[kGlyphBucketCount];  // first glyph record of each chain
};

// One cached glyph. Rows, advance and width are 16-bit and the pool offset 32-bit, so that fonts
// up to the largest pixel height (rows near 600, glyphs 1,000 pixels wide) and the whole pool are
// represented.
struct GlyphRecord {
  uint32_t poolOffset;
  uint16_t character;  // UTF-16 code unit
  uint16_t rows;       // ascent + descent of the font
  uint16_t advance;
  uint16_t width;  // ink width: the glyph bits are rows x ((width + 7) >> 3) bytes
  uint8_t next;    // next record of the bucket chain or of the free list
};

struct FontCache {
  FontSlot* slots;  // kFontSlotCount, most recently created first; null when there is no cache
  GlyphRecord* glyphs;  // kGlyphRecordCount
  uint8_t* pool;        // kGlyphPoolBytes, filled from the start
  uint32_t poolFill;
  // Bytes of the pool in use for glyphs: kGlyphPoolBytes (tests lower it to reach the limit with
  // the fonts at hand).
  uint32_t poolCapacity;
  uint8_t freeHead;
  FontSlot* current;  // the slot selected last
};
extern FontCache lcdui_fontCache;

// Creates the cache; returns jpl_font_init's result (0). Called when the UI starts.
int32_t Vorn_fontCacheInit();
// Releases every font and frees the cache. Called when the UI stops.
void Vorn_fontCacheTerm();

int32_t jpl_font_makeKey(int32_t face, int32_t style, int32_t size);

// Empties all glyphs of all fonts; the fonts stay.
void FontCache_reset();
// Makes the font current and returns its key.
int32_t FontCache_selectFont(int32_t face, int32_t style, int32_t size);
// The glyph of character c in the current font, rendered on first use. The record is valid until
// the next lookup, which may empty the cache. A glyph too big for the whole pool is kept with
// width 0: it draws nothing but advances. Null when there is no cache.
const GlyphRecord* FontCache_glyph(uint16_t c);
inline const uint8_t* FontCache_glyphBits(const GlyphRecord& g) { return lcdui_fontCache.pool + g.poolOffset; }
void FontCache_metrics(int32_t face, int32_t style, int32_t size, int32_t* ascent, int32_t* descent,
                       int32_t* leading);
// The ink extent of the characters (the largest sum of preceding advances plus ink width); the
// sum of their advances in *advance (saturated to the int range).
int32_t FontCache_charsWidth(int32_t face, int32_t style, int32_t size, const char16_t* chars, int32_t n,
                             int32_t* advance);

// What the text natives of Graphics read of a Java Font: face, style, size and the height field
// (the default font's values, its height from the cache, for a null Font).
struct ObjectHeader;
struct FontSpec {
  int32_t face;
  int32_t style;
  int32_t size;
  int32_t height;
};
FontSpec Vorn_fontSpec(ObjectHeader* font);

// ---- Glyph rasteriser (GDI) -----------------------------------------------------------------------

struct GlyphRasteriser {
  HDC screenDC;  // the port never sets one: null, which GDI takes as the screen
  HDC memoryDC;  // compatible with the screen; made and deleted with the rasteriser
  HDC textDC;    // white text on an opaque black background, the glyph DIB selected
  HGDIOBJ originalBitmap;  // the text DC's bitmap before the glyph DIB
  HBITMAP dib;   // top-down, 1 bit per pixel, most significant bit leftmost, 1 = ink
  uint8_t* bits;
  int32_t dibWidth;  // a multiple of 8
  int32_t dibHeight;
  int32_t dibStride;
  // The last rendered glyph.
  int32_t lastWidth;
  int32_t lastRows;
  uint16_t lastCharacter;
  uint32_t renders;  // glyphs rendered since the rasteriser started
};
extern GlyphRasteriser lcdui_glyphRasteriser;

int32_t jpl_font_init();
int32_t jpl_font_shutdown();
HFONT jpl_font_createFont(HDC dc, int32_t key, int32_t face, int32_t style, int32_t size);
int32_t jpl_font_select(FontSlot* slot, int32_t face, int32_t style, int32_t size);
int32_t jpl_font_release(FontSlot* slot);
// Renders c in the slot's font into the glyph DIB; returns the ink width, the advance in *advance.
int32_t jpl_font_renderGlyph(FontSlot* slot, uint16_t c, int32_t* advance);
// Copies the last rendered glyph's bits (ascent + descent rows) to destination.
int32_t jpl_font_copyGlyphBits(uint8_t* destination, FontSlot* slot, uint16_t c);
void jpl_font_growGlyphDib(int32_t width, int32_t height);

}  // namespace vorn
