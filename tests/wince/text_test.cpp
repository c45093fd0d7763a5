// Fonts and text: metrics, extents and what DrawTextW and ExtTextOutW put on the pixels.
#include "tests/wince/ui_support.h"
#include "tests/support/core_font_folder.h"

#include <string>
#include <vector>

namespace {

// A white-on-black 16-bit canvas with a font selected.
struct TextCanvas {
  HDC dc;
  HBITMAP bmp;
  HFONT font;
  uint16_t* bits = nullptr;
  int w, h;
  TextCanvas(int width, int height, LONG fontHeight, LONG weight = FW_NORMAL, BYTE pitch = 0, bool italic = false)
      : w(width), h(height) {
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } info{{sizeof(BITMAPINFOHEADER), w, -h, 1, 16, BI_BITFIELDS, 0, 0, 0, 3, 0}, {0xF800, 0x07E0, 0x001F}};
    bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                           reinterpret_cast<void**>(&bits), nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    LOGFONTW lf{};
    lf.lfHeight = fontHeight;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitch;
    lf.lfItalic = italic ? TRUE : FALSE;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextCanvas() {
    DeleteDC(dc);
    DeleteObject(bmp);
    DeleteObject(font);
  }
  void clear() { std::fill_n(bits, w * h, 0); }
  // The bounding box of every pixel that is not black; empty when there is none.
  RECT ink() const {
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (bits[y * w + x] != 0) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

SIZE extent(HDC dc, const std::u16string& s) {
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz));
  return sz;
}

TEST(Text, MetricsFollowTheRequestedHeight) {
  TextCanvas c(10, 10, -20);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 20);
  EXPECT_LE(tm.tmHeight, 26);
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  // A positive height is the cell height.
  TextCanvas cell(10, 10, 30);
  GetTextMetricsW(cell.dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 30, 1);
  // The stock system font is usable as it is.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_GT(tm.tmHeight, 8);
  DeleteDC(dc);
}

TEST(Text, ExtentsAgreeWithTheInkThatDrawTextPuts) {
  TextCanvas c(300, 60, -16);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  for (const std::u16string s : {u"Hello, world", u"MMMM", u"iiii", u"Wq|_gj", u"1234567890"}) {
    c.clear();
    SIZE sz = extent(c.dc, s);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    RECT r{10, 5, 290, 55};
    int height = DrawTextW(c.dc, s.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(height, tm.tmHeight);
    RECT ink = c.ink();
    ASSERT_FALSE(IsRectEmpty(&ink));
    // The ink lies in the measured cell, and reaches within a few pixels of its right end.
    EXPECT_GE(ink.left, 10) << std::string(s.begin(), s.end());
    EXPECT_LE(ink.right, 10 + sz.cx + 1);
    EXPECT_GE(ink.right, 10 + sz.cx - 4);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + tm.tmHeight);
    // DT_CALCRECT measures the same.
    RECT calc{10, 5, 10, 5};
    DrawTextW(c.dc, s.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(calc.right - calc.left, sz.cx);
    EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
  }
}

// Fonts that differ only in underline are realised apart: whichever is made first, the underlined
// one draws its line and the plain one does not.
TEST(Text, UnderlineBelongsToItsOwnFont) {
  for (bool underlinedFirst : {true, false}) {
    // A height no other test uses, so that both fonts are realised here.
    const LONG height = underlinedFirst ? -37 : -38;
    TextCanvas a(200, 60, height), b(200, 60, height);
    LOGFONTW lf{};
    GetObjectW(a.font, sizeof lf, &lf);
    lf.lfUnderline = 1;
    HFONT underlined = CreateFontIndirectW(&lf);
    TextCanvas& withLine = underlinedFirst ? a : b;
    SelectObject(withLine.dc, underlined);
    for (TextCanvas* c : {&a, &b}) {
      RECT r{0, 0, 200, 60};
      DrawTextW(c->dc, u"ace", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    }
    TEXTMETRICW tm;
    GetTextMetricsW(a.dc, &tm);
    const TextCanvas& plain = underlinedFirst ? b : a;
    EXPECT_LE(plain.ink().bottom, tm.tmAscent + 1) << underlinedFirst;
    EXPECT_GT(withLine.ink().bottom, tm.tmAscent + 1) << underlinedFirst;
    SelectObject(withLine.dc, withLine.font);
    DeleteObject(underlined);
  }
}

TEST(Text, PartialExtentsAndFit) {
  TextCanvas c(10, 10, -14);
  std::u16string s = u"abcdefgh";
  int dx[8];
  int fit = -1;
  SIZE sz;
  SIZE whole = extent(c.dc, s);
  SIZE abc = extent(c.dc, u"abc");
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, s.c_str(), 8, abc.cx, &fit, dx, &sz));
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[2], abc.cx);
  EXPECT_EQ(dx[7], whole.cx);
  for (int i = 1; i < 8; ++i) EXPECT_GT(dx[i], dx[i - 1]);
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, s.c_str(), 8, abc.cx - 1, &fit, nullptr, &sz));
  EXPECT_EQ(fit, 2);
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, s.c_str(), 0, 100, &fit, nullptr, &sz));
  EXPECT_EQ(fit, 0);
  EXPECT_EQ(sz.cx, 0);
  EXPECT_FALSE(GetTextExtentExPointW(c.dc, s.c_str(), -1, 100, &fit, nullptr, &sz));
  // Bold text is wider; a fixed-pitch font gives every character one width.
  TextCanvas bold(10, 10, -14, FW_BOLD);
  EXPECT_GT(extent(bold.dc, s).cx, whole.cx);
  TextCanvas mono(10, 10, -14, FW_NORMAL, FIXED_PITCH | FF_MODERN);
  EXPECT_EQ(extent(mono.dc, u"iiii").cx, extent(mono.dc, u"MMMM").cx);
}

