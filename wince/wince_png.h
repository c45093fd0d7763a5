// The screen as a PNG file: RGB565 pixels written as 8-bit RGB, made for being written often while
// a program runs. zlib's fastest level without row filters (a screen of flat colours still packs
// to a few kilobytes), and one deflate stream and one buffer kept from one picture to the next, so
// a picture costs a pass over its pixels and no memory of its own.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace winsys {

class PngWriter {
 public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Writes `height` rows of `width` pixels, each row `stride` pixels after the one before, to a
  // temporary file beside `path` that then takes the path's place, so that a reader never sees
  // half a picture. False when it could not be written (the file at `path` stays as it was).
  bool write(const char* path, const uint16_t* pixels, int width, int height, size_t stride);

 private:
  bool encode(const uint16_t* pixels, int width, int height, size_t stride);
  void chunk(const char type[4], const uint8_t* data, size_t length);
  // Room for `bytes` more after the first `length_` bytes of the file.
  uint8_t* room(size_t bytes);

  z_stream stream_{};
  bool streamReady_ = false;
  std::vector<uint8_t> file_;  // the PNG being made: its first length_ bytes; it only grows
  size_t length_ = 0;
  std::vector<uint8_t> rows_;  // a few rows as the PNG stores them: a filter byte, then RGB
};

}  // namespace winsys
