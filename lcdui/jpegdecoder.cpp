// The JPEG decoder: libjpeg through a source manager that copies the data in pieces of 4096
// bytes, and an error exit that jumps back to the decoder.
//
// libjpeg reports errors by calling the error exit, which longjmps out of the library. So that
// the jump skips no C++ object, everything libjpeg and the jump touch lives in one trivially
// destructible record owned by jpegDecode, and the function that sets the jump buffer holds
// nothing with a destructor. The other way round, the sink may throw a Java exception (init: the
// image budget, a refused DIB section); it is only ever called between library calls, so the
// throw never crosses a libjpeg frame, and jpegDecode destroys the decompression object on every
// way out.
//
// The data is copied into the library's buffer rather than handed over in place because init
// may run a collection that moves the Java array the data pointer points into.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <type_traits>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "lcdui/image_decode.h"

namespace vorn {

namespace {

constexpr int32_t kInputBufferBytes = 4096;

// The source manager: the library's part first, then the caller's data pointer, the length left
// and the input buffer.
struct JpegSource {
  jpeg_source_mgr pub;
  const uint8_t** data;
  int32_t remaining;
  bool startOfFile;
  JOCTET buffer[kInputBufferBytes];
};

// The error manager, with the jump buffer directly behind the library's part.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegSource source;
};
static_assert(std::is_trivially_destructible_v<JpegDecoder>);

void jpg_initSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true; }

boolean jpg_fillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  int32_t n = src->remaining < kInputBufferBytes ? src->remaining : kInputBufferBytes;
  if (n > 0) {
    std::memcpy(src->buffer, *src->data, static_cast<size_t>(n));
    src->remaining -= n;
    *src->data += n;
  } else {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Data that ends early still gives an image: an end-of-image marker stands in for the rest.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->startOfFile = false;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void jpg_skipInputData(j_decompress_ptr cinfo, long count) {
  if (count < 1) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    jpg_fillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void jpg_termSource(j_decompress_ptr) {}

[[noreturn]] void jpg_errorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Everything between the jump buffer's setting and the last library call. Nothing here has a
// destructor; the decoder record is destroyed by the caller.
DecodeResult jpegRun(JpegDecoder& d, const uint8_t** data, int32_t length, ImageSink* sink) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  cinfo.err = jpeg_std_error(&d.errors.pub);
  d.errors.pub.error_exit = jpg_errorExit;
  if (setjmp(d.errors.jump) != 0) {
    return d.errors.pub.msg_code == JERR_OUT_OF_MEMORY ? DecodeResult::outOfMemory : DecodeResult::malformed;
  }
  jpeg_create_decompress(&cinfo);
  JpegSource& src = d.source;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.pub.init_source = jpg_initSource;
  src.pub.fill_input_buffer = jpg_fillInputBuffer;
  src.pub.skip_input_data = jpg_skipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = jpg_termSource;
  src.data = data;
  src.remaining = length;
  cinfo.src = &src.pub;
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  const DecodeResult begun = lcdui_beginImage(sink, cinfo.image_width, cinfo.image_height, false);
  if (begun != DecodeResult::ok) return begun;
  jpeg_start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, row, 1);
    sink->setRow(sink, static_cast<int32_t>(cinfo.output_scanline) - 1, row[0], nullptr, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return DecodeResult::ok;
}

}  // namespace

DecodeResult jpegDecode(const uint8_t** data, int32_t length, ImageSink* sink) {
  // Zeroed, so that destroying it is safe at any point (a null memory manager is no pool).
  JpegDecoder d{};
  struct Destroy {
    JpegDecoder& d;
    ~Destroy() { jpeg_destroy_decompress(&d.cinfo); }
  } destroy{d};
  return jpegRun(d, data, length, sink);
}

}  // namespace vorn
