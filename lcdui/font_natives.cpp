// The natives of javax.microedition.lcdui.Font: metrics written into the Font when it is made,
// widths as sums of advances measured through the font cache.
#include <cstdint>

#include "kernel/kni.h"
#include "kernel/object_model.h"
#include "kernel/vorn_assert.h"
#include "lcdui/font_cache.h"

namespace vorn {

namespace {

// Offsets of the Font fields, in their declaration order, found in the class image once.
struct FontFields {
  // Each field is a byte offset from the object header, and 0 means the lookup found no field,
  // which the assertion below rejects.
  uint32_t face, style, size, baseline, height;
};

// The lookup runs once, on the first call, through the function-local static initialiser; later
// calls return the same offsets.
const FontFields& fontFields() {
  static const FontFields f = [] {
    ClassObject* font = VornKNI_FindClass("javax/microedition/lcdui/Font");
    VORN_ASSERT_AT(font != nullptr, "prf/midp/src/jpl_font", __LINE__, "Font missing from the class image");
    FontFields r{};
    uint32_t* const offsets[] = {&r.face, &r.style, &r.size, &r.baseline, &r.height};
    const char* const names[] = {"face", "style", "size", "baseline", "height"};
    // Five entries, pairing the offsets array with the names array index by index.
    for (int i = 0; i < 5; ++i) {
      *offsets[i] = VornKNI_FindField(font, names[i], "I", 0);
      VORN_ASSERT_AT(*offsets[i] != 0, "prf/midp/src/jpl_font", __LINE__, "Font field missing from the class image");
    }
    return r;
  }();
  return f;
}

// Gives a reference to the 32-bit int at offset bytes past the header, so the same call both reads
// and writes the field.
int32_t& intAt(ObjectHeader* object, uint32_t offset) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// The sum of the advances of n characters in the Font's face, style and size.
int32_t advancesOf(ObjectHeader* font, const char16_t* chars, int32_t n) {
  const FontFields& f = fontFields();
  int32_t advance = 0;
  // The ink extent returned by the cache is dropped, so a glyph whose ink overhangs its advance
  // does not widen the result.
  FontCache_charsWidth(intAt(font, f.face), intAt(font, f.style), intAt(font, f.size), chars, n, &advance);
  return advance;
}

[[noreturn]] void raise(int32_t code) { VornKNI_ThrowByCode(code); }

}  // namespace

// For a null Font, the system face in plain style and medium size is measured, and its height is
// ascent plus descent plus leading, as Font_init stores it.
FontSpec Vorn_fontSpec(ObjectHeader* font) {
  if (font == nullptr) {
    int32_t ascent, descent, leading;
    FontCache_metrics(kFaceSystem, 0, kSizeMedium, &ascent, &descent, &leading);
    return FontSpec{kFaceSystem, 0, kSizeMedium, ascent + descent + leading};
  }
  const FontFields& f = fontFields();
  // For a Font object, the stored height field is read back rather than recomputed.
  return FontSpec{intAt(font, f.face), intAt(font, f.style), intAt(font, f.size), intAt(font, f.height)};
}

}  // namespace vorn

using vorn::ArrayObject;
using vorn::ObjectHeader;
using vorn::StringObject;

extern "C" void Font_init(ObjectHeader* self, int32_t face, int32_t style, int32_t size) {
  int32_t ascent, descent, leading;
  vorn::FontCache_metrics(face, style, size, &ascent, &descent, &leading);
  const vorn::FontFields& f = vorn::fontFields();
  // The baseline is the ascent; when no cache exists, the metrics come back 0, so both fields
  // become 0.
  vorn::intAt(self, f.baseline) = ascent;
  vorn::intAt(self, f.height) = ascent + descent + leading;
}

extern "C" int32_t Font_charWidth(ObjectHeader* self, int32_t c) {
  // The int is cut to its low 16 bits, one UTF-16 code unit.
  const char16_t one = static_cast<char16_t>(c);
  return vorn::advancesOf(self, &one, 1);
}

extern "C" int32_t Font_charsWidth(ObjectHeader* self, ArrayObject* chars, int32_t offset, int32_t length) {
  if (chars == nullptr) vorn::raise(vorn::kKniNullPointer);
  // The sum is taken in 64 bits so it cannot overflow; for example, offset 2 and length 3 fit an
  // array of length 5 but not one of length 4.
  if (offset < 0 || length < 0 || int64_t{offset} + length > chars->length) {
    vorn::raise(vorn::kKniArrayIndexOutOfBounds);
  }
  // A zero length returns 0 without selecting a font.
  if (length < 1) return 0;
  return vorn::advancesOf(self, chars->elements<char16_t>() + offset, length);
}

extern "C" int32_t Font_stringWidth(ObjectHeader* self, StringObject* text) {
  if (text == nullptr) vorn::raise(vorn::kKniNullPointer);
  // An empty string gives 0, because the cache loop runs no times.
  return vorn::advancesOf(self, text->chars(), text->count);
}

extern "C" int32_t Font_substringWidth(ObjectHeader* self, StringObject* text, int32_t offset, int32_t length) {
  if (text == nullptr) vorn::raise(vorn::kKniNullPointer);
  // The bounds rule is the same as in charsWidth, but the string exception is thrown.
  if (offset < 0 || length < 0 || int64_t{offset} + length > text->count) {
    vorn::raise(vorn::kKniStringIndexOutOfBounds);
  }
  if (length < 1) return 0;
  return vorn::advancesOf(self, text->chars() + offset, length);
}
