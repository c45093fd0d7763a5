// The screen PNG writer beside libpng on the same pictures in the same run: libpng set as the
// writer was before (zlib's fastest level, no row filters), each writing 240x320 RGB565 pictures
// to a file. A benchmark program, not a test: run png_bench from an optimised build.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "wince_ui_testing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kWrites = 300;
constexpr int kRounds = 5;

uint16_t rgb565(int r, int g, int b) {
  return static_cast<uint16_t>((std::clamp(r, 0, 255) >> 3) << 11 | (std::clamp(g, 0, 255) >> 2) << 5 |
                               std::clamp(b, 0, 255) >> 3);
}

// A phone screen: a title bar, lines of text on a flat background (drawn by the platform's own
// text output), soft keys, and (for a game) a shaded scene over the middle of the screen.
WinceUi_Frame screen(bool scene) {
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info{{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 16, BI_BITFIELDS, 0, 0, 0, 3, 0}, {0xF800, 0x07E0, 0x001F}};
  uint16_t* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    reinterpret_cast<void**>(&bits), nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  auto fill = [&](int top, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, top, kWidth, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  fill(0, kHeight, RGB(255, 255, 255));
  fill(0, 26, RGB(0, 60, 140));
  fill(294, kHeight, RGB(40, 40, 40));
  SetBkMode(dc, TRANSPARENT);
  const char16_t* lines[] = {u"Inbox (3)", u"Meeting moved to 14:30", u"Re: the level editor",
                             u"Photos from Saturday", u"Your order has shipped", u"Weekly high scores",
                             u"New version available", u"Call me back?", u"Tickets for Friday",
                             u"Battery saver tips", u"Welcome aboard", u"Invoice 2291"};
  int y = 2;
  for (const char16_t* line : lines) {
    RECT r{8, y, kWidth - 8, y + 22};
    SetTextColor(dc, y == 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    DrawTextW(dc, line, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    y += y == 2 ? 32 : 21;
  }
  SetTextColor(dc, RGB(255, 255, 255));
  RECT keys{8, 298, kWidth - 8, kHeight};
  DrawTextW(dc, u"Options", -1, &keys, DT_LEFT | DT_TOP | DT_SINGLELINE);
  DrawTextW(dc, u"Back", -1, &keys, DT_RIGHT | DT_TOP | DT_SINGLELINE);
  WinceUi_Frame f;
  f.width = kWidth;
  f.height = kHeight;
  f.pixels.assign(bits, bits + static_cast<size_t>(kWidth) * kHeight);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  DeleteObject(bitmap);
  auto at = [&f](int x, int y) -> uint16_t& { return f.pixels[static_cast<size_t>(y) * kWidth + x]; };
  if (scene) {
    for (int y = 40; y < 280; ++y)
      for (int x = 0; x < kWidth; ++x) at(x, y) = rgb565(x + y / 3, 2 * y - x / 2, 128 + (x ^ y) % 16);
  }
  return f;
}

bool libpngWrite(const char* path, const WinceUi_Frame& f, std::vector<png_byte>& row) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  row.resize(static_cast<size_t>(f.width) * 3);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const uint32_t p = f.pixels[static_cast<size_t>(y) * f.width + x];
      row[3 * x] = static_cast<png_byte>((p >> 11) << 3);
      row[3 * x + 1] = static_cast<png_byte>(((p >> 5) & 0x3F) << 2);
      row[3 * x + 2] = static_cast<png_byte>((p & 0x1F) << 3);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// Milliseconds a write, the best of the rounds; each write changes one pixel, as a screen does.
template <typename Write>
double msPerWrite(WinceUi_Frame f, Write write) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kWrites; ++i) {
      f.pixels[static_cast<size_t>(i) % f.pixels.size()] ^= 1;
      if (!write(f)) {
        std::printf("a write failed\n");
        return -1;
      }
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kWrites);
  }
  return best;
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("png-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string ours = (folder / "ours.png").string(), theirs = (folder / "libpng.png").string();
  std::vector<png_byte> row;
  std::printf("240x320 screen written to a PNG file, ms a write (best of %d rounds of %d), file size:\n", kRounds,
              kWrites);
  for (const bool scene : {false, true}) {
    const WinceUi_Frame f = screen(scene);
    const double mine = msPerWrite(f, [&](const WinceUi_Frame& g) { return WinceUi_WritePng(ours.c_str(), &g) != 0; });
    const double ref = msPerWrite(f, [&](const WinceUi_Frame& g) { return libpngWrite(theirs.c_str(), g, row); });
    std::printf("  %-28s vorn %.3f ms %7ju bytes   libpng (zlib level 1) %.3f ms %7ju bytes   %.1fx\n",
                scene ? "text and a shaded scene" : "text on a flat background", mine,
                static_cast<uintmax_t>(std::filesystem::file_size(ours)), ref,
                static_cast<uintmax_t>(std::filesystem::file_size(theirs)), ref / mine);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
