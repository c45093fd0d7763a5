#include "tests/lcdui/image_writers.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace vorn::test {

// ---- PNG ------------------------------------------------------------------------------------------

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}

struct PngReader {
  const Bytes* in;
  size_t at;
};
void pngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->at + length > r->in->size()) png_error(png, "read past the end");
  std::memcpy(data, r->in->data() + r->at, length);
  r->at += length;
}
void pngQuiet(png_structp, png_const_charp) {}

int channelsOf(int colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

}  // namespace

size_t pngRowBytes(const PngImage& image) {
  return (size_t{image.width} * channelsOf(image.colourType) * image.depth + 7) / 8;
}

Bytes writePng(const PngImage& image) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "libpng refused to write the test image\n");
    std::abort();
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  if (image.idatBytes != 0) png_set_compression_buffer_size(png, image.idatBytes);
  png_set_IHDR(png, info, image.width, image.height, image.depth, image.colourType,
               image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.filters >= 0) png_set_filter(png, 0, image.filters);
  std::vector<png_color> palette;
  for (uint32_t c : image.palette) {
    palette.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!image.paletteAlphas.empty()) {
    png_set_tRNS(png, info, image.paletteAlphas.data(), static_cast<int>(image.paletteAlphas.size()), nullptr);
  } else if (image.keyed) {
    png_color_16 key{};
    key.gray = image.keyGrey;
    key.red = image.keyRed;
    key.green = image.keyGreen;
    key.blue = image.keyBlue;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int passes = image.interlace ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passes; ++p) {
    for (const Bytes& row : image.rows) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool libpngRows(const Bytes& data, bool addAlpha, LibpngRows& out) {
  PngReader reader{&data, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngQuiet, pngQuiet);
  png_infop info = png_create_info_struct(png);
  // Nothing in this frame has a destructor: libpng's longjmp lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, pngRead);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (addAlpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t w = png_get_image_width(png, info);
  const uint32_t h = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  out.begin(w, h, channels);
  const size_t rowBytes = size_t{w} * static_cast<size_t>(channels);
  if (passes == 1) {
    out.samples.resize(rowBytes);
    for (uint32_t y = 0; y < h; ++y) {
      png_read_row(png, out.samples.data(), nullptr);
      out.row(y, out.samples.data());
    }
  } else {
    // The passes fill the whole image before any row is complete.
    out.samples.resize(rowBytes * h);
    out.rowPointers.resize(h);
    for (uint32_t y = 0; y < h; ++y) out.rowPointers[y] = out.samples.data() + rowBytes * y;
    png_read_image(png, out.rowPointers.data());
    for (uint32_t y = 0; y < h; ++y) out.row(y, out.rowPointers[y]);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::vector<uint32_t> libpngArgb(const Bytes& data, uint32_t* width, uint32_t* height) {
  struct Argb : LibpngRows {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    void begin(uint32_t imageWidth, uint32_t imageHeight, int) override {
      w = imageWidth;
      h = imageHeight;
      pixels.resize(size_t{w} * h);
    }
    void row(uint32_t y, const uint8_t* p) override {
      uint32_t* out = pixels.data() + size_t{y} * w;
      for (uint32_t x = 0; x < w; ++x, p += 4) out[x] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  } argb;
  if (!libpngRows(data, true, argb)) return {};
  if (width != nullptr) *width = argb.w;
  if (height != nullptr) *height = argb.h;
  return std::move(argb.pixels);
}

PngBuilder::PngBuilder() : bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A} {}

PngBuilder& PngBuilder::chunk(const char* type, const Bytes& data) {
  put32(bytes, static_cast<uint32_t>(data.size()));
  const size_t start = bytes.size();
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  put32(bytes, static_cast<uint32_t>(crc32(0, bytes.data() + start, static_cast<uInt>(data.size() + 4))));
  return *this;
}

PngBuilder& PngBuilder::header(uint32_t width, uint32_t height, int depth, int colourType, int interlace) {
  Bytes d;
  put32(d, width);
  put32(d, height);
  d.insert(d.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, static_cast<uint8_t>(interlace)});
  return chunk("IHDR", d);
}

PngBuilder& PngBuilder::imageData(const Bytes& filteredRows) {
  uLongf size = compressBound(static_cast<uLong>(filteredRows.size()));
  Bytes z(size);
  compress(z.data(), &size, filteredRows.data(), static_cast<uLong>(filteredRows.size()));
  z.resize(size);
  return chunk("IDAT", z);
}

PngBuilder& PngBuilder::end() { return chunk("IEND", {}); }

std::vector<std::pair<std::string, uint32_t>> pngChunks(const Bytes& png) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    out.emplace_back(std::string(reinterpret_cast<const char*>(png.data() + at + 4), 4), length);
    at += size_t{length} + 12;
  }
  return out;
}

