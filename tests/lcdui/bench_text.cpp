// drawString's text path over a 240 x 320 RGB565 screen of text beside FreeType drawing the same
// glyphs itself, in the same run: screens per second of this process's CPU time (the best of five
// attempts of at least 0.2 s each, taking turns), and the ratios.
//
// Ours: gfx_drawChars through the font cache (glyphs rendered once, then copied from the pool).
// FreeType, rendered: every glyph loaded and rendered as a 1-bit bitmap (FT_LOAD_TARGET_MONO, as
// the platform's text engine here renders them) and blitted, each time it is drawn.
// FreeType, pre-rendered: the same bitmaps rendered once before timing, so only the blit is timed.
//
// Then a screen of Chinese characters (200 different ones, which the DejaVu font lacks, so every
// glyph comes from the host font the fallback finds): the first drawing (the host font found and
// every glyph rendered) and the steady drawing, beside FreeType rendering the same glyphs from
// WenQuanYi Micro Hei (VORN_CJK_FONT names another file) each time.
//
// Usage: bench_text
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "kernel/low_memory.h"
#include "lcdui/font_cache.h"
#include "lcdui/raster.h"

using namespace vorn;

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;
constexpr int32_t kEm = 13;  // the medium Java font's pixel height
constexpr uint16_t kInk = 0x0000;
constexpr uint16_t kPaper = 0xFFFF;

const char kProse[] =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
    "How vexingly quick daft zebras jump; sphinx of black quartz, judge my vow. 0123456789 "
    "(a+b)*c = d/e - f % g; \"quoted\" 'text', [brackets] {braces} <angles> #hash @at $dollar. ";

struct Screen {
  ImageBuffer buffer{};
  void* memory = nullptr;
  Screen() {
    const uint32_t stride = static_cast<uint32_t>(imageStride(kWidth));
    memory = Vorn_lowAllocZeroed(size_t{stride} * kHeight);
    buffer.pixels = wordFromPointer(memory);
    buffer.stride = stride;
    buffer.width = kWidth;
    buffer.height = kHeight;
    buffer.bitmap = 1;
  }
  ~Screen() { Vorn_lowFree(memory); }
  uint16_t* row(int32_t y) { return imageRow(buffer, y); }
  void clear() {
    for (int32_t y = 0; y < kHeight; ++y) std::fill_n(row(y), kWidth, kPaper);
  }
  int64_t inked() {
    int64_t n = 0;
    for (int32_t y = 0; y < kHeight; ++y) n += std::count(row(y), row(y) + kWidth, kInk);
    return n;
  }
};

// One screen of text: lines of 45 characters from the prose, one font height apart.
struct Page {
  std::vector<std::u16string> lines;
  int32_t lineHeight = 0;
  int32_t ascent = 0;
};

Page makePage(int32_t ascent, int32_t lineHeight) {
  Page page;
  page.ascent = ascent;
  page.lineHeight = lineHeight;
  const std::string prose = kProse;
  for (int32_t y = 0, i = 0; y + lineHeight <= kHeight; y += lineHeight, ++i) {
    std::u16string line;
    for (int32_t k = 0; k < 45; ++k) line += static_cast<char16_t>(prose[(static_cast<size_t>(i) * 37 + k) % prose.size()]);
    page.lines.push_back(line);
  }
  return page;
}

// The same screen in Chinese: lines of 18 characters from 200 of the CJK block's first ones.
Page makeCjkPage(int32_t ascent, int32_t lineHeight) {
  Page page;
  page.ascent = ascent;
  page.lineHeight = lineHeight;
  for (int32_t y = 0, i = 0; y + lineHeight <= kHeight; y += lineHeight, ++i) {
    std::u16string line;
    for (int32_t k = 0; k < 18; ++k) line += static_cast<char16_t>(0x4E00 + (i * 37 + k) % 200);
    page.lines.push_back(line);
  }
  return page;
}

