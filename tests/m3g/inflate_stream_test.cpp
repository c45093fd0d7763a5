// InflateStream against zlib's one-shot uncompress: chunked input and output of every size, the
// exact boundary where input runs out as the output buffer fills, errors and argument checks.
#include <zlib.h>

#include "m3g/inflate_stream.h"
#include "tests/m3g/image_codecs.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
namespace {

using testing::Bytes;
using InflateStreamTest = testing::M3gTest;

struct StreamCloser {
  void operator()(InflateStream* s) const { InflateStream::close(s); }
};
using StreamPtr = std::unique_ptr<InflateStream, StreamCloser>;

Bytes compress(const Bytes& data, int level) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
  out.resize(size);
  return out;
}

// Feeds the stream in chunks of `chunk` bytes (at most the buffer size), reading with read() in
// pieces of `piece` bytes whenever it wants input; returns the bytes and the final status.
Bytes inflateInChunks(const Bytes& z, int32_t bufferSize, size_t chunk, int32_t piece, int32_t* status) {
  StreamPtr s(InflateStream::create(bufferSize));
  Bytes out;
  size_t fed = 0;
  auto buffer = testing::pin(Bytes(piece + 3));
  for (int guard = 0; guard < 1000000; ++guard) {
    const int32_t n = s->read(buffer.get(), 3, piece);
    out.insert(out.end(), buffer->data() + 3, buffer->data() + 3 + n);
    if (n > 0) continue;
    if (s->getStatus() != InflateStream::kNeedsInput || fed == z.size()) break;
    const size_t take = std::min(chunk, z.size() - fed);
    s->setInput(testing::pin(Bytes(z.begin() + fed, z.begin() + fed + take)).get(), static_cast<int32_t>(take));
    fed += take;
  }
  *status = s->getStatus();
  return out;
}

TEST_F(InflateStreamTest, ChunkedInflateEqualsOneShotInflate) {
  const Bytes text = testing::noise(5000, 4);
  Bytes repetitive(20000);
  for (size_t i = 0; i < repetitive.size(); ++i) repetitive[i] = static_cast<uint8_t>("m3g loader "[i % 11]);
  for (const Bytes& data : {text, repetitive}) {
    for (int level : {0, 6, 9}) {
      const Bytes z = compress(data, level);
      for (int32_t bufferSize : {1, 7, 64, 4096, 100000}) {
        for (size_t chunk : {size_t{1}, size_t{13}, size_t(bufferSize)}) {
          if (chunk > size_t(bufferSize) || (z.size() / chunk > 30000)) continue;
          int32_t status = 0;
          const Bytes out = inflateInChunks(z, bufferSize, chunk, 97, &status);
          ASSERT_EQ(out, data) << level << " " << bufferSize << " " << chunk;
          EXPECT_EQ(status, InflateStream::kStreamEnd);
        }
      }
    }
  }
}

TEST_F(InflateStreamTest, InputThatRunsOutExactlyAsTheOutputFillsAsksForMore) {
  // A stored block maps input bytes to output bytes one to one. With 64-byte buffers the first
  // 64 input bytes (2 of zlib header, 5 of block header) give 57 bytes; the next 64 give exactly
  // one full output buffer and leave no input. zlib then reports that it cannot progress
  // (Z_BUF_ERROR), which means "more input", not a broken stream.
  const Bytes data = testing::noise(200, 9);
  const Bytes z = compress(data, 0);
  ASSERT_EQ(z.size(), 2u + 5u + 200u + 4u);
  StreamPtr s(InflateStream::create(64));
  Bytes out;
  auto drain = [&] {
    int32_t b;
    while ((b = s->readByte()) >= 0) out.push_back(static_cast<uint8_t>(b));
    return b;
  };
  auto feed = [&](size_t from, size_t n) {
    s->setInput(testing::pin(Bytes(z.begin() + from, z.begin() + from + n)).get(), static_cast<int32_t>(n));
  };
  feed(0, 64);
  EXPECT_EQ(drain(), InflateStream::kNeedsInput);
  EXPECT_EQ(out.size(), 57u);
  feed(64, 64);
  EXPECT_EQ(drain(), InflateStream::kNeedsInput);
  EXPECT_EQ(out.size(), 121u);
  feed(128, 64);
  EXPECT_EQ(drain(), InflateStream::kNeedsInput);
  feed(192, z.size() - 192);
  EXPECT_EQ(drain(), InflateStream::kStreamEnd);
  EXPECT_EQ(out, data);
}

TEST_F(InflateStreamTest, CorruptStreamsFailWithoutReadableBytes) {
  Bytes z = compress(testing::noise(3000, 2), 9);
  for (size_t i = 20; i < 60; ++i) z[i] ^= 0xA5;
  int32_t status = 0;
  inflateInChunks(z, 256, 256, 50, &status);
  EXPECT_EQ(status, InflateStream::kError);
  StreamPtr s(InflateStream::create(16));
  s->setInput(testing::pin(Bytes{0x12, 0x34, 0x56}).get(), 3);  // not a zlib header
  EXPECT_EQ(s->readByte(), InflateStream::kError);
  EXPECT_EQ(s->readByte(), InflateStream::kError);
  // A stream that asks for a preset dictionary cannot be read.
  StreamPtr d(InflateStream::create(16));
  d->setInput(testing::pin(Bytes{0x78, 0xBB, 0, 0, 0, 1}).get(), 6);
  EXPECT_EQ(d->readByte(), InflateStream::kError);
}

TEST_F(InflateStreamTest, ArgumentChecks) {
  EXPECT_EQ(InflateStream::create(0), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(InflateStream::create(-5), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  StreamPtr s(InflateStream::create(8));
  EXPECT_EQ(s->getStatus(), InflateStream::kNeedsInput);
  EXPECT_EQ(s->readByte(), InflateStream::kNeedsInput);
  auto nine = testing::pin(Bytes(9));
  s->setInput(nine.get(), 9);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);  // more than the buffer
  s->setInput(nine.get(), 10);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  s->setInput(nine.get(), -1);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  s->setInput(nullptr, 0);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  EXPECT_EQ(s->getStatus(), InflateStream::kNeedsInput);
  for (auto [offset, length] : {std::pair{-1, 1}, {0, -1}, {5, 5}, {0x7FFFFFFF, 1}}) {
    EXPECT_EQ(s->read(nine.get(), offset, length), 0);
    EXPECT_EQ(takePending(), testing::kIndexOutOfBounds) << offset << " " << length;
  }
  EXPECT_EQ(s->read(nullptr, 0, 1), 0);
  EXPECT_EQ(takePending(), testing::kNullPointer);
}

TEST_F(InflateStreamTest, EveryAllocationFailureOfCreateLeavesNothingBehind) {
  for (int successes = 0; successes < 8; ++successes) {
    m3g_failAllocationsAfter(successes);
    InflateStream* s = InflateStream::create(32);
    m3g_failAllocationsAfter(-1);
    const std::string pending = takePending();
    EXPECT_EQ(s == nullptr, pending == testing::kOutOfMemory) << successes;
    InflateStream::close(s);
  }
}

}  // namespace
}  // namespace vorn::m3g
