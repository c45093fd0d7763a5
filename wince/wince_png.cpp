// The screen's PNG writer (wince_png.h).
#include "wince_png.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace winsys {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Rows converted before they go to zlib: enough for zlib to work in long runs, few enough that
// they stay in the processor's cache.
constexpr int kRowsAtOnce = 16;
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;
// What the compressed image gets at first: a screen of a few flat colours takes a few kilobytes;
// more is made as it is needed.
constexpr size_t kFirstRoom = 64 * 1024;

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

PngWriter::PngWriter() { streamReady_ = deflateInit(&stream_, Z_BEST_SPEED) == Z_OK; }

PngWriter::~PngWriter() {
  if (streamReady_) deflateEnd(&stream_);
}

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
  if (!streamReady_ || width <= 0 || height <= 0 || static_cast<size_t>(width) > stride) return false;
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
  // zlib counts in 32 bits; a screen is far smaller.
  if (static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) > UINT32_MAX / 2) return false;
  if (deflateReset(&stream_) != Z_OK) return false;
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

  // The image data: one IDAT chunk, deflated straight into the file's buffer.
  const size_t idat = length_;
  std::copy_n("IDAT", 4, room(8 + kFirstRoom) + 4);
  length_ += 8;
  stream_.next_out = file_.data() + length_;
  stream_.avail_out = static_cast<uInt>(file_.size() - length_);
  rows_.resize(rowBytes * kRowsAtOnce);
  for (int y = 0; y < height; y += kRowsAtOnce) {
    const int n = std::min(kRowsAtOnce, height - y);
    uint8_t* out = rows_.data();
    for (int r = 0; r < n; ++r) {
      const uint16_t* in = pixels + static_cast<size_t>(y + r) * stride;
      *out++ = kFilterNone;
      // The platform's expansion of RGB565: the low bits zero.
      for (int x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        out[0] = static_cast<uint8_t>((p >> 11) << 3);
        out[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        out[2] = static_cast<uint8_t>((p & 0x1F) << 3);
        out += 3;
      }
    }
    const int flush = y + n == height ? Z_FINISH : Z_NO_FLUSH;
    stream_.next_in = rows_.data();
    stream_.avail_in = static_cast<uInt>(rowBytes * static_cast<size_t>(n));
    for (;;) {
      if (stream_.avail_out == 0) {
        length_ = static_cast<size_t>(stream_.next_out - file_.data());
        stream_.next_out = room(kFirstRoom);
        stream_.avail_out = static_cast<uInt>(file_.size() - length_);
      }
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) break;
    }
  }
  const size_t length = stream_.total_out;
  length_ = idat + 8 + length;
  const uint32_t crc = chunkCrc(&file_[idat + 4], 4 + length);
  put32(room(4), crc);
  length_ += 4;
  put32(&file_[idat], static_cast<uint32_t>(length));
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
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace winsys