double secondsOf(const std::function<void()>& work) {
  const std::clock_t start = std::clock();
  work();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

struct Bitmap {
  int left = 0, top = 0, width = 0, rows = 0, pitch = 0, advance = 0;
  std::vector<uint8_t> bits;
};

// A 1-bit FreeType bitmap, most significant bit leftmost, written at the pen in the ink colour.
void blit(Screen& s, const uint8_t* bits, int pitch, int width, int rows, int64_t x, int64_t y) {
  for (int r = 0; r < rows; ++r) {
    const int64_t py = y + r;
    if (py < 0 || py >= kHeight) continue;
    uint16_t* row = s.row(static_cast<int32_t>(py));
    const uint8_t* src = bits + static_cast<ptrdiff_t>(r) * pitch;
    for (int c = 0; c < width; ++c) {
      const int64_t px = x + c;
      if ((src[c >> 3] & (0x80 >> (c & 7))) != 0 && px >= 0 && px < kWidth) row[px] = kInk;
    }
  }
}

void freetypeRendered(Screen& s, FT_Face face, const Page& page) {
  for (size_t i = 0; i < page.lines.size(); ++i) {
    int64_t pen = 0;
    const int64_t baseline = static_cast<int64_t>(i) * page.lineHeight + page.ascent;
    for (char16_t c : page.lines[i]) {
      if (pen >= kWidth) break;
      if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      blit(s, g->bitmap.buffer, g->bitmap.pitch, static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows),
           pen + g->bitmap_left, baseline - g->bitmap_top);
      pen += (g->advance.x + 32) >> 6;
    }
  }
}

void freetypePrerendered(Screen& s, const std::vector<Bitmap>& glyphs, const Page& page) {
  for (size_t i = 0; i < page.lines.size(); ++i) {
    int64_t pen = 0;
    const int64_t baseline = static_cast<int64_t>(i) * page.lineHeight + page.ascent;
    for (char16_t c : page.lines[i]) {
      if (pen >= kWidth) break;
      const Bitmap& b = glyphs[c & 0x7F];
      blit(s, b.bits.data(), b.pitch, b.width, b.rows, pen + b.left, baseline - b.top);
      pen += b.advance;
    }
  }
}

void ours(Screen& s, const Page& page) {
  const GraphicsRecord g{0, 0, kWidth, kHeight, kInk, kStrokeSolid, &s.buffer};
  for (size_t i = 0; i < page.lines.size(); ++i) {
    gfx_drawChars(g, kFaceSystem, 0, kSizeMedium, 0, static_cast<int64_t>(i) * page.lineHeight,
                  kAnchorTop | kAnchorLeft, page.lines[i].data(), static_cast<int32_t>(page.lines[i].size()));
  }
}

// Screens per second of one attempt. The screen is not cleared between screens: text writes only
// its ink pixels, so drawing over the same text again is the same work, and only drawing is timed.
template <class Draw>
double attempt(Draw&& draw) {
  const std::clock_t start = std::clock();
  int64_t screens = 0;
  double seconds = 0;
  do {
    draw();
    ++screens;
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  } while (seconds < 0.2);
  return static_cast<double>(screens) / seconds;
}

}  // namespace

