// Throughput of the compression natives beside zlib called directly on the same bytes in the same
// pieces, in the same run: inflate and deflate through the stream natives (Java arrays, the
// receiver's stream checked on every call) and CRC-32 through its native. A benchmark program, not
// a test: run it from an optimised build.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "port/jpl_zip.h"
#include "tests/kernel/engine_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
constexpr size_t kChunk = 4096;  // what a Java stream hands to the native at a time
constexpr int kRounds = 5;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// About 2 MB of text that compresses about 4:1.
Bytes sampleText() {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < (2u << 20)) {
    x = x * 1103515245u + 12345u;
    s += "entry " + std::to_string(x >> 20) + " in the list of names and values;\n";
  }
  return Bytes(s.begin(), s.end());
}

Bytes zlibDeflate(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, 3, Z_DEFLATED, -14, 7, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The fields are found once, as a Java caller reads them by offset.
uint32_t offsetOf(const char* cls, const char* name) {
  return vorn::VornKNI_FindField(vorn::imageClass(cls), name, "I", 0);
}
void setField(vorn::ObjectHeader* o, uint32_t offset, int32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(o) + offset, &v, 4);
}
int32_t field(vorn::ObjectHeader* o, uint32_t offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<uint8_t*>(o) + offset, 4);
  return v;
}

}  // namespace

int main() {
  vorn::startVmWithRuntimeTypes(false);
  vorn::runBootInitialisers();
  const Bytes text = sampleText();
  const Bytes packed = zlibDeflate(text);
  const double megabytes = static_cast<double>(text.size()) / (1 << 20);
  constexpr const char* kInflater = "com/vorn/zip/InflaterInputStream";
  constexpr const char* kDeflater = "com/vorn/zip/DeflaterOutputStream";
  const uint32_t inflaterStream = offsetOf(kInflater, "stream");
  const uint32_t inflaterConsumed = offsetOf(kInflater, "consumed");
  const uint32_t inflaterProduced = offsetOf(kInflater, "produced");
  const uint32_t deflaterStream = offsetOf(kDeflater, "stream");
  const uint32_t deflaterConsumed = offsetOf(kDeflater, "consumed");

  NativeRootScope roots;
  vorn::ArrayObject* input = vorn::VornKNI_NewByteArray(static_cast<int32_t>(std::max(text.size(), packed.size())));
  roots.push(&input);
  vorn::ArrayObject* output = vorn::VornKNI_NewByteArray(kChunk);
  roots.push(&output);
  vorn::ObjectHeader* stream = nullptr;
  roots.push(&stream);

  double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
  for (int round = 0; round < kRounds; ++round) {
    // Inflate through the natives: the whole input offered, 4 KB of output at a time.
    std::memcpy(input->elements<uint8_t>(), packed.data(), packed.size());
    stream = vorn::heap::VornRT_newObject(vorn::imageClass(kInflater));
    const int32_t inflater = OPL_os_inflaterInit(nullptr);
    setField(stream, inflaterStream, inflater);
    Clock::time_point start = Clock::now();
    int32_t at = 0;
    size_t produced = 0;
    for (int32_t r = 0; r == 0;) {
      r = OPL_os_inflate(stream, inflater, input, at, static_cast<int32_t>(packed.size()) - at, output, 0, kChunk);
      at += field(stream, inflaterConsumed);
      produced += static_cast<size_t>(field(stream, inflaterProduced));
    }
    best[0] = std::min(best[0], seconds(start));
    OPL_os_inflaterEnd(stream, inflater);
    if (produced != text.size()) std::fprintf(stderr, "inflate gave %zu bytes\n", produced);

    // The same through zlib.
    Bytes out(kChunk);
    z_stream z{};
    inflateInit2(&z, -15);
    start = Clock::now();
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    for (int r = Z_OK; r == Z_OK;) {
      z.next_out = out.data();
      z.avail_out = kChunk;
      r = inflate(&z, Z_NO_FLUSH);
    }
    best[1] = std::min(best[1], seconds(start));
    inflateEnd(&z);

    // Deflate through the natives: 4 KB of input at a time into 4 KB of output, then finish.
    std::memcpy(input->elements<uint8_t>(), text.data(), text.size());
    stream = vorn::heap::VornRT_newObject(vorn::imageClass(kDeflater));
    const int32_t deflater = OPL_os_deflaterInit(nullptr);
    setField(stream, deflaterStream, deflater);
    start = Clock::now();
    at = 0;
    for (int32_t r = 0; r == 0;) {
      const int32_t left = static_cast<int32_t>(text.size()) - at;
      const int32_t piece = std::min<int32_t>(left, kChunk);
      r = OPL_os_deflate(stream, deflater, input, at, piece, output, 0, kChunk, left > 0 ? Z_NO_FLUSH : Z_FINISH);
      at += field(stream, deflaterConsumed);
    }
    best[2] = std::min(best[2], seconds(start));
    OPL_os_deflaterEnd(stream, deflater);

    // The same through zlib.
    deflateInit2(&z, 3, Z_DEFLATED, -14, 7, Z_DEFAULT_STRATEGY);
    start = Clock::now();
    size_t done = 0;
    for (int r = Z_OK; r == Z_OK;) {
      const size_t piece = std::min(text.size() - done, kChunk);
      z.next_in = const_cast<Bytef*>(text.data() + done);
      z.avail_in = static_cast<uInt>(piece);
      z.next_out = out.data();
      z.avail_out = kChunk;
      r = deflate(&z, piece > 0 ? Z_NO_FLUSH : Z_FINISH);
      done += piece - z.avail_in;
    }
    best[3] = std::min(best[3], seconds(start));
    deflateEnd(&z);

    // CRC-32 of the text in 4 KB slices.
    start = Clock::now();
    uint32_t sum = 0;
    for (size_t off = 0; off < text.size(); off += kChunk) {
      sum ^= static_cast<uint32_t>(OPL_os_crc32(nullptr, input, static_cast<int32_t>(off),
                                                static_cast<int32_t>(std::min(kChunk, text.size() - off))));
    }
    best[4] = std::min(best[4], seconds(start));
    start = Clock::now();
    uLong reference = 0;
    for (size_t off = 0; off < text.size(); off += kChunk) {
      reference ^= crc32(0, text.data() + off, static_cast<uInt>(std::min(kChunk, text.size() - off)));
    }
    best[5] = std::min(best[5], seconds(start));
    if (sum != reference) std::fprintf(stderr, "CRC-32 differs\n");
  }
  std::printf("%.1f MB of text, %.1f MB deflated, pieces of %zu bytes, best of %d\n", megabytes,
              static_cast<double>(packed.size()) / (1 << 20), kChunk, kRounds);
  std::printf("inflate  natives %7.1f MB/s   zlib %7.1f MB/s\n", megabytes / best[0], megabytes / best[1]);
  std::printf("deflate  natives %7.1f MB/s   zlib %7.1f MB/s\n", megabytes / best[2], megabytes / best[3]);
  std::printf("crc32    native  %7.1f MB/s   zlib %7.1f MB/s\n", megabytes / best[4], megabytes / best[5]);
  vorn::stopVm();
  return 0;
}
