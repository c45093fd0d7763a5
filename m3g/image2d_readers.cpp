// The PNG and JPEG readers of Image2D: libpng and libjpeg over data held in memory.
//
// Both libraries report errors by calling back into us, and the callbacks leave through longjmp to
// a recovery point, never by a C++ exception (which must not cross the libraries' C frames). Each
// recovery point sits in a small function of its own whose state lives in the caller's frame and
// is reached through a pointer that is set before setjmp, so nothing the recovery path reads is an
// automatic variable changed after setjmp. No object with a destructor lives in those frames.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "m3g/image2d.h"

namespace vorn::m3g {

namespace {

bool validDimensions(uint64_t width, uint64_t height) {
  return width >= 1 && width <= kMaxImageDimension && height >= 1 && height <= kMaxImageDimension;
}

// ---- PNG -----------------------------------------------------------------------------------------

struct PngCursor {
  const uint8_t* current;
  const uint8_t* end;
};

void m3g_pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void m3g_pngWarning(png_structp, png_const_charp) {}
png_voidp m3g_pngMalloc(png_structp, png_alloc_size_t size) { return m3g_alloc(size); }
void m3g_pngFree(png_structp, png_voidp block) { m3g_free(block); }

void m3g_pngReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* cursor = static_cast<PngCursor*>(png_get_io_ptr(png));
  if (count > static_cast<size_t>(cursor->end - cursor->current)) png_error(png, "Read Error");
  std::memcpy(out, cursor->current, count);
  cursor->current += count;
}

enum class PngKey : uint8_t { None, Gray, Rgb };

struct PngReader {
  PngCursor cursor;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool readingRows = false;  // an error from here on keeps the rows read so far
  DecodedImage image;
  png_bytep* rows = nullptr;
  size_t rowBytes = 0;  // one stored row in source layout, the alpha of a key included
  int bitDepth = 8;
  int scale = 1;  // widens gray levels below 8 bits to 0..255
  PngKey key = PngKey::None;
  uint8_t keyValue[3] = {};
};

// Reads the header, sets the transformations and reads the rows. False when it failed before the
// pixel buffer existed; true once rows were read, completely or up to an error.
bool readPngImage(PngReader* r) {
  if (setjmp(png_jmpbuf(r->png))) return r->readingRows;
  png_set_read_fn(r->png, &r->cursor, m3g_pngReadFromMemory);
  png_read_info(r->png, r->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(r->png, r->info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (!validDimensions(width, height)) return false;
  png_bytep transAlpha = nullptr;
  int numTrans = 0;
  png_color_16p transColor = nullptr;
  const bool trns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0 &&
                    png_get_tRNS(r->png, r->info, &transAlpha, &numTrans, &transColor) != 0;
  if (depth == 16) png_set_strip_16(r->png);
  if (depth < 8) png_set_packing(r->png);
  r->bitDepth = depth;
  r->scale = depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1;
  const bool keyed = trns && depth != 16 && transColor != nullptr;
  int channels = 0;  // what libpng delivers per pixel
  int stored = 0;    // what a stored row holds per pixel
  DecodedImage& im = r->image;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      channels = 1;
      stored = keyed ? 2 : 1;
      im.format = keyed ? ImageFormat::LUMINANCE_ALPHA : ImageFormat::LUMINANCE;
      if (keyed) {
        r->key = PngKey::Gray;
        r->keyValue[0] = static_cast<uint8_t>(transColor->gray * r->scale);
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      channels = 3;
      stored = keyed ? 4 : 3;
      im.format = keyed ? ImageFormat::RGBA : ImageFormat::RGB;
      if (keyed) {
        r->key = PngKey::Rgb;
        r->keyValue[0] = static_cast<uint8_t>(transColor->red * r->scale);
        r->keyValue[1] = static_cast<uint8_t>(transColor->green * r->scale);
        r->keyValue[2] = static_cast<uint8_t>(transColor->blue * r->scale);
      }
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(r->png, r->info, &entries, &count) == 0 || count < 1) return false;
      const bool alpha = trns && transAlpha != nullptr;
      const int entryBytes = alpha ? 4 : 3;
      im.format = alpha ? ImageFormat::RGBA : ImageFormat::RGB;
      im.paletteBytes = count * entryBytes;
      im.palette = static_cast<uint8_t*>(m3g_alloc(static_cast<size_t>(im.paletteBytes)));
      if (im.palette == nullptr) return false;
      for (int i = 0; i < count; ++i) {
        uint8_t* e = im.palette + i * entryBytes;
        e[0] = entries[i].red;
        e[1] = entries[i].green;
        e[2] = entries[i].blue;
        if (alpha) e[3] = i < numTrans ? transAlpha[i] : 255;
      }
      channels = 1;
      stored = 1;
      break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      stored = 2;
      im.format = ImageFormat::LUMINANCE_ALPHA;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      stored = 4;
      im.format = ImageFormat::RGBA;
      break;
    default:
      return false;
  }
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  // The rows libpng will write must be exactly what the buffer is laid out for.
  if (png_get_rowbytes(r->png, r->info) != size_t{width} * channels) return false;
  r->rowBytes = size_t{width} * stored;
  const size_t bytes = r->rowBytes * height;
  im.pixels = static_cast<uint8_t*>(m3g_alloc(bytes));
  r->rows = static_cast<png_bytep*>(m3g_alloc(sizeof(png_bytep) * height));
  if (im.pixels == nullptr || r->rows == nullptr) return false;
  // Rows a truncated stream never delivers stay zero.
  std::memset(im.pixels, 0, bytes);
  for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = im.pixels + r->rowBytes * y;
  im.width = static_cast<int32_t>(width);
  im.height = static_cast<int32_t>(height);
  r->readingRows = true;
  png_read_image(r->png, r->rows);
  png_read_end(r->png, nullptr);
  return true;
}

// Gray levels below 8 bits widened to 0..255, and key transparency turned into an alpha channel
// (each row expanded in place from its end).
void finishPngRows(PngReader& r) {
  DecodedImage& im = r.image;
  if (im.palette == nullptr && r.bitDepth < 8) {
    const size_t bytes = r.rowBytes * im.height;
    for (size_t i = 0; i < bytes; ++i) im.pixels[i] = static_cast<uint8_t>(im.pixels[i] * r.scale);
  }
  if (r.key == PngKey::None) return;
  for (int32_t y = 0; y < im.height; ++y) {
    uint8_t* row = im.pixels + r.rowBytes * y;
    for (int32_t x = im.width - 1; x >= 0; --x) {
      if (r.key == PngKey::Gray) {
        const uint8_t g = row[x];
        row[2 * x] = g;
        row[2 * x + 1] = g == r.keyValue[0] ? 0 : 255;
      } else {
        const uint8_t red = row[3 * x], green = row[3 * x + 1], blue = row[3 * x + 2];
        const bool isKey = red == r.keyValue[0] && green == r.keyValue[1] && blue == r.keyValue[2];
        row[4 * x] = red;
        row[4 * x + 1] = green;
        row[4 * x + 2] = blue;
        row[4 * x + 3] = isKey ? 0 : 255;
      }
    }
  }
}

// ---- JPEG ----------------------------------------------------------------------------------------

constexpr size_t kJpegWindow = 4096;
constexpr long kJpegMaxMemory = 1000000;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf recovery;
};

struct JpegMemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t length;
  size_t position;  // bytes already handed to libjpeg
  JOCTET* buffer;   // kJpegWindow bytes
};