// ---- GIF ------------------------------------------------------------------------------------------

namespace {

int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct GifReader {
  const Bytes* in;
  size_t at;
};
int gifRead(GifFileType* gif, GifByteType* data, int length) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(length), r->in->size() - r->at);
  std::memcpy(data, r->in->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

ColorMapObject* mapOf(const std::vector<uint32_t>& palette) {
  if (palette.empty()) return nullptr;
  std::vector<GifColorType> colours;
  for (uint32_t c : palette) {
    colours.push_back(GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  }
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "giflib refused to write the test image: %s\n", what);
    std::abort();
  }
}

}  // namespace

Bytes writeGif(const GifImage& image) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  check(gif != nullptr, "open");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = mapOf(image.globalPalette);
  check(EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, image.background, global) == GIF_OK, "screen");
  if (image.netscapeLoop) {
    static const GifByteType kLoop[3] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK, "leader");
    check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK, "block");
    check(EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK, "block");
    check(EGifPutExtensionTrailer(gif) == GIF_OK, "trailer");
  }
  if (image.transparentIndex >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = image.transparentIndex;
    GifByteType block[4];
    EGifGCBToExtension(&gcb, block);
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK, "control");
  }
  const GifFrame& f = image.frame;
  ColorMapObject* local = mapOf(f.localPalette);
  check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK, "image");
  // giflib writes the lines in the order given: interlaced frames take them pass by pass.
  std::vector<int> order;
  if (f.interlace) {
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
      for (int y = kStart[p]; y < f.height; y += kStep[p]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < f.height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<size_t>(f.width));
  for (int y : order) {
    std::memcpy(line.data(), f.pixels.data() + static_cast<size_t>(y) * f.width, line.size());
    check(EGifPutLine(gif, line.data(), f.width) == GIF_OK, "line");
  }
  check(EGifCloseFile(gif, &error) == GIF_OK, "close");
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

bool giflibFirstFrame(const Bytes& data, GiflibLines& out) {
  GifReader reader{&data, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &error);
  if (gif == nullptr) return false;
  bool ok = false;
  bool framed = false;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  while (!framed && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      while (block != nullptr && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
      if (block != nullptr) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    framed = true;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    std::vector<uint32_t> colours;
    for (int i = 0; map != nullptr && i < map->ColorCount; ++i) {
      const GifColorType c = map->Colors[i];
      colours.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
    }
    out.begin(gif->SWidth, gif->SHeight, frame.Left, frame.Top, frame.Width, frame.Height, colours);
    out.line.resize(static_cast<size_t>(frame.Width));
    // Interlaced lines come pass by pass; each goes to its row.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    ok = true;
    for (int p = 0; p < passes && ok; ++p) {
      for (int y = frame.Interlace ? kStart[p] : 0; y < frame.Height && ok; y += frame.Interlace ? kStep[p] : 1) {
        ok = DGifGetLine(gif, out.line.data(), frame.Width) == GIF_OK;
        if (ok) out.row(y, out.line.data());
      }
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

std::vector<uint8_t> giflibIndices(const Bytes& data) {
  struct Indices : GiflibLines {
    int width = 0;
    std::vector<uint8_t> pixels;
    void begin(int, int, int, int, int frameWidth, int frameHeight, const std::vector<uint32_t>&) override {
      width = frameWidth;
      pixels.resize(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight));
    }
    void row(int y, const uint8_t* indices) override {
      std::memcpy(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), indices, static_cast<size_t>(width));
    }
  } indices;
  if (!giflibFirstFrame(data, indices)) return {};
  return std::move(indices.pixels);
}

// ---- JPEG -----------------------------------------------------------------------------------------

namespace {

struct JpegTestErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void jpegTestErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegTestErrors*>(cinfo->err)->jump, 1); }
void jpegTestMessage(j_common_ptr) {}

}  // namespace

Bytes writeJpeg(const JpegImage& image) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.components;
  cinfo.in_color_space = image.components == 1 ? JCS_GRAYSCALE : image.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, image.quality, TRUE);
  if (image.fullChroma && image.components == 3) {
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (image.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = image.restartInterval;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.samples.data() +
                                        size_t{cinfo.next_scanline} * static_cast<size_t>(image.width) * image.components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

namespace {

bool libjpegDecode(const Bytes& data, Bytes& out, int& width, int& height) {
  jpeg_decompress_struct cinfo{};
  JpegTestErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpegTestErrorExit;
  errors.pub.output_message = jpegTestMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.resize(size_t{cinfo.output_width} * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + size_t{cinfo.output_scanline} * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Bytes libjpegRgb(const Bytes& data, int* width, int* height) {
  Bytes out;
  int w = 0, h = 0;
  if (!libjpegDecode(data, out, w, h)) return {};
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return out;
}

}  // namespace vorn::test
