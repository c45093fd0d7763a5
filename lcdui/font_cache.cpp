// The font cache: 72 font slots in creation order, 240 glyph records hashed per font, and the
// glyph pool they point into.
#include "lcdui/font_cache.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vorn {

FontCache lcdui_fontCache = {};

namespace {

FontCache& cache() { return lcdui_fontCache; }

void clearBuckets(FontSlot& slot) { std::memset(slot.buckets, kNoGlyph, sizeof slot.buckets); }

// The chain of a character: its two bytes and their nibbles folded into five bits.
constexpr uint32_t bucketOf(uint32_t c) {
  const uint32_t folded = c ^ (c >> 8);
  return (folded ^ (folded >> 4)) & (kGlyphBucketCount - 1);
}

// Every glyph record on the slot's chains goes back to the free list; the pool bytes stay used
// until the next reset.
void freeGlyphsOf(FontSlot& slot) {
  FontCache& fc = cache();
  for (uint8_t& head : slot.buckets) {
    for (uint8_t i = head; i != kNoGlyph;) {
      GlyphRecord& g = fc.glyphs[i];
      const uint8_t next = g.next;
      g.next = fc.freeHead;
      fc.freeHead = i;
      i = next;
    }
    head = kNoGlyph;
  }
}

// A record's 16-bit fields hold every value GDI gives for fonts up to the largest pixel height.
constexpr uint16_t clampToRecord(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }

}  // namespace

int32_t jpl_font_makeKey(int32_t face, int32_t style, int32_t size) {
  // Shifted as an unsigned word: negative sizes (pixel heights) keep their low 24 bits.
  return face | style | static_cast<int32_t>(static_cast<uint32_t>(size) << 8);
}

int32_t Vorn_fontCacheInit() {
  FontCache& fc = cache();
  fc.slots = new FontSlot[kFontSlotCount]();
  fc.glyphs = new GlyphRecord[kGlyphRecordCount]();
  fc.pool = new uint8_t[kGlyphPoolBytes]();
  fc.poolCapacity = kGlyphPoolBytes;
  FontCache_reset();
  fc.current = nullptr;
  return jpl_font_init();
}

void Vorn_fontCacheTerm() {
  FontCache& fc = cache();
  if (fc.slots == nullptr) return;
  for (int32_t i = 0; i < kFontSlotCount && fc.slots[i].font != nullptr; ++i) {
    jpl_font_release(&fc.slots[i]);
    fc.slots[i].font = nullptr;
  }
  jpl_font_shutdown();
  delete[] fc.slots;
  delete[] fc.glyphs;
  delete[] fc.pool;
  fc = FontCache{};
}

void FontCache_reset() {
  FontCache& fc = cache();
  if (fc.slots == nullptr) return;
  // Record i points to i - 1, record 0 ends the list.
  for (int32_t i = 0; i < kGlyphRecordCount; ++i) {
    fc.glyphs[i].next = i == 0 ? kNoGlyph : static_cast<uint8_t>(i - 1);
  }
  fc.freeHead = kGlyphRecordCount - 1;
  fc.poolFill = 0;
  std::memset(fc.pool, 0, kGlyphPoolBytes);
  for (int32_t i = 0; i < kFontSlotCount; ++i) clearBuckets(fc.slots[i]);
}

int32_t FontCache_selectFont(int32_t face, int32_t style, int32_t size) {
  FontCache& fc = cache();
  if (fc.slots == nullptr) return 0;
  FontSlot* current = fc.current;
  if (current != nullptr && current->face == face && current->style == style && current->size == size) {
    return current->key;
  }
  const int32_t key = jpl_font_makeKey(face, style, size);
  for (int32_t i = 0; i < kFontSlotCount; ++i) {
    FontSlot& slot = fc.slots[i];
    if (slot.font != nullptr && slot.key == key) {
      slot.face = face;
      slot.style = style;
      slot.size = size;
      fc.current = &slot;
      return key;
    }
  }
  FontSlot& last = fc.slots[kFontSlotCount - 1];
  if (last.font != nullptr) {
    freeGlyphsOf(last);
    jpl_font_release(&last);
  }
  std::memmove(&fc.slots[1], &fc.slots[0], sizeof(FontSlot) * (kFontSlotCount - 1));
  FontSlot& slot = fc.slots[0];
  slot = FontSlot{};
  clearBuckets(slot);
  slot.key = key;
  jpl_font_select(&slot, face, style, size);
  slot.face = face;
  slot.style = style;
  slot.size = size;
  fc.current = &slot;
  return key;
}

const GlyphRecord* FontCache_glyph(uint16_t c) {
  FontCache& fc = cache();
  if (fc.slots == nullptr || fc.current == nullptr) return nullptr;
  FontSlot& slot = *fc.current;
  uint8_t& head = slot.buckets[bucketOf(c)];
  for (uint8_t i = head; i != kNoGlyph; i = fc.glyphs[i].next) {
    if (fc.glyphs[i].character == c) return &fc.glyphs[i];
  }
  int32_t advance = 0;
  int32_t width = jpl_font_renderGlyph(&slot, c, &advance);
  const int32_t rows = std::max(slot.ascent + slot.descent, 0);
  uint64_t bytes = static_cast<uint64_t>((static_cast<int64_t>(width) + 7) >> 3) * static_cast<uint64_t>(rows);
  // A glyph that the whole pool cannot hold keeps its advance and draws nothing.
  const bool tooBig = bytes > fc.poolCapacity || width > 0xFFFF || rows > 0xFFFF;
  if (tooBig) {
    width = 0;
    bytes = 0;
  }
  if (fc.freeHead == kNoGlyph || fc.poolCapacity - fc.poolFill < bytes) FontCache_reset();
  const uint8_t index = fc.freeHead;
  GlyphRecord& g = fc.glyphs[index];
  fc.freeHead = g.next;
  g.next = head;
  head = index;
  g.poolOffset = fc.poolFill;
  g.width = static_cast<uint16_t>(width);
  g.character = c;
  g.advance = clampToRecord(advance);
  g.rows = clampToRecord(rows);
  fc.poolFill += static_cast<uint32_t>(bytes);
  if (bytes != 0) jpl_font_copyGlyphBits(fc.pool + g.poolOffset, &slot, c);
  return &g;
}

void FontCache_metrics(int32_t face, int32_t style, int32_t size, int32_t* ascent, int32_t* descent,
                       int32_t* leading) {
  FontCache_selectFont(face, style, size);
  const FontSlot* slot = cache().current;
  *ascent = slot != nullptr ? slot->ascent : 0;
  *descent = slot != nullptr ? slot->descent : 0;
  *leading = slot != nullptr ? slot->leading : 0;
}

int32_t FontCache_charsWidth(int32_t face, int32_t style, int32_t size, const char16_t* chars, int32_t n,
                             int32_t* advance) {
  FontCache_selectFont(face, style, size);
  int64_t pen = 0;
  int64_t extent = 0;
  for (int32_t i = 0; i < n; ++i) {
    const GlyphRecord* g = FontCache_glyph(chars[i]);
    if (g == nullptr) break;
    extent = std::max(extent, pen + g->width);
    pen += g->advance;
  }
  *advance = static_cast<int32_t>(std::min<int64_t>(pen, INT32_MAX));
  return static_cast<int32_t>(std::min<int64_t>(extent, INT32_MAX));
}

}  // namespace vorn
