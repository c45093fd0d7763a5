// Throughput of the engine's matrix math, image readers and inflate stream, each beside a
// reference measured in the same run: plain triple-loop products and Gauss-Jordan inverses, libpng's
// and libjpeg's own decodes, and zlib's one-shot uncompress. Run by hand from an optimised build.
#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "m3g/fixed_matrix.h"
#include "m3g/image2d.h"
#include "m3g/inflate_stream.h"
#include "m3g/transform.h"
#include "tests/m3g/image_codecs.h"

using namespace vorn::m3g;
using Clock = std::chrono::steady_clock;

namespace {

volatile float floatSink;
volatile int32_t intSink;

// Hides what p points to from the optimiser, so no run folds the constant inputs.
template <class T>
T* opaque(T* p) {
  asm volatile("" : "+r"(p) : : "memory");
  return p;
}

// Nanoseconds per call of f, over rounds of at least 0.1 s; the best of three rounds.
double measure(const std::function<void()>& f) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      for (int i = 0; i < 16; ++i) f();
      calls += 16;
      elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    } while (elapsed < 1e8);
    best = std::min(best, elapsed / calls);
  }
  return best;
}

void report(const char* what, double engine, const char* referenceName, double reference) {
  std::printf("%-34s %10.1f ns   %-28s %10.1f ns   ratio %.2f\n", what, engine, referenceName, reference,
              engine / reference);
}

void plainProduct(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = s;
    }
}

void plainFixedProduct(const int32_t* a, const int32_t* b, int32_t* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      uint32_t s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<uint32_t>((int64_t{a[4 * r + k]} * b[4 * k + c]) >> 16);
      out[4 * r + c] = static_cast<int32_t>(s);
    }
}

bool gaussJordan(const float* m, float* out) {
  float a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[4 * i + j] : (j - 4 == i ? 1.0f : 0.0f);
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
    if (a[p][c] == 0) return false;
    for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[p][j]);
    const float d = 1.0f / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const float f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = a[i][j + 4];
  return true;
}

// libjpeg's own memory source into a buffer the caller keeps, with the engine's memory limit.
int32_t plainJpegDecode(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  c.mem->max_memory_to_use = 1000000;
  jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&c, TRUE);
  jpeg_start_decompress(&c);
  const size_t row = size_t{c.output_width} * c.output_components;
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = out.data() + row * c.output_scanline;
    jpeg_read_scanlines(&c, &r, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return out[row];
}

}  // namespace

