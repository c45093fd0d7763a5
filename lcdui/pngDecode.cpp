// The PNG decoder: chunks with their CRC-32, the header's checks, PLTE and tRNS (a key colour
// where one colour is transparent, an alpha plane otherwise), all IDAT data inflated at once,
// unfiltering, Adam7, samples reduced to 8 bits, rows through the image sink.
//
// Sizes are 64-bit throughout: a row of a 65535-pixel RGBA image at 16 bits holds 524,281 bytes
// and its passes billions, far beyond what 16 or 32 bits hold.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/native_text.h"
#include "lcdui/image_decode.h"
#include "port/vorn_display.h"

namespace vorn {

namespace {

constexpr uint32_t kChunkIHDR = 0x49484452;
constexpr uint32_t kChunkPLTE = 0x504C5445;
constexpr uint32_t kChunkTRNS = 0x74524E53;
constexpr uint32_t kChunkIDAT = 0x49444154;
constexpr uint32_t kChunkIEND = 0x49454E44;

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

// Adam7 passes 0 to 6; index 7 (every row and column) serves images without interlacing.
constexpr int kPasses = 7;
constexpr int kWholeImage = 7;
constexpr uint8_t kColumnStart[8] = {0, 4, 0, 2, 0, 1, 0, 0};
constexpr uint8_t kColumnStep[8] = {8, 8, 4, 4, 2, 2, 1, 1};
constexpr uint8_t kRowStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr uint8_t kRowStep[8] = {8, 8, 8, 4, 4, 2, 2, 1};

uint32_t readBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t readBe16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

uint16_t pixelOf(uint32_t colour) { return Vorn_rgb888To565(colour & 0xFFFFFF); }

struct PngState {
  // IHDR
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 0;
  uint8_t colourType = 0;
  uint8_t compression = 0;
  uint8_t filter = 0;
  uint8_t interlace = 0;
  bool headerValid = false;
  uint32_t channels = 0;      // samples per pixel
  uint32_t filterStep = 0;    // bytes per complete pixel, at least 1
  // Palette: 0x00RRGGBB; after a tRNS on an indexed image the top byte holds 255 - alpha.
  uint32_t palette[256] = {};
  uint32_t paletteCount = 0;  // 0 until PLTE or the grey ramp
  bool alphaPlane = false;    // a palette tRNS holds alphas strictly between 0 and 255
  uint32_t lastAlphaIndex = 0;
  bool seenTrns = false;
  bool seenIdat = false;
  // Per pass (kWholeImage without interlacing): bytes per row with the filter byte (0 when the
  // pass has no column), its columns and its rows.
  uint64_t rowBytes[8] = {};
  uint64_t columns[8] = {};
  uint64_t rows[8] = {};
};

bool hasAlphaSamples(const PngState& s) { return s.colourType == kGreyAlpha || s.colourType == kRgba; }
bool isRgb(const PngState& s) { return s.colourType == kRgb || s.colourType == kRgba; }

// ---- Chunks ------------------------------------------------------------------------------------

struct Chunk {
  uint32_t type;
  uint32_t length;
};

// Reads the next chunk's length and type and checks its CRC (except for PLTE and IEND, whose
// CRC is not checked); the input is left at the chunk's data. False when fewer than 8 bytes are
// left, the chunk runs past the end of the data, or its CRC does not match.
bool png_readChunk(DecodeInput& in, Chunk& chunk) {
  if (in.remaining < 8) return false;
  const uint8_t* p = in.at();
  chunk.length = readBe32(p);
  chunk.type = readBe32(p + 4);
  if (uint64_t{chunk.length} + 12 > static_cast<uint64_t>(in.remaining)) return false;
  if (chunk.type != kChunkPLTE && chunk.type != kChunkIEND) {
    if (Vorn_crc32(0, p + 4, chunk.length + 4) != readBe32(p + 8 + chunk.length)) return false;
  }
  in.skip(8);
  return true;
}

// Past the chunk's data and CRC.
void skipChunk(DecodeInput& in, const Chunk& chunk) { in.skip(int64_t{chunk.length} + 4); }

// ---- Header --------------------------------------------------------------------------------------

void png_readHeader(const uint8_t* p, PngState& s) {
  s.width = readBe32(p);
  s.height = readBe32(p + 4);
  s.depth = p[8];
  s.colourType = p[9];
  s.compression = p[10];
  s.filter = p[11];
  s.interlace = p[12];
}

bool png_checkHeader(PngState& s) {
  if (s.width < 1 || s.height < 1 || s.compression != 0 || s.filter != 0 || s.interlace > 1) return false;
  const uint8_t d = s.depth;
  if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) return false;
  switch (s.colourType) {
    case kGrey: s.channels = 1; break;
    case kIndexed: if (d > 8) return false; s.channels = 1; break;
    case kRgb: if (d < 8) return false; s.channels = 3; break;
    case kGreyAlpha: if (d < 8) return false; s.channels = 2; break;
    case kRgba: if (d < 8) return false; s.channels = 4; break;
    default: return false;
  }
  s.filterStep = (s.channels * d + 7) >> 3;
  return true;
}

// Bytes per row of a pass, filter byte included; 0 when the pass has no column.
uint64_t png_rowBytes(int pass, const PngState& s) {
  const uint64_t columns = s.width > kColumnStart[pass] ? (s.width - kColumnStart[pass] + kColumnStep[pass] - 1) / kColumnStep[pass] : 0;
  return columns == 0 ? 0 : 1 + (columns * s.channels * s.depth + 7) / 8;
}

// Row lengths and row counts of every pass; the total bytes of inflated data.
uint64_t passSizes(PngState& s) {
  uint64_t total = 0;
  const int first = s.interlace != 0 ? 0 : kWholeImage;
  const int last = s.interlace != 0 ? kPasses - 1 : kWholeImage;
  for (int p = first; p <= last; ++p) {
    s.columns[p] = s.width > kColumnStart[p] ? (s.width - kColumnStart[p] + kColumnStep[p] - 1) / kColumnStep[p] : 0;
    s.rowBytes[p] = png_rowBytes(p, s);
    s.rows[p] = s.height > kRowStart[p] ? (s.height - kRowStart[p] + kRowStep[p] - 1) / kRowStep[p] : 0;
    if (s.rowBytes[p] == 0) s.rows[p] = 0;
    total += s.rowBytes[p] * s.rows[p];
  }
  return total;
}

// ---- Transparency --------------------------------------------------------------------------------

// A tRNS chunk (the input at its data, which is read before the alpha plane is allocated: that
// may move it). Grey and RGB images get a key colour; indexed images a key colour when their
// alphas are 0 and 255 only, else an alpha plane. A chunk too short for its colour type is
// ignored; an indexed image's entries beyond the 256th are not read.
DecodeResult png_transparency(DecodeInput& in, ImageSink* sink, uint32_t length, PngState& s) {
  const uint8_t* p = in.at();
  if (s.colourType == kGrey) {
    if (length < 2) return DecodeResult::ok;
    const uint32_t g = readBe16(p);
    if (s.depth < 16 && g >= (1u << s.depth)) return DecodeResult::ok;
    const uint32_t index = s.depth == 16 ? g >> 8 : g;
    // Nudged when a neighbouring level has the same RGB565 pixel, so that only this level's
    // pixels become the key colour: the first flip of a low bit that changes the pixel stays.
    uint32_t& entry = s.palette[index];
    const uint16_t pixel = pixelOf(entry);
    const bool shared = (index > 0 && pixelOf(s.palette[index - 1]) == pixel) ||
                        (index + 1 < s.paletteCount && pixelOf(s.palette[index + 1]) == pixel);
    if (shared) {
      for (uint32_t bit = 0; bit < 8; ++bit) {
        if (pixelOf(entry ^ (1u << bit)) != pixel) {
          entry ^= 1u << bit;
          break;
        }
      }
      const DecodeResult r = lcdui_setPalette(sink, s.palette, static_cast<int32_t>(s.paletteCount));
      if (r != DecodeResult::ok) return r;
    }
    sink->setTransparent(sink, entry, static_cast<int32_t>(index));
    return DecodeResult::ok;
  }
  if (s.colourType == kRgb) {
    if (length < 6) return DecodeResult::ok;
    const int low = s.depth == 8 ? 1 : 0;  // depth 8: the low bytes; depth 16: the high bytes
    sink->setTransparent(sink, uint32_t{p[low]} << 16 | uint32_t{p[2 + low]} << 8 | p[4 + low], -1);
    return DecodeResult::ok;
  }
  // Indexed.
  const uint32_t n = length < 256 ? length : 256;
  bool zero = false;
  bool between = false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = p[i];
    s.palette[i] = (s.palette[i] & 0xFFFFFF) | (255 - a) << 24;
    zero |= a == 0;
    between |= a != 0 && a != 255;
  }
  if (between) {
    s.alphaPlane = true;
    s.lastAlphaIndex = n - 1;
    return lcdui_addAlphaPlane(sink, s.width, s.height);
  }
  if (!zero) return DecodeResult::ok;
  const auto transparent = [&s](uint32_t i) { return (s.palette[i] >> 24) == 0xFF; };
  bool changed = false;
  for (uint32_t i = 0; i < n; ++i) {
    if (!transparent(i) || lcdui_findPaletteColour(s.palette, s.paletteCount, pixelOf(s.palette[i]), static_cast<int32_t>(i)) < 0) continue;
    const uint32_t old = s.palette[i];
    lcdui_uniqueColour(s.palette, s.paletteCount, i);
    if (s.palette[i] == old) continue;
    changed = true;
    for (uint32_t j = i + 1; j < n; ++j) {
      if (s.palette[j] == old) s.palette[j] = s.palette[i];
    }
  }
  if (changed) {
    const DecodeResult r = lcdui_setPalette(sink, s.palette, static_cast<int32_t>(s.paletteCount));
    if (r != DecodeResult::ok) return r;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (transparent(i)) sink->setTransparent(sink, s.palette[i] & 0xFFFFFF, static_cast<int32_t>(i));
  }
  return DecodeResult::ok;
}