int main() {
  Vorn_fontCacheInit();
  FontCache_selectFont(kFaceSystem, 0, kSizeMedium);
  const FontSlot& slot = *lcdui_fontCache.current;
  const Page page = makePage(slot.ascent, slot.ascent + slot.descent);

  const char* dir = std::getenv("VORN_FONT_DIR");
  const std::string file = std::string(dir != nullptr && *dir != 0 ? dir : "/usr/share/fonts/truetype/dejavu") +
                           "/DejaVuSans.ttf";
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, kEm) != 0) {
    std::fprintf(stderr, "bench_text: cannot load %s\n", file.c_str());
    return 1;
  }
  std::vector<Bitmap> glyphs(128);
  for (char16_t c = 32; c < 127; ++c) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    Bitmap& b = glyphs[c];
    b.left = g->bitmap_left;
    b.top = g->bitmap_top;
    b.width = static_cast<int>(g->bitmap.width);
    b.rows = static_cast<int>(g->bitmap.rows);
    b.pitch = g->bitmap.pitch;
    b.advance = static_cast<int>((g->advance.x + 32) >> 6);
    b.bits.assign(g->bitmap.buffer, g->bitmap.buffer + static_cast<ptrdiff_t>(b.pitch) * b.rows);
  }

  Screen a, b;
  a.clear();
  ours(a, page);
  b.clear();
  freetypeRendered(b, face, page);
  int64_t differ = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) differ += a.row(y)[x] != b.row(y)[x];
  }
  std::printf("screen %dx%d: %zu lines of text, %d-pixel font; %lld ink pixels ours, %lld FreeType, %lld differ\n",
              kWidth, kHeight, page.lines.size(), kEm, static_cast<long long>(a.inked()),
              static_cast<long long>(b.inked()), static_cast<long long>(differ));

  double best[3] = {0, 0, 0};
  for (int round = 0; round < 5; ++round) {
    best[0] = std::max(best[0], attempt([&] { ours(a, page); }));
    best[1] = std::max(best[1], attempt([&] { freetypeRendered(b, face, page); }));
    best[2] = std::max(best[2], attempt([&] { freetypePrerendered(b, glyphs, page); }));
  }
  std::printf("drawString (font cache):       %9.0f screens/s  %7.2f us/screen\n", best[0], 1e6 / best[0]);
  std::printf("FreeType, rendered each time:  %9.0f screens/s  %7.2f us/screen  ours/FreeType %.1fx\n", best[1],
              1e6 / best[1], best[0] / best[1]);
  std::printf("FreeType, pre-rendered blit:   %9.0f screens/s  %7.2f us/screen  ours/FreeType %.2fx\n", best[2],
              1e6 / best[2], best[0] / best[2]);

  const char* cjkSetting = std::getenv("VORN_CJK_FONT");
  const std::string cjkFile = cjkSetting != nullptr && *cjkSetting != 0 ? cjkSetting
                                                                         : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  FT_Face cjk;
  if (FT_New_Face(library, cjkFile.c_str(), 0, &cjk) != 0 || FT_Set_Pixel_Sizes(cjk, 0, kEm) != 0) {
    std::fprintf(stderr, "bench_text: cannot load %s\n", cjkFile.c_str());
    return 1;
  }
  const Page cjkPage = makeCjkPage(slot.ascent, slot.ascent + slot.descent);
  a.clear();
  b.clear();
  const double firstOurs = secondsOf([&] { ours(a, cjkPage); });
  const double firstFreetype = secondsOf([&] { freetypeRendered(b, cjk, cjkPage); });
  std::printf("Chinese screen: %zu lines of 18 characters; %lld ink pixels ours, %lld FreeType\n", cjkPage.lines.size(),
              static_cast<long long>(a.inked()), static_cast<long long>(b.inked()));
  double cjkBest[2] = {0, 0};
  for (int round = 0; round < 5; ++round) {
    cjkBest[0] = std::max(cjkBest[0], attempt([&] { ours(a, cjkPage); }));
    cjkBest[1] = std::max(cjkBest[1], attempt([&] { freetypeRendered(b, cjk, cjkPage); }));
  }
  std::printf("first screen, host font found: %9.2f ms ours, %7.2f ms FreeType rendering it\n", firstOurs * 1e3,
              firstFreetype * 1e3);
  std::printf("drawString (font cache):       %9.0f screens/s  %7.2f us/screen\n", cjkBest[0], 1e6 / cjkBest[0]);
  std::printf("FreeType, rendered each time:  %9.0f screens/s  %7.2f us/screen  ours/FreeType %.1fx\n", cjkBest[1],
              1e6 / cjkBest[1], cjkBest[0] / cjkBest[1]);
  FT_Done_Face(cjk);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  Vorn_fontCacheTerm();
  return 0;
}