int main() {
  float affineValues[16] = {0.8f, -0.6f, 0.1f, 3, 0.6f, 0.8f, 0.2f, -1, -0.1f, 0.2f, 1.1f, 5, 0, 0, 0, 1};
  float projectiveValues[16] = {1.2f, 0.1f, 0.3f, 1, 0.2f, 0.9f, 0.1f, 2, 0.3f, 0.2f, 1.4f, 3, 0.1f, 0.2f, 0.3f, 1};
  Transform a, p;
  a.setValues(affineValues);
  p.setValues(projectiveValues);
  float out[16];

  // Each run works on copies, as an operation on a scene's matrices would.
  for (auto [name, values, transform] : {std::tuple{"affine", affineValues, &a}, {"projective", projectiveValues, &p}}) {
    const std::string multiply = std::string("Transform multiply (") + name + ")";
    report(multiply.c_str(), measure([&, transform = transform] {
             Transform t = *opaque(transform);
             t.multiply(*opaque(transform));
             floatSink = t.m[5];
           }),
           "plain 4x4 product", measure([&, values = values] {
             float in[16];
             std::copy_n(opaque(values), 16, in);
             plainProduct(in, opaque(values), out);
             floatSink = opaque(out)[5];
           }));
    const std::string inverse = std::string("Transform inverse (") + name + ")";
    report(inverse.c_str(), measure([&, transform = transform] {
             Transform t = *opaque(transform);
             t.computeInverse();
             floatSink = t.m[5];
           }),
           "Gauss-Jordan, float", measure([&, values = values] {
             gaussJordan(opaque(values), out);
             floatSink = opaque(out)[5];
           }));
  }

  FixedMatrix fa, fp;
  fa.fromFloats(affineValues);
  fp.fromFloats(projectiveValues);
  int32_t fixedOut[16];
  report("FixedMatrix postMultiply (affine)", measure([&] {
           FixedMatrix t = *opaque(&fa);
           t.postMultiply(*opaque(&fa));
           intSink = t.m[5];
         }),
         "plain 16.16 product", measure([&] {
           plainFixedProduct(opaque(&fa)->m, opaque(&fa)->m, fixedOut);
           intSink = opaque(fixedOut)[5];
         }));
  report("FixedMatrix invert (projective)", measure([&] {
           FixedMatrix t = *opaque(&fp);
           t.invert();
           intSink = t.m[5];
         }),
         "Gauss-Jordan, float", measure([&] {
           gaussJordan(opaque(projectiveValues), out);
           floatSink = opaque(out)[5];
         }));

  testing::PngSpec png;
  png.width = 256;
  png.height = 256;
  png.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  png.samples.resize(256 * 256 * 4);
  for (size_t i = 0; i < png.samples.size(); ++i) png.samples[i] = static_cast<uint8_t>((i * 13) ^ (i >> 9));
  const testing::Bytes pngData = testing::encodePng(png);
  report("readPNG 256x256 RGBA", measure([&] {
           DecodedImage d;
           Image2D::readPNG(pngData.data(), pngData.size(), &d);
           d.release();
         }),
         "libpng png_image to RGBA", measure([&] {
           int w, h;
           intSink = static_cast<int32_t>(testing::referencePngRgba(pngData, &w, &h).size());
         }));

  testing::JpegSpec jpeg;
  jpeg.width = 320;
  jpeg.height = 240;
  jpeg.samples.resize(320 * 240 * 3);
  for (size_t i = 0; i < jpeg.samples.size(); ++i) jpeg.samples[i] = static_cast<uint8_t>((i / 3 % 320) + (i / 960));
  const testing::Bytes jpegData = testing::encodeJpeg(jpeg);
  std::vector<uint8_t> jpegOut(320 * 240 * 3);
  report("readJPEG 320x240 RGB", measure([&] {
           DecodedImage d;
           Image2D::readJPEG(jpegData.data(), jpegData.size(), &d);
           d.release();
         }),
         "libjpeg, jpeg_mem_src", measure([&] { intSink = plainJpegDecode(jpegData, jpegOut); }));

  std::vector<uint8_t> text(1 << 20);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("the engine's loader "[i % 20] + (i >> 12) % 3);
  uLongf zSize = compressBound(text.size());
  std::vector<uint8_t> z(zSize);
  compress(z.data(), &zSize, text.data(), text.size());
  z.resize(zSize);
  std::vector<uint8_t> plain(text.size());
  report("InflateStream 1 MB, 4 KB buffers", measure([&] {
           InflateStream* s = InflateStream::create(4096);
           auto* out = PinnedArray<uint8_t>::create(4096, nullptr);
           size_t fed = 0;
           for (;;) {
             if (s->read(out, 0, 4096) > 0) continue;
             if (s->getStatus() != InflateStream::kNeedsInput || fed == z.size()) break;
             const size_t n = std::min<size_t>(4096, z.size() - fed);
             auto* in = PinnedArray<uint8_t>::copyOf(z.data() + fed, static_cast<int32_t>(n), nullptr);
             s->setInput(in, in->count());
             PinnedArray<uint8_t>::release(in);
             fed += n;
           }
           PinnedArray<uint8_t>::release(out);
           InflateStream::close(s);
         }),
         "zlib uncompress, one shot", measure([&] {
           uLongf n = plain.size();
           uncompress(plain.data(), &n, z.data(), z.size());
         }));
  return 0;
}
