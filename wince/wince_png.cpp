// The screen's PNG writer (wince_png.h).
#include "wince_png.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace winsys {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;
constexpr size_t kPixelBytes = 3;

// deflate (RFC 1951) as the writer uses it: one final block with the fixed codes, literals, and
// matches one pixel back or one row up.
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr size_t kWindow = 32768;  // the farthest back a match may reach
constexpr int kEndOfBlock = 256;
// A match of 3 to 258 bytes costs at most 31 bits, a literal 9: never more than 11 bits a byte.
constexpr size_t kWorstBitsPerByte = 11;

// Bits as the stream takes them: the first bit in the lowest place.
struct Code {
  uint32_t bits;
  uint32_t count;
};

uint32_t reversed(uint32_t code, uint32_t count) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < count; ++i) out |= ((code >> i) & 1) << (count - 1 - i);
  return out;
}

// The fixed Huffman code of a literal byte (0-255) or of a symbol 256-287 (huffman codes go into
// the stream from their highest bit).
Code fixedSymbol(int symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

// Every literal's code and every match length's symbol with its extra bits, made once.
struct FixedCodes {
  Code literal[256];
  Code length[kMaxMatch + 1];

  FixedCodes() {
    for (int v = 0; v < 256; ++v) literal[v] = fixedSymbol(v);
    // The length symbols 257-285: their first lengths and extra bits.
    static constexpr uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int s = 0; s < 29; ++s) {
      const size_t last = s == 28 ? kMaxMatch : kBase[s + 1] - 1u;
      const Code symbol = fixedSymbol(257 + s);
      for (size_t n = kBase[s]; n <= last; ++n)
        length[n] = {symbol.bits | static_cast<uint32_t>(n - kBase[s]) << symbol.count, symbol.count + kExtra[s]};
    }
  }
};

const FixedCodes& fixedCodes() {
  static const FixedCodes codes;
  return codes;
}

// A match distance's symbol (five bits) with its extra bits.
Code distanceCode(size_t distance) {
  static constexpr uint16_t kBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  int s = 29;
  while (kBase[s] > distance) --s;
  const uint32_t extra = s < 4 ? 0 : static_cast<uint32_t>(s / 2 - 1);
  return {reversed(static_cast<uint32_t>(s), 5) | static_cast<uint32_t>(distance - kBase[s]) << 5, 5 + extra};
}

// Writes codes into memory that has room for them.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  // Up to 31 bits at once.
  void put(uint32_t bits, uint32_t count) {
    pending_ |= static_cast<uint64_t>(bits) << used_;
    used_ += count;
    if (used_ >= 32) {
      for (int i = 0; i < 4; ++i) *out_++ = static_cast<uint8_t>(pending_ >> (8 * i));
      pending_ >>= 32;
      used_ -= 32;
    }
  }
  void put(Code c) { put(c.bits, c.count); }
  // The rest, to the end of its last byte; where the writing ended.
  uint8_t* finish() {
    for (; used_ > 0; used_ = used_ > 8 ? used_ - 8 : 0) {
      *out_++ = static_cast<uint8_t>(pending_);
      pending_ >>= 8;
    }
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t pending_ = 0;
  uint32_t used_ = 0;
};

// How many of the first `most` pixels at `a` and `b` are the same (`b` may be `a` one pixel back).
size_t samePixels(const uint16_t* a, const uint16_t* b, size_t most) {
  size_t n = 0;
  for (; n + 4 <= most; n += 4) {
    uint64_t x, y;
    std::memcpy(&x, a + n, sizeof x);
    std::memcpy(&y, b + n, sizeof y);
    if (x != y) break;
  }
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// The deflate stream of the rows, one repeat run at a time: a run of bytes equal to those one row
// up or one pixel back goes out as matches when it ends.
class RowDeflater {
 public:
  RowDeflater(BitWriter& out, size_t rowBytes)
      : out_(out), codes_(fixedCodes()), up_(distanceCode(std::min(rowBytes, kWindow))), left_(distanceCode(kPixelBytes)) {}

  // A row of `pixels` (its bytes, filter byte first, in `bytes`), `above` the one before it or
  // null for the first row or rows too long to reach back over.
  void row(const uint16_t* pixels, const uint16_t* above, const uint8_t* bytes, size_t width) {
    // The filter byte is the same in every row: the run one row up goes on over it.
    if (above != nullptr) {
      if (run_ != Run::Up) flush(Run::Up);
      length_ += 1;
    } else {
      flush(Run::None);
      out_.put(codes_.literal[kFilterNone]);
    }
    for (size_t x = 0; x < width; ++x) {
      // The run that goes on takes every pixel it can; the first it cannot take ends it.
      if (run_ != Run::None) {
        const size_t n = samePixels(pixels + x, run_ == Run::Up ? above + x : pixels + x - 1, width - x);
        length_ += kPixelBytes * n;
        x += n;
        if (x == width) break;
      }
      const uint16_t p = pixels[x];
      if (above != nullptr && p == above[x]) {
        flush(Run::Up);
        length_ = kPixelBytes;
      } else if (x > 0 && p == pixels[x - 1]) {
        flush(Run::Left);
        length_ = kPixelBytes;
      } else {
        flush(Run::None);
        const uint8_t* b = bytes + 1 + kPixelBytes * x;
        const Code r = codes_.literal[b[0]], g = codes_.literal[b[1]], l = codes_.literal[b[2]];
        out_.put(r.bits | g.bits << r.count | l.bits << (r.count + g.count), r.count + g.count + l.count);
      }
    }
  }

  void finish() {
    flush(Run::None);
    out_.put(fixedSymbol(kEndOfBlock));
  }

 private:
  enum class Run { None, Up, Left };

  // Ends the run that goes on and starts one of `next` (of no bytes yet).
  void flush(Run next) {
    const Code distance = run_ == Run::Up ? up_ : left_;
    while (length_ >= kMinMatch) {
      // Pieces of at most 258 bytes, none shorter than 3.
      size_t n = std::min(length_, kMaxMatch);
      if (length_ - n > 0 && length_ - n < kMinMatch) n = length_ - kMinMatch;
      const Code l = codes_.length[n];
      out_.put(l.bits | distance.bits << l.count, l.count + distance.count);
      length_ -= n;
    }
    // Only a run over a filter byte alone is shorter than a match.
    if (length_ > 0) out_.put(codes_.literal[kFilterNone]);
    length_ = 0;
    run_ = next;
  }

  BitWriter& out_;
  const FixedCodes& codes_;
  const Code up_, left_;
  Run run_ = Run::None;
  size_t length_ = 0;  // the run's bytes so far
};

void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint32_t chunkCrc(const uint8_t* typeAndData, size_t length) {
  return static_cast<uint32_t>(crc32(0, typeAndData, static_cast<uInt>(length)));
}

}  // namespace