// ---- Rows ----------------------------------------------------------------------------------------

uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter of pixels of Bpp bytes (a row of n bytes holds whole pixels, or single
// bytes of packed samples when Bpp is 1). Sub, Average and Paeth make each byte depend on the byte
// one pixel to its left: the previous pixel (and for Paeth the one above it) is kept in
// registers, not read back from the row just written, so that the chain runs at the speed of the
// arithmetic.
template <uint32_t Bpp>
void unfilterRow(uint8_t type, uint8_t* x, uint64_t n, const uint8_t* prior) {
  uint8_t left[Bpp] = {};    // the pixel to the left; 0 left of the first
  uint8_t upLeft[Bpp] = {};  // the pixel above that one
  switch (type) {
    case 1:  // Sub
      for (uint64_t i = 0; i < n; i += Bpp) {
        for (uint32_t k = 0; k < Bpp; ++k) left[k] = x[i + k] = static_cast<uint8_t>(x[i + k] + left[k]);
      }
      break;
    case 2:  // Up
      if (prior == nullptr) break;
      for (uint64_t i = 0; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + prior[i]);
      break;
    case 3:  // Average
      for (uint64_t i = 0; i < n; i += Bpp) {
        for (uint32_t k = 0; k < Bpp; ++k) {
          const uint32_t up = prior != nullptr ? prior[i + k] : 0;
          left[k] = x[i + k] = static_cast<uint8_t>(x[i + k] + ((left[k] + up) >> 1));
        }
      }
      break;
    case 4:  // Paeth; on a first row the predictor is the left neighbour
      if (prior == nullptr) return unfilterRow<Bpp>(1, x, n, nullptr);
      for (uint64_t i = 0; i < n; i += Bpp) {
        for (uint32_t k = 0; k < Bpp; ++k) {
          const uint8_t up = prior[i + k];
          left[k] = x[i + k] = static_cast<uint8_t>(x[i + k] + paeth(left[k], up, upLeft[k]));
          upLeft[k] = up;
        }
      }
      break;
    default:  // 0 None; unknown types leave the row as it is
      break;
  }
}

// Undoes one row's filter in place (x: the row after its filter byte; prior: the previous row of
// the pass after its filter byte, null on the pass's first row, which counts as zeros).
void png_unfilter(uint8_t type, uint8_t* x, uint64_t length, const uint8_t* prior, uint32_t bpp) {
  switch (bpp) {  // the pixel sizes a valid header gives
    case 1: return unfilterRow<1>(type, x, length, prior);
    case 2: return unfilterRow<2>(type, x, length, prior);
    case 3: return unfilterRow<3>(type, x, length, prior);
    case 4: return unfilterRow<4>(type, x, length, prior);
    case 6: return unfilterRow<6>(type, x, length, prior);
    case 8: return unfilterRow<8>(type, x, length, prior);
    default: break;
  }
}

// One row of a pass converted to what the sink takes: one byte per pixel (grey level or palette
// index) or three (red, green, blue) at columns start, start + step, ...; alpha bytes into
// alphaOut when it is given (the alpha samples, or the indexed image's tRNS alphas).
void png_convertRow(const uint8_t* src, uint64_t columns, const PngState& s, uint8_t* out, uint8_t* alphaOut,
                    uint64_t start, uint64_t step) {
  const uint32_t depth = s.depth;
  if (depth < 8) {
    const uint32_t mask = (1u << depth) - 1;
    const uint32_t perByte = 8 / depth;
    for (uint64_t i = 0, x = start; i < columns; ++i, x += step) {
      const uint32_t shift = 8 - depth * (static_cast<uint32_t>(i % perByte) + 1);
      out[x] = static_cast<uint8_t>((src[i / perByte] >> shift) & mask);
    }
  } else {
    // Depths 8 and 16: the first (most significant) byte of every sample.
    const uint64_t sampleBytes = depth / 8;
    const uint64_t pixelBytes = sampleBytes * s.channels;
    switch (s.colourType) {
      case kGrey:
      case kIndexed:
        for (uint64_t i = 0, x = start; i < columns; ++i, x += step) out[x] = src[i * pixelBytes];
        break;
      case kGreyAlpha:
        for (uint64_t i = 0, x = start; i < columns; ++i, x += step) {
          out[x] = src[i * pixelBytes];
          alphaOut[x] = src[i * pixelBytes + sampleBytes];
        }
        break;
      case kRgb:
        for (uint64_t i = 0, x = start; i < columns; ++i, x += step) {
          const uint8_t* p = src + i * pixelBytes;
          out[3 * x] = p[0];
          out[3 * x + 1] = p[sampleBytes];
          out[3 * x + 2] = p[2 * sampleBytes];
        }
        break;
      case kRgba:
        for (uint64_t i = 0, x = start; i < columns; ++i, x += step) {
          const uint8_t* p = src + i * pixelBytes;
          out[3 * x] = p[0];
          out[3 * x + 1] = p[sampleBytes];
          out[3 * x + 2] = p[2 * sampleBytes];
          alphaOut[x] = p[3 * sampleBytes];
        }
        break;
      default:
        break;
    }
  }
  if (s.alphaPlane && alphaOut != nullptr) {
    // Indexed with tRNS alphas: entries past the chunk's last are opaque.
    for (uint64_t i = 0, x = start; i < columns; ++i, x += step) {
      const uint32_t index = out[x];
      alphaOut[x] = index > s.lastAlphaIndex ? 255 : static_cast<uint8_t>(255 - (s.palette[index] >> 24));
    }
  }
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

Buffer allocate(uint64_t bytes, bool zeroed) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  return Buffer(static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
}

// Unfilters every row of every pass in place, then hands the image to the sink row by row.
DecodeResult png_decodeRows(uint8_t* data, ImageSink* sink, const PngState& s) {
  const int first = s.interlace != 0 ? 0 : kWholeImage;
  const int last = s.interlace != 0 ? kPasses - 1 : kWholeImage;
  uint8_t* passStart[8] = {};
  uint8_t* p = data;
  for (int pass = first; pass <= last; ++pass) {
    passStart[pass] = p;
    const uint8_t* prior = nullptr;
    for (uint64_t r = 0; r < s.rows[pass]; ++r, p += s.rowBytes[pass]) {
      png_unfilter(p[0], p + 1, s.rowBytes[pass] - 1, prior, s.filterStep);
      prior = p + 1;
    }
  }
  const int32_t rgb = isRgb(s) ? 1 : 0;
  if (s.interlace == 0 && s.depth == 8 && !hasAlphaSamples(s) && !s.alphaPlane) {
    // The unfiltered rows are what the sink takes.
    for (uint32_t y = 0; y < s.height; ++y) {
      sink->setRow(sink, static_cast<int32_t>(y), data + s.rowBytes[kWholeImage] * y + 1, nullptr, rgb);
    }
    return DecodeResult::ok;
  }
  const bool alpha = hasAlphaSamples(s) || s.alphaPlane;
  Buffer row = allocate(uint64_t{s.width} * (rgb != 0 ? 3 : 1), false);
  Buffer alphaRow = alpha ? allocate(s.width, false) : nullptr;
  if (row == nullptr || (alpha && alphaRow == nullptr)) return DecodeResult::outOfMemory;
  for (uint32_t y = 0; y < s.height; ++y) {
    for (int pass = first; pass <= last; ++pass) {
      if (y < kRowStart[pass] || (y - kRowStart[pass]) % kRowStep[pass] != 0 || s.rowBytes[pass] == 0) continue;
      const uint64_t r = (y - kRowStart[pass]) / kRowStep[pass];
      png_convertRow(passStart[pass] + s.rowBytes[pass] * r + 1, s.columns[pass], s, row.get(), alphaRow.get(),
                     kColumnStart[pass], kColumnStep[pass]);
    }
    sink->setRow(sink, static_cast<int32_t>(y), row.get(), alphaRow.get(), rgb);
  }
  return DecodeResult::ok;
}

// ---- IDAT ----------------------------------------------------------------------------------------

// A zlib inflate stream, ended however the decoding ends.
struct Inflater {
  z_stream z{};
  bool live = false;
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (live) inflateEnd(&z);
  }
  // 1 the stream ended, 0 more input or output is needed, -1 an error.
  int32_t run(const uint8_t* input, uint32_t inputLength) {
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = inputLength;
    for (;;) {
      const int r = inflate(&z, Z_NO_FLUSH);
      if (r == Z_STREAM_END) return 1;
      if (r == Z_BUF_ERROR) return 0;
      if (r != Z_OK) return -1;
      if (z.avail_in == 0 || z.avail_out == 0) return 0;
    }
  }
};

// The IDAT chunks, from the first (the input at its data): all of them inflated into one
// buffer, then the rows. The chunks must follow each other until the stream ends.
DecodeResult png_readImageData(DecodeInput& in, Chunk chunk, ImageSink* sink, PngState& s) {
  const uint64_t total = passSizes(s);
  Buffer data = allocate(total, true);  // zeros where a short stream leaves bytes unset
  if (data == nullptr) return DecodeResult::outOfMemory;
  Inflater inflater;
  if (inflateInit(&inflater.z) != Z_OK) return DecodeResult::outOfMemory;
  inflater.live = true;
  // zlib counts in 32 bits: the output is handed over in pieces.
  uint64_t produced = 0;
  for (;;) {
    uint64_t consumed = 0;
    int32_t r = 0;
    do {
      const uint64_t room = total - produced;
      inflater.z.next_out = data.get() + produced;
      inflater.z.avail_out = static_cast<uInt>(room < 0x40000000u ? room : 0x40000000u);
      const uInt before = inflater.z.avail_out;
      r = inflater.run(in.at() + consumed, chunk.length - static_cast<uint32_t>(consumed));
      consumed = chunk.length - inflater.z.avail_in;
      produced += before - inflater.z.avail_out;
    } while (r == 0 && inflater.z.avail_out == 0 && produced < total);
    skipChunk(in, chunk);
    if (r < 0) return DecodeResult::malformed;
    if (r == 1) break;
    if (!png_readChunk(in, chunk) || chunk.type != kChunkIDAT) return DecodeResult::malformed;
  }
  return png_decodeRows(data.get(), sink, s);
}

}  // namespace