TEST(Text, DrawTextAlignsWrapsAndClips) {
  TextCanvas c(200, 100, -14);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  SIZE sz = extent(c.dc, u"Right");
  RECT r{0, 0, 200, 100};
  c.clear();
  DrawTextW(c.dc, u"Right", -1, &r, DT_RIGHT | DT_SINGLELINE);
  RECT ink = c.ink();
  EXPECT_LE(ink.right, 200);
  EXPECT_GE(ink.left, 200 - sz.cx);
  c.clear();
  int off = DrawTextW(c.dc, u"Mid", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ink = c.ink();
  EXPECT_EQ(off, (100 - tm.tmHeight) / 2 + tm.tmHeight);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
  EXPECT_GE(ink.top, (100 - tm.tmHeight) / 2);
  // Word breaking: three words in a box that holds about one of them.
  RECT narrow{0, 0, extent(c.dc, u"word").cx + 2, 100};
  c.clear();
  EXPECT_EQ(DrawTextW(c.dc, u"word word word", -1, &narrow, DT_WORDBREAK), 3 * tm.tmHeight);
  EXPECT_LE(c.ink().right, narrow.right);
  RECT calc = narrow;
  DrawTextW(c.dc, u"one\ntwo\r\nthree", -1, &calc, DT_CALCRECT);
  EXPECT_EQ(calc.bottom, 3 * tm.tmHeight);
  EXPECT_EQ(calc.right, extent(c.dc, u"three").cx);
  // Clipped to the rectangle unless DT_NOCLIP.
  RECT tiny{0, 0, 5, 5};
  c.clear();
  DrawTextW(c.dc, u"WWW", -1, &tiny, DT_SINGLELINE);
  ink = c.ink();
  EXPECT_LE(ink.right, 5);
  EXPECT_LE(ink.bottom, 5);
  c.clear();
  DrawTextW(c.dc, u"WWW", -1, &tiny, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(c.ink().right, 5);
  // A prefix underlines the next character and is not drawn; "&&" is one ampersand.
  EXPECT_EQ(DrawTextW(c.dc, u"&Open", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(calc.right - calc.left, extent(c.dc, u"Open").cx);
  DrawTextW(c.dc, u"a&&b", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right - calc.left, extent(c.dc, u"a&b").cx);
}

TEST(Text, ExtTextOutPlacesByAlignmentAndFillsTheOpaqueRectangle) {
  TextCanvas c(120, 40, -14);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  SIZE sz = extent(c.dc, u"Ab");
  SetTextAlign(c.dc, TA_BASELINE | TA_RIGHT);
  ExtTextOutW(c.dc, 100, 30, 0, nullptr, u"Ab", 2, nullptr);
  RECT ink = c.ink();
  EXPECT_LE(ink.right, 100);
  EXPECT_GE(ink.left, 100 - sz.cx);
  EXPECT_LE(ink.bottom, 30 + tm.tmDescent);
  EXPECT_GE(ink.top, 30 - tm.tmAscent);
  c.clear();
  SetTextAlign(c.dc, TA_TOP | TA_LEFT);
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT box{2, 2, 8, 6};
  ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(c.bits[y * c.w + x], PtInRect(&box, POINT{x, y}) ? 0x001F : 0) << x << "," << y;
  // OPAQUE background mode fills the whole cell behind the text.
  c.clear();
  SetBkMode(c.dc, OPAQUE);
  ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"Ab", 2, nullptr);
  EXPECT_EQ(c.bits[0], 0x001F);
  EXPECT_EQ(c.bits[(tm.tmHeight - 1) * c.w + sz.cx - 1], 0x001F);
  EXPECT_EQ(c.bits[tm.tmHeight * c.w], 0);
  EXPECT_EQ(c.bits[sz.cx], 0);
}

TEST(Text, WhiteTextOnAOneBitDibSetsBits) {
  // The way a glyph cache renders: a 1-bit DIB (black, white), white text, opaque black cells.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{{sizeof(BITMAPINFOHEADER), 64, -32, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
         {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  uint8_t* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  SelectObject(dc, bmp);
  SetTextColor(dc, 0xFFFFFF);
  SetBkColor(dc, 0);
  SetBkMode(dc, OPAQUE);
  SIZE sz;
  GetTextExtentExPointW(dc, u"W", 1, 0, nullptr, nullptr, &sz);
  RECT r{0, 0, sz.cx, sz.cy};
  int rows = DrawTextW(dc, u"W", 1, &r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
  EXPECT_EQ(rows, sz.cy);
  int set = 0, outside = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      int b = (bits[y * 8 + (x >> 3)] >> (7 - (x & 7))) & 1;
      set += b;
      if (b && (x >= sz.cx || y >= sz.cy)) ++outside;
    }
  EXPECT_GT(set, 10);
  EXPECT_EQ(outside, 0);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  DeleteObject(bmp);
}

// What one style of a face makes of a few glyphs: the advances of 'i' and 'W', and for a
// vertical stroke ('|') how many pixels it inks and where its top and bottom rows start.
struct StyleShape {
  LONG advanceI = 0, advanceW = 0;
  int ink = 0;
  int topLeft = 0, bottomLeft = 0;
};

StyleShape shapeOf(BYTE pitch, LONG weight, bool italic) {
  TextCanvas c(80, 60, -24, weight, pitch, italic);
  StyleShape s;
  s.advanceI = extent(c.dc, u"i").cx;
  s.advanceW = extent(c.dc, u"W").cx;
  c.clear();
  ExtTextOutW(c.dc, 20, 10, 0, nullptr, u"|", 1, nullptr);
  const RECT box = c.ink();
  auto leftOf = [&](int y) {
    for (int x = 0; x < c.w; ++x)
      if (c.bits[y * c.w + x] != 0) return x;
    return -1;
  };
  for (int i = 0; i < c.w * c.h; ++i) s.ink += c.bits[i] != 0;
  s.topLeft = leftOf(box.top);
  s.bottomLeft = leftOf(box.bottom - 1);
  return s;
}

// Where a style's own file is missing (Debian keeps the oblique and italic ones apart, in
// fonts-dejavu-extra), the style comes from the same family, slanted or emboldened by FreeType,
// never from another family: a monospaced font stays monospaced, with the regular face's advance;
// the slanted styles lean to the right, the emboldened ones ink more.
TEST(Text, AMissingStyleFileIsMadeFromTheSameFamily) {
  struct Case {
    const char* name;
    bool withBold;  // the family's bold files are there
    BYTE pitch;
    LONG weight;
    bool italic;
    bool leans;
    bool heavier;  // than the regular face
  };
  const Case cases[] = {
      {"mono oblique", true, FIXED_PITCH, FW_NORMAL, true, true, false},
      {"mono bold oblique", true, FIXED_PITCH, FW_BOLD, true, true, true},
      {"mono bold from the regular face", false, FIXED_PITCH, FW_BOLD, false, false, true},
      {"mono bold oblique from the regular face", false, FIXED_PITCH, FW_BOLD, true, true, true},
      {"sans oblique", true, VARIABLE_PITCH | FF_SWISS, FW_NORMAL, true, true, false},
      {"serif italic", true, VARIABLE_PITCH | FF_ROMAN, FW_NORMAL, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::CoreFontFolder fonts(c.withBold);
    const StyleShape regular = shapeOf(c.pitch, FW_NORMAL, false);
    const StyleShape styled = shapeOf(c.pitch, c.weight, c.italic);
    ASSERT_GT(regular.ink, 0) << "the family's regular face draws";
    ASSERT_GT(styled.ink, 0);
    EXPECT_EQ(regular.topLeft, regular.bottomLeft) << "an upright stroke";
    if (c.leans) {
      EXPECT_GT(styled.topLeft, styled.bottomLeft + 1);
    } else {
      EXPECT_EQ(styled.topLeft, styled.bottomLeft);
    }
    if (c.heavier) {
      EXPECT_GT(styled.ink, regular.ink);
    }
    if ((c.pitch & 3) == FIXED_PITCH) {
      EXPECT_EQ(styled.advanceI, styled.advanceW) << "monospaced";
      EXPECT_GE(styled.advanceI, regular.advanceI);
      EXPECT_LE(styled.advanceI, regular.advanceI + 1) << "emboldening adds a pixel at most";
    } else {
      EXPECT_LT(styled.advanceI, styled.advanceW) << "still proportional";
    }
  }
}

}  // namespace