uint8_t* PngWriter::room(size_t bytes) {
  if (file_.size() - length_ < bytes) file_.resize(std::max(length_ + bytes, 2 * file_.size()));
  return file_.data() + length_;
}

void PngWriter::chunk(const char type[4], const uint8_t* data, size_t length) {
  uint8_t* at = room(8 + length + 4);
  put32(at, static_cast<uint32_t>(length));
  std::copy_n(type, 4, at + 4);
  if (length > 0) std::copy_n(data, length, at + 8);
  put32(at + 8 + length, chunkCrc(at + 4, 4 + length));
  length_ += 8 + length + 4;
}

bool PngWriter::encode(const uint16_t* pixels, int width, int height, size_t stride) {
  if (width <= 0 || height <= 0 || static_cast<size_t>(width) > stride) return false;
  const size_t rowBytes = 1 + kPixelBytes * static_cast<size_t>(width);
  // One IDAT chunk holds the image: a screen is far smaller than a chunk's limit.
  const uint64_t rawBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
  if (rawBytes > UINT32_MAX / 4) return false;
  length_ = 0;
  std::copy_n(kSignature, sizeof kSignature, room(sizeof kSignature));
  length_ += sizeof kSignature;
  uint8_t header[13];
  put32(header, static_cast<uint32_t>(width));
  put32(header + 4, static_cast<uint32_t>(height));
  header[8] = kBitDepth;
  header[9] = kColourTypeRgb;
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  chunk("IHDR", header, sizeof header);

  // The image data: a zlib stream (deflate, a 32 KB window, no dictionary) in one IDAT chunk.
  const size_t idat = length_;
  const size_t most = 8 + 2 + static_cast<size_t>(rawBytes * kWorstBitsPerByte / 8) + 16 + 4;
  uint8_t* at = room(most);
  std::copy_n("IDAT", 4, at + 4);
  at[8] = 0x78;
  at[9] = 0x01;
  BitWriter bits(at + 10);
  bits.put(1, 1);  // the final block
  bits.put(1, 2);  // of fixed codes
  RowDeflater deflater(bits, rowBytes);
  const bool reachUp = rowBytes <= kWindow;
  rows_.resize(2 * rowBytes);
  uint8_t* row = rows_.data();
  uint8_t* previous = row + rowBytes;
  uint32_t adler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = pixels + static_cast<size_t>(y) * stride;
    const uint16_t* above = y > 0 && reachUp ? in - stride : nullptr;
    if (above != nullptr && std::equal(in, in + width, above)) {
      std::swap(row, previous);  // the same bytes as the row before
    } else {
      uint8_t* out = row;
      *out++ = kFilterNone;
      // The platform's expansion of RGB565: the low bits zero.
      for (int x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        out[0] = static_cast<uint8_t>((p >> 11) << 3);
        out[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        out[2] = static_cast<uint8_t>((p & 0x1F) << 3);
        out += kPixelBytes;
      }
    }
    adler = static_cast<uint32_t>(adler32(adler, row, static_cast<uInt>(rowBytes)));
    deflater.row(in, above, row, static_cast<size_t>(width));
    std::swap(row, previous);
  }
  deflater.finish();
  uint8_t* end = bits.finish();
  put32(end, adler);
  end += 4;
  const size_t length = static_cast<size_t>(end - (at + 8));
  put32(at, static_cast<uint32_t>(length));
  const uint32_t crc = chunkCrc(at + 4, 4 + length);
  length_ = idat + 8 + length;
  put32(room(4), crc);
  length_ += 4;
  chunk("IEND", nullptr, 0);
  return true;
}

bool PngWriter::write(const char* path, const uint16_t* pixels, int width, int height, size_t stride) {
  if (path == nullptr || !encode(pixels, width, height, stride)) return false;
  const std::string temporary = std::string(path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(file_.data(), 1, length_, file) == length_;
  ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path) == 0;
  if (!ok) {
    const int error = errno;
    std::remove(temporary.c_str());
    errno = error;  // for who names the failure
  }
  return ok;
}

}  // namespace winsys
