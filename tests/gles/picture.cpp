#include "tests/gles/picture.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

std::string pictureFolder() {
  const std::string dir = VORN_GLES_PICTURES;
  mkdir(dir.c_str(), 0755);
  return dir;
}

bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Everything libpng's error jump may skip is made before the jump point.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint16_t p = pixels[static_cast<size_t>(y) * width + x];
        const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        row[3 * x] = static_cast<png_byte>(r << 3 | r >> 2);
        row[3 * x + 1] = static_cast<png_byte>(g << 2 | g >> 4);
        row[3 * x + 2] = static_cast<png_byte>(b << 3 | b >> 2);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}
