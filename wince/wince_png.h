// The screen as a PNG file: RGB565 pixels written as 8-bit RGB, made for being written often while
// a program runs. A screen is mostly flat colour and rows that repeat the one above, so the image
// data is deflated by a small encoder of its own that looks for exactly those two repeats (the
// pixel to the left, the same bytes one row up) and codes them with deflate's fixed Huffman codes:
// a pass over the pixels, several times faster than zlib's fastest level, and a screen of flat
// colours still packs to a few kilobytes. One buffer is kept from one picture to the next, so a
// picture costs no memory of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace winsys {

class PngWriter {
 public:
  // Writes `height` rows of `width` pixels, each row `stride` pixels after the one before, to a
  // temporary file beside `path` that then takes the path's place, so that a reader never sees
  // half a picture. False when it could not be written (the file at `path` stays as it was).
  bool write(const char* path, const uint16_t* pixels, int width, int height, size_t stride);

 private:
  bool encode(const uint16_t* pixels, int width, int height, size_t stride);
  void chunk(const char type[4], const uint8_t* data, size_t length);
  // Room for `bytes` more after the first `length_` bytes of the file.
  uint8_t* room(size_t bytes);

  std::vector<uint8_t> file_;  // the PNG being made: its first length_ bytes; it only grows
  size_t length_ = 0;
  std::vector<uint8_t> rows_;  // two rows as the PNG stores them (a filter byte, then RGB)
};

}  // namespace winsys
