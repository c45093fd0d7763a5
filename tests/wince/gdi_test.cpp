// GDI over RGB565 and 1-bit DIB sections: creation, fills, blits and shapes, checked pixel by
// pixel.
#include "tests/wince/ui_support.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Header16 {
  BITMAPINFOHEADER h;
  DWORD masks[3];
};

// A DIB section selected into its own memory DC.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int w = 0, h = 0, stride = 0, bpp = 16;
  bool topDown = true;

  Canvas(int width, int height, int bitsPerPixel = 16, bool td = true)
      : w(width), h(height), bpp(bitsPerPixel), topDown(td) {
    if (bpp == 16) {
      Header16 info{{sizeof(BITMAPINFOHEADER), w, td ? -h : h, 1, 16, BI_BITFIELDS, 0, 0, 0, 3, 0},
                    {0xF800, 0x07E0, 0x001F}};
      bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                             reinterpret_cast<void**>(&bits), nullptr, 0);
      stride = (w * 2 + 3) & ~3;
    } else {
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
      } info{{sizeof(BITMAPINFOHEADER), w, td ? -h : h, 1, 1, BI_RGB, 0, 0, 0, 0, 0},
             {{0, 0, 0, 0}, {255, 255, 255, 0}}};
      bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                             reinterpret_cast<void**>(&bits), nullptr, 0);
      stride = ((w + 31) / 32) * 4;
    }
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  uint8_t* row(int y) const { return bits + static_cast<ptrdiff_t>(topDown ? y : h - 1 - y) * stride; }
  uint16_t px(int x, int y) const { return reinterpret_cast<const uint16_t*>(row(y))[x]; }
  void setPx(int x, int y, uint16_t v) { reinterpret_cast<uint16_t*>(row(y))[x] = v; }
  int bit(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

TEST(DibSection, OnlyRgb565BitfieldsAndOneBitAreAccepted) {
  struct Case {
    WORD bpp;
    DWORD compression;
    DWORD masks[3];
    LONG width, height;
    bool ok;
  } cases[] = {
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 4, -3, true},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 4, 3, true},  // bottom-up
      {16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 4, -3, false},  // RGB555
      {16, BI_RGB, {0, 0, 0}, 4, -3, false},
      {24, BI_RGB, {0, 0, 0}, 4, -3, false},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, -3, false},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 4, 0, false},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 100000, -100000, false},  // far too large
      {1, BI_RGB, {0, 0xFFFFFF, 0}, 9, -2, true},
  };
  for (const Case& c : cases) {
    Header16 info{{sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bpp, c.compression, 0, 0, 0, 3, 0},
                  {c.masks[0], c.masks[1], c.masks[2]}};
    if (c.bpp == 1) info.h.biClrUsed = 2;
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
    EXPECT_EQ(b != nullptr, c.ok) << c.bpp << " " << c.width << "x" << c.height;
    EXPECT_EQ(bits != nullptr, c.ok);
    if (b) {
      DIBSECTION ds;
      ASSERT_EQ(GetObjectW(b, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
      EXPECT_EQ(ds.dsBm.bmBits, bits);
      EXPECT_EQ(ds.dsBm.bmWidthBytes, c.bpp == 16 ? 8 : 4);
      EXPECT_EQ(ds.dsBmih.biHeight, c.height);
      EXPECT_TRUE(DeleteObject(b));
    }
  }
}

// A program's memory provider for DIB section pixels: sections take their pixels from it and
// give them back through it; other bitmaps keep using the C heap.
std::vector<std::pair<void*, size_t>> g_provided;
int g_releasedToProvider = 0;

TEST(DibSection, PixelsComeFromTheInstalledProvider) {
  static uint64_t pool[1024];
  WinceUi_SetDibSectionMemory(
      [](size_t bytes) -> void* {
        void* p = g_provided.empty() ? static_cast<void*>(pool) : nullptr;  // one section at a time
        if (p != nullptr) {
          std::memset(p, 0, bytes);
          g_provided.emplace_back(p, bytes);
        }
        return p;
      },
      [](void* bits, size_t bytes) {
        EXPECT_EQ(g_provided.size(), 1u);
        EXPECT_EQ(g_provided[0], std::make_pair(bits, bytes));
        g_provided.clear();
        ++g_releasedToProvider;
      });
  {
    Canvas c(5, 3, 16, true);
    EXPECT_EQ(static_cast<void*>(c.bits), static_cast<void*>(pool));
    ASSERT_EQ(g_provided.size(), 1u);
    EXPECT_EQ(g_provided[0].second, 36u);  // 3 rows of 12 bytes
    // A second section while the pool is taken: the provider's null is the platform's refusal.
    Canvas refused(2, 2, 16, true);
    EXPECT_EQ(refused.bmp, nullptr);
    // Compatible bitmaps are not DIB sections.
    HBITMAP compatible = CreateCompatibleBitmap(c.dc, 4, 4);
    EXPECT_NE(compatible, nullptr);
    DeleteObject(compatible);
  }
  EXPECT_EQ(g_releasedToProvider, 1);
  WinceUi_SetDibSectionMemory(nullptr, nullptr);
  Canvas heap(2, 2, 16, true);
  EXPECT_NE(static_cast<void*>(heap.bits), static_cast<void*>(pool));
}

TEST(GdiFill, FillRectWritesExactlyTheRectangleClippedToTheBitmap) {
  for (bool topDown : {true, false}) {
    Canvas c(13, 11, 16, topDown);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT r{2, 3, 7, 9};
    EXPECT_TRUE(FillRect(c.dc, &r, brush));
    RECT over{10, -5, 40, 2};  // partly outside
    EXPECT_TRUE(FillRect(c.dc, &over, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    const uint16_t color = (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint16_t want = 0;
        if (x >= 2 && x < 7 && y >= 3 && y < 9) want = color;
        if (x >= 10 && y < 2) want = 0xFFFF;
        ASSERT_EQ(c.px(x, y), want) << x << "," << y << " top-down " << topDown;
      }
    // A system colour index + 1 stands for the system colour's brush.
    RECT one{0, 0, 1, 1};
    FillRect(c.dc, &one, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
    EXPECT_EQ(c.px(0, 0), 0);
    EXPECT_EQ(GetPixel(c.dc, 2, 3), RGB(0x10, 0x34, 0x50));
    DeleteObject(brush);
  }
}

TEST(GdiBlit, BitBltCopiesThePixelsOfTheSourceRectangle) {
  Canvas src(20, 16), dst(12, 10);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) src.setPx(x, y, static_cast<uint16_t>(x * 37 + y * 1013));
  // Destination partly outside on the right and bottom; source partly outside on the left.
  EXPECT_TRUE(BitBlt(dst.dc, 3, 4, 10, 8, src.dc, 5, 6, SRCCOPY));
  for (int y = 0; y < dst.h; ++y)
    for (int x = 0; x < dst.w; ++x) {
      uint16_t want = 0;
      if (x >= 3 && y >= 4) want = static_cast<uint16_t>((x - 3 + 5) * 37 + (y - 4 + 6) * 1013);
      ASSERT_EQ(dst.px(x, y), want) << x << "," << y;
    }
  // Overlapping copy within one bitmap reads the pixels as they were.
  Canvas self(8, 1);
  for (int x = 0; x < 8; ++x) self.setPx(x, 0, static_cast<uint16_t>(x + 1));
  BitBlt(self.dc, 1, 0, 7, 1, self.dc, 0, 0, SRCCOPY);
  for (int x = 1; x < 8; ++x) EXPECT_EQ(self.px(x, 0), x);
  // Other raster operations on 16-bit pixels.
  Canvas a(2, 1);
  a.setPx(0, 0, 0x0F0F);
  a.setPx(1, 0, 0xFF00);
  BitBlt(a.dc, 0, 0, 2, 1, nullptr, 0, 0, DSTINVERT);
  EXPECT_EQ(a.px(0, 0), 0xF0F0);
  EXPECT_EQ(a.px(1, 0), 0x00FF);
  BitBlt(a.dc, 0, 0, 1, 1, a.dc, 1, 0, SRCINVERT);
  EXPECT_EQ(a.px(0, 0), 0xF0F0 ^ 0x00FF);
}

TEST(GdiBlit, OneBitSourcesMapThroughTheirColourTable) {
  Canvas mono(10, 3, 1), dst(10, 3);
  mono.row(1)[0] = 0xA5;  // 10100101
  mono.row(1)[1] = 0x80;  // pixel 8
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 10, 3, mono.dc, 0, 0, SRCCOPY));
  const int pattern[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(dst.px(x, 1), pattern[x] ? 0xFFFF : 0) << x;
    EXPECT_EQ(dst.px(x, 0), 0);
  }
  // Colour to one bit: the nearest table entry.
  Canvas back(10, 1, 1);
  SetPixel(dst.dc, 2, 0, RGB(200, 200, 200));
  SetPixel(dst.dc, 3, 0, RGB(60, 60, 60));
  BitBlt(back.dc, 0, 0, 10, 1, dst.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(back.bit(2, 0), 1);
  EXPECT_EQ(back.bit(3, 0), 0);
  // Drawing into a 1-bit DIB picks the nearest entry too.
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT r{4, 0, 9, 1};
  FillRect(back.dc, &r, white);
  EXPECT_EQ(back.row(0)[0] & 0x0F, 0x0F);
  EXPECT_EQ(back.row(0)[1] & 0x80, 0x80);
}

TEST(GdiBlit, StretchBltScalesByNearestPixelAndMirrors) {
  Canvas src(2, 2), dst(4, 4);
  const uint16_t v[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  src.setPx(0, 0, v[0]);
  src.setPx(1, 0, v[1]);
  src.setPx(0, 1, v[2]);
  src.setPx(1, 1, v[3]);
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.px(x, y), v[(y / 2) * 2 + x / 2]) << x << "," << y;
  // A negative destination width mirrors left to right.
  EXPECT_TRUE(StretchBlt(dst.dc, 4, 0, -4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.px(0, 0), v[1]);
  EXPECT_EQ(dst.px(3, 0), v[0]);
  // Halving picks pixel centres.
  Canvas small(1, 1);
  StretchBlt(small.dc, 0, 0, 1, 1, dst.dc, 0, 2, 4, 2, SRCCOPY);
  EXPECT_EQ(small.px(0, 0), dst.px(2, 3));
}

TEST(GdiShapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Canvas c(10, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(c.dc, pen);
  SelectObject(c.dc, brush);
  EXPECT_TRUE(Rectangle(c.dc, 1, 1, 7, 6));
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      bool inside = x >= 1 && x < 7 && y >= 1 && y < 6;
      bool edge = inside && (x == 1 || x == 6 || y == 1 || y == 5);
      uint16_t want = !inside ? 0 : edge ? 0xF800 : 0x001F;
      ASSERT_EQ(c.px(x, y), want) << x << "," << y;
    }
  // Without a pen the filled area is one pixel smaller on the right and the bottom.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  Rectangle(c.dc, 0, 0, 3, 3);
  EXPECT_EQ(c.px(1, 1), 0xFFFF);
  EXPECT_EQ(c.px(2, 1), 0xF800);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiShapes, EllipseAndPolygonFillTheirInteriorsOnly) {
  Canvas c(21, 21);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  Ellipse(c.dc, 0, 0, 21, 21);
  EXPECT_EQ(c.px(10, 10), 0xFFFF);
  EXPECT_EQ(c.px(0, 10), 0xFFFF);
  EXPECT_EQ(c.px(0, 0), 0);
  EXPECT_EQ(c.px(19, 19), 0);
  // Symmetric about both axes of its box [0, 20).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ASSERT_EQ(c.px(x, y), c.px(19 - x, y)) << x << "," << y;
      ASSERT_EQ(c.px(x, y), c.px(x, 19 - y)) << x << "," << y;
    }
  Canvas p(10, 10);
  SelectObject(p.dc, GetStockObject(NULL_PEN));
  SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
  POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(Polygon(p.dc, tri, 3));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(p.px(x, y), (x + 0.5) + (y + 0.5) < 10 ? 0xFFFF : 0) << x << "," << y;
}

LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(GdiWindow, AChildWindowDcDrawsOnlyInsideTheChild) {
  uitest::registerClass(u"Plain", plainProc);
  HWND top = CreateWindowExW(0, u"Plain", u"", WS_VISIBLE, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 10, 5, 20, 10, top, nullptr, nullptr, nullptr);
  HDC dc = GetDC(child);
  RECT huge{-100, -100, 100, 100};
  FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xF8, 0xFC, 0xF8));  // white as RGB565 holds it
  EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);  // outside the client area
  ReleaseDC(child, dc);
  HDC memDc = CreateCompatibleDC(nullptr);
  HDC topDc = GetDC(top);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      bool in = x >= 10 && x < 30 && y >= 5 && y < 15;
      ASSERT_EQ(GetPixel(topDc, x, y), in ? RGB(0xF8, 0xFC, 0xF8) : RGB(0, 0, 0)) << x << "," << y;
    }
  ReleaseDC(top, topDc);
  DeleteDC(memDc);
  DestroyWindow(top);
}

TEST(GdiObjects, SelectedBitmapsAreNotDeletedAndStockObjectsStay) {
  Canvas c(4, 4);
  EXPECT_FALSE(DeleteObject(c.bmp));  // selected into c.dc
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, c.bmp), nullptr);  // one DC at a time
  DeleteDC(other);
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_EQ(GetObjectType(c.dc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BITMAP), c.bmp);
}

}  // namespace