JpegMemorySource* sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegMemorySource*>(cinfo->src); }

void m3g_jpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1); }
void m3g_jpegOutputMessage(j_common_ptr) {}

void m3g_jpegInitSource(j_decompress_ptr cinfo) { sourceOf(cinfo)->position = 0; }

boolean m3g_jpegFillInputBuffer(j_decompress_ptr cinfo) {
  JpegMemorySource* s = sourceOf(cinfo);
  const size_t n = std::min(s->length - s->position, kJpegWindow);
  if (n == 0) {
    // Past the end: a fake EOI marker lets libjpeg finish what it has.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  std::memcpy(s->buffer, s->data + s->position, n);
  s->position += n;
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = n;
  return TRUE;
}

void m3g_jpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegMemorySource* s = sourceOf(cinfo);
  size_t n = static_cast<size_t>(count);
  while (n > s->pub.bytes_in_buffer) {
    n -= s->pub.bytes_in_buffer;
    m3g_jpegFillInputBuffer(cinfo);
  }
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}

void m3g_jpegTermSource(j_decompress_ptr) {}

struct JpegReader {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  bool created = false;
  const uint8_t* data = nullptr;
  size_t length = 0;
  DecodedImage image;
};

// Any libjpeg error returns here as a failure.
bool readJpegImage(JpegReader* r) {
  r->cinfo.err = jpeg_std_error(&r->errors.pub);
  r->errors.pub.error_exit = m3g_jpegErrorExit;
  r->errors.pub.output_message = m3g_jpegOutputMessage;
  if (setjmp(r->errors.recovery)) return false;
  jpeg_CreateDecompress(&r->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  r->created = true;
  // Images that need more than this (large progressive ones) would need a backing store, which
  // does not exist: libjpeg reports that as an error.
  r->cinfo.mem->max_memory_to_use = kJpegMaxMemory;
  auto common = reinterpret_cast<j_common_ptr>(&r->cinfo);
  auto* s = static_cast<JpegMemorySource*>((*r->cinfo.mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(JpegMemorySource)));
  s->buffer = static_cast<JOCTET*>((*r->cinfo.mem->alloc_small)(common, JPOOL_PERMANENT, kJpegWindow));
  s->pub.init_source = m3g_jpegInitSource;
  s->pub.fill_input_buffer = m3g_jpegFillInputBuffer;
  s->pub.skip_input_data = m3g_jpegSkipInputData;
  s->pub.resync_to_restart = jpeg_resync_to_restart;
  s->pub.term_source = m3g_jpegTermSource;
  s->pub.next_input_byte = nullptr;
  s->pub.bytes_in_buffer = 0;
  s->data = r->data;
  s->length = r->length;
  s->position = 0;
  r->cinfo.src = &s->pub;
  jpeg_read_header(&r->cinfo, TRUE);
  if (!validDimensions(r->cinfo.image_width, r->cinfo.image_height)) return false;
  jpeg_start_decompress(&r->cinfo);
  const int components = r->cinfo.output_components;
  // CMYK and YCCK images have no Image2D format.
  if (components != 1 && components != 3) return false;
  if (!validDimensions(r->cinfo.output_width, r->cinfo.output_height)) return false;
  const size_t rowBytes = size_t{r->cinfo.output_width} * components;
  r->image.pixels = static_cast<uint8_t*>(m3g_alloc(rowBytes * r->cinfo.output_height));
  if (r->image.pixels == nullptr) return false;
  while (r->cinfo.output_scanline < r->cinfo.output_height) {
    JSAMPROW row = r->image.pixels + rowBytes * r->cinfo.output_scanline;
    if (jpeg_read_scanlines(&r->cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&r->cinfo);
  r->image.width = static_cast<int32_t>(r->cinfo.output_width);
  r->image.height = static_cast<int32_t>(r->cinfo.output_height);
  r->image.format = components == 3 ? ImageFormat::RGB : ImageFormat::LUMINANCE;
  return true;
}

}  // namespace

bool Image2D::readPNG(const uint8_t* data, size_t length, DecodedImage* out) {
  if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  PngReader r;
  r.cursor = {data, data + length};
  r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, m3g_pngError, m3g_pngWarning, nullptr,
                                   m3g_pngMalloc, m3g_pngFree);
  if (r.png == nullptr) return false;
  r.info = png_create_info_struct(r.png);
  const bool read = r.info != nullptr && readPngImage(&r);
  if (read) finishPngRows(r);
  m3g_free(r.rows);
  png_destroy_read_struct(&r.png, r.info != nullptr ? &r.info : nullptr, nullptr);
  if (!read) {
    r.image.release();
    return false;
  }
  *out = r.image;
  return true;
}

bool Image2D::readJPEG(const uint8_t* data, size_t length, DecodedImage* out) {
  if (data == nullptr) return false;
  JpegReader r;
  r.data = data;
  r.length = length;
  const bool read = readJpegImage(&r);
  if (r.created) jpeg_destroy_decompress(&r.cinfo);
  if (!read) {
    r.image.release();
    return false;
  }
  *out = r.image;
  return true;
}

}  // namespace vorn::m3g
