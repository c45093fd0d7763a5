#include "tests/m3g/image_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace vorn::m3g::testing {

namespace {

void appendToBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

}  // namespace

Bytes encodePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendToBytes, noFlush);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3) palette.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 key{};
  if (!s.transAlpha.empty()) {
    png_set_tRNS(png, info, s.transAlpha.data(), static_cast<int>(s.transAlpha.size()), nullptr);
  } else if (s.transGray >= 0) {
    key.gray = static_cast<png_uint_16>(s.transGray);
    png_set_tRNS(png, info, nullptr, 0, &key);
  } else if (s.transRgb[0] >= 0) {
    key.red = static_cast<png_uint_16>(s.transRgb[0]);
    key.green = static_cast<png_uint_16>(s.transRgb[1]);
    key.blue = static_cast<png_uint_16>(s.transRgb[2]);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows;
  Bytes samples = s.samples;
  samples.resize(rowBytes * s.height);
  for (int y = 0; y < s.height; ++y) rows.push_back(samples.data() + rowBytes * y);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes referencePngRgba(const Bytes& data, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return out;
}

Bytes encodeJpeg(const JpegSpec& s) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = s.width;
  c.image_height = s.height;
  c.input_components = s.components;
  c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (s.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const size_t rowBytes = size_t(s.width) * s.components;
  Bytes samples = s.samples;
  samples.resize(rowBytes * s.height);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = samples.data() + rowBytes * c.next_scanline;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  free(buffer);
  return out;
}

namespace {
struct ReferenceError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
void referenceErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<ReferenceError*>(c->err)->jump, 1); }
void referenceQuiet(j_common_ptr) {}

bool referenceDecode(jpeg_decompress_struct* d, const Bytes& jpeg, Bytes* out, int* width, int* height, int* components) {
  jpeg_mem_src(d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(d, TRUE);
  jpeg_start_decompress(d);
  *width = static_cast<int>(d->output_width);
  *height = static_cast<int>(d->output_height);
  *components = d->output_components;
  const size_t rowBytes = size_t(d->output_width) * d->output_components;
  out->resize(rowBytes * d->output_height);
  while (d->output_scanline < d->output_height) {
    JSAMPROW row = out->data() + rowBytes * d->output_scanline;
    jpeg_read_scanlines(d, &row, 1);
  }
  jpeg_finish_decompress(d);
  return true;
}
}  // namespace

Bytes referenceJpeg(const Bytes& jpeg, int* width, int* height, int* components) {
  jpeg_decompress_struct d;
  ReferenceError err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = referenceErrorExit;
  err.pub.output_message = referenceQuiet;
  jpeg_create_decompress(&d);
  Bytes out;
  bool ok = false;
  if (setjmp(err.jump) == 0) ok = referenceDecode(&d, jpeg, &out, width, height, components);
  jpeg_destroy_decompress(&d);
  return ok ? out : Bytes{};
}

void patchPngChunk(Bytes* png, size_t chunkOffset, size_t dataOffset, const Bytes& data) {
  Bytes& p = *png;
  std::memcpy(p.data() + chunkOffset + 8 + dataOffset, data.data(), data.size());
  const uint32_t length = uint32_t(p[chunkOffset]) << 24 | uint32_t(p[chunkOffset + 1]) << 16 |
                          uint32_t(p[chunkOffset + 2]) << 8 | p[chunkOffset + 3];
  const uint32_t crc = static_cast<uint32_t>(crc32(0, p.data() + chunkOffset + 4, length + 4));
  const size_t at = chunkOffset + 8 + length;
  p[at] = static_cast<uint8_t>(crc >> 24);
  p[at + 1] = static_cast<uint8_t>(crc >> 16);
  p[at + 2] = static_cast<uint8_t>(crc >> 8);
  p[at + 3] = static_cast<uint8_t>(crc);
}

Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

}  // namespace vorn::m3g::testing
