// The glyph rasteriser: GDI renders one character at a time, white on black, into a top-down
// 1-bit DIB section selected into the text DC; its ink is measured there and copied into the glyph
// pool by the font cache.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "lcdui/font_cache.h"
#include "port/jpl_deviceinfo.h"

namespace vorn {

GlyphRasteriser lcdui_glyphRasteriser = {};

namespace {

constexpr UINT kGlyphTextFormat = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE;
static_assert(kGlyphTextFormat == 0x920);

// Bytes per row of a 1-bit DIB of width pixels (a multiple of 8): rows are padded to 4 bytes.
constexpr int32_t glyphDibStride(int32_t width) { return ((width >> 3) + 3) & ~3; }

}  // namespace

int32_t jpl_font_init() {
  GlyphRasteriser& r = lcdui_glyphRasteriser;
  r = GlyphRasteriser{};
  r.screenDC = nullptr;
  r.memoryDC = CreateCompatibleDC(r.screenDC);
  r.textDC = CreateCompatibleDC(r.screenDC);
  jpl_font_growGlyphDib(64, 32);
  SetTextColor(r.textDC, RGB(255, 255, 255));
  SetBkColor(r.textDC, RGB(0, 0, 0));
  SetBkMode(r.textDC, OPAQUE);
  return 0;
}

int32_t jpl_font_shutdown() {
  GlyphRasteriser& r = lcdui_glyphRasteriser;
  if (r.textDC != nullptr) {
    if (r.originalBitmap != nullptr) SelectObject(r.textDC, r.originalBitmap);
    DeleteDC(r.textDC);
  }
  if (r.dib != nullptr) DeleteObject(r.dib);
  if (r.memoryDC != nullptr) DeleteDC(r.memoryDC);
  r = GlyphRasteriser{};
  return 0;
}

HFONT jpl_font_createFont(HDC, int32_t, int32_t face, int32_t style, int32_t size) {
  LOGFONTW lf{};
  if (size >= 0) {
    lf.lfHeight = -jpl_deviceinfo_javaFontSize(size);
  } else {
    lf.lfHeight = std::max(size, -kLargestPixelHeight);
  }
  lf.lfWeight = (style & kStyleBold) != 0 ? 800 : 400;
  lf.lfItalic = (style & kStyleItalic) != 0 ? 1 : 0;
  lf.lfUnderline = (style & kStyleUnderlined) != 0 ? 1 : 0;
  lf.lfCharSet = 0;
  if (face == kFaceMonospace) {
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  } else {
    static constexpr char16_t kTahoma[] = u"Tahoma";
    std::memcpy(lf.lfFaceName, kTahoma, sizeof kTahoma);
    lf.lfPitchAndFamily = face == kFaceProportional ? VARIABLE_PITCH | FF_SWISS : 0;
  }
  return CreateFontIndirectW(&lf);
}

int32_t jpl_font_select(FontSlot* slot, int32_t face, int32_t style, int32_t size) {
  GlyphRasteriser& r = lcdui_glyphRasteriser;
  // A refused font leaves a null handle; the metrics are then those of the font already selected.
  slot->font = jpl_font_createFont(r.screenDC, slot->key, face, style, size);
  if (slot->font != nullptr) SelectObject(r.textDC, slot->font);
  TEXTMETRICW tm{};
  GetTextMetricsW(r.textDC, &tm);
  slot->ascent = tm.tmAscent;
  slot->descent = tm.tmDescent;
  slot->leading = tm.tmExternalLeading;
  return 0;
}

int32_t jpl_font_release(FontSlot* slot) {
  SelectObject(lcdui_glyphRasteriser.textDC, GetStockObject(SYSTEM_FONT));
  DeleteObject(slot->font);
  return 0;
}

void jpl_font_growGlyphDib(int32_t width, int32_t height) {
  GlyphRasteriser& r = lcdui_glyphRasteriser;
  width = (width + 7) & ~7;
  if (r.dib != nullptr) {
    width = std::max(width, r.dibWidth);
    height = std::max(height, r.dibHeight);
  }
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  info.colours[0] = RGBQUAD{0, 0, 0, 0};
  info.colours[1] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(r.textDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr) return;  // the old DIB stays; the glyph is rendered into what it holds
  HGDIOBJ previous = SelectObject(r.textDC, dib);
  if (r.dib != nullptr) {
    DeleteObject(r.dib);
  } else {
    r.originalBitmap = previous;
  }
  r.dib = dib;
  r.bits = static_cast<uint8_t*>(bits);
  r.dibWidth = width;
  r.dibHeight = height;
  r.dibStride = glyphDibStride(width);
}

int32_t jpl_font_renderGlyph(FontSlot* slot, uint16_t c, int32_t* advance) {
  GlyphRasteriser& r = lcdui_glyphRasteriser;
  if (slot->font != nullptr) SelectObject(r.textDC, slot->font);
  const WCHAR text[1] = {static_cast<WCHAR>(c)};
  SIZE extent{};
  GetTextExtentExPointW(r.textDC, text, 1, 0, nullptr, nullptr, &extent);
  const int32_t cx = std::max<int32_t>(extent.cx, 0);
  const int32_t cy = std::max<int32_t>(extent.cy, 0);
  *advance = cx;
  // Twice the advance leaves room for ink beyond it (italics).
  const int32_t needed = ((cx + 3) * 2) & ~7;
  if (needed > r.dibWidth || cy > r.dibHeight) jpl_font_growGlyphDib(needed, cy);
  const int32_t height = std::min(cy, r.dibHeight);
  int32_t rows = 0;
  if (r.bits != nullptr) {
    std::memset(r.bits, 0, static_cast<size_t>(r.dibStride) * static_cast<size_t>(height));
    RECT box{0, 0, cx, cy};
    rows = std::clamp(DrawTextW(r.textDC, text, 1, &box, kGlyphTextFormat), 0, height);
  }
  // The ink width: the rightmost byte column with ink over the rendered rows, less the clear bits
  // at the right of that column.
  int32_t width = cx;
  const int32_t columns = std::min(needed, r.dibWidth) >> 3;
  for (int32_t column = columns - 1; column >= 0; --column) {
    uint32_t ink = 0;
    for (int32_t y = 0; y < rows; ++y) ink |= r.bits[static_cast<size_t>(r.dibStride) * y + column];
    if (ink != 0) {
      width = (column + 1) * 8 - __builtin_ctz(ink);
      break;
    }
  }
  r.lastWidth = width;
  r.lastRows = rows;
  r.lastCharacter = c;
  ++r.renders;
  return width;
}

int32_t jpl_font_copyGlyphBits(uint8_t* destination, FontSlot* slot, uint16_t) {
  const GlyphRasteriser& r = lcdui_glyphRasteriser;
  const size_t rowBytes = static_cast<size_t>((r.lastWidth + 7) >> 3);
  const int32_t rows = slot->ascent + slot->descent;
  // Rows and columns the DIB does not hold stay clear (the pool is clear beyond its fill).
  const int32_t held = std::min(rows, r.bits != nullptr ? r.dibHeight : 0);
  const size_t copied = std::min(rowBytes, static_cast<size_t>(r.dibStride));
  for (int32_t y = 0; y < held; ++y) {
    std::memcpy(destination + rowBytes * y, r.bits + static_cast<size_t>(r.dibStride) * y, copied);
  }
  return 0;
}

}  // namespace vorn