DecodeResult pngDecode(const uint8_t** data, int32_t length, ImageSink* sink) {
  static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  DecodeInput in{data, int64_t{length} - 8};
  if (in.remaining <= 0 || std::memcmp(in.at(), kSignature, 8) != 0) return DecodeResult::malformed;
  *data += 8;
  PngState s;
  for (;;) {
    Chunk chunk;
    if (!png_readChunk(in, chunk)) return DecodeResult::malformed;
    switch (chunk.type) {
      case kChunkIHDR: {
        if (chunk.length < 13 || s.headerValid) return DecodeResult::malformed;
        png_readHeader(in.at(), s);
        if (!png_checkHeader(s)) return DecodeResult::malformed;
        s.headerValid = true;
        skipChunk(in, chunk);
        DecodeResult r = lcdui_beginImage(sink, s.width, s.height, hasAlphaSamples(s));
        if (r != DecodeResult::ok) return r;
        if (s.colourType == kGrey || s.colourType == kGreyAlpha) {
          // The grey ramp of the depth (16-bit samples are reduced to their first byte).
          const uint32_t levels = s.depth >= 8 ? 256 : 1u << s.depth;
          const uint32_t step = 0xFFFFFF / (levels - 1);
          for (uint32_t i = 0; i < levels; ++i) s.palette[i] = i * step;
          s.paletteCount = levels;
          r = lcdui_setPalette(sink, s.palette, static_cast<int32_t>(levels));
          if (r != DecodeResult::ok) return r;
        }
        continue;
      }
      case kChunkPLTE: {
        if (!s.headerValid || chunk.length == 0 || chunk.length > 768 || chunk.length % 3 != 0 ||
            s.paletteCount != 0 || s.seenTrns || s.seenIdat) {
          return DecodeResult::malformed;
        }
        const uint8_t* p = in.at();
        s.paletteCount = chunk.length / 3;
        for (uint32_t i = 0; i < s.paletteCount; ++i, p += 3) {
          s.palette[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
        if (s.colourType == kIndexed) {
          const DecodeResult r = lcdui_setPalette(sink, s.palette, static_cast<int32_t>(s.paletteCount));
          if (r != DecodeResult::ok) return r;
        }
        break;
      }
      case kChunkTRNS: {
        if (!s.headerValid || hasAlphaSamples(s) || s.seenIdat || (s.colourType == kIndexed && s.paletteCount == 0)) {
          return DecodeResult::malformed;
        }
        if (s.seenTrns) break;  // only the first counts
        s.seenTrns = true;
        const DecodeResult r = png_transparency(in, sink, chunk.length, s);
        if (r != DecodeResult::ok) return r;
        break;
      }
      case kChunkIDAT: {
        if (!s.headerValid || (s.colourType == kIndexed && s.paletteCount == 0)) return DecodeResult::malformed;
        if (s.seenIdat) break;  // data after the stream's end
        s.seenIdat = true;
        const DecodeResult r = png_readImageData(in, chunk, sink, s);
        if (r != DecodeResult::ok) return r;
        continue;  // the input is past the last IDAT already
      }
      case kChunkIEND:
        if (!s.headerValid) return DecodeResult::malformed;
        sink->finishAlpha(sink);
        return DecodeResult::ok;
      default:
        break;
    }
    skipChunk(in, chunk);
  }
}

}  // namespace vorn
