// Fuzz entry for the engine's untrusted inputs: PNG and JPEG data decoded into an Image2D, and
// zlib streams fed through an InflateStream in chunks. The first byte chooses the path (and, for
// the inflate path, the next three the buffer size and chunk size); the rest is the input.
//
// Built as a libFuzzer target with -DVORN_FUZZ=ON (clang), and always as a replay program that
// runs every file of the committed corpus under the test build's sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "m3g/engine.h"
#include "m3g/engine_testing.h"
#include "m3g/image2d.h"
#include "m3g/inflate_stream.h"
#include "m3g/pinned_array.h"

using namespace vorn::m3g;

namespace {

void decodeImage(const uint8_t* data, size_t size, bool png) {
  Image2D* image = Image2D::duplicate(nullptr);
  auto* pinned = PinnedArray<uint8_t>::copyOf(data, static_cast<int32_t>(size), nullptr);
  if (image != nullptr && pinned != nullptr) {
    if (png) {
      image->decodePNG(pinned, 0, pinned->count());
    } else {
      image->decodeJPEG(pinned, 0, pinned->count());
    }
    // A decoded image is whole: touch every stored byte.
    if (image->pixels != nullptr) {
      volatile uint8_t sum = 0;
      for (size_t i = 0; i < image->pixelBlockSize(); ++i) sum = static_cast<uint8_t>(sum + image->pixels[i]);
    }
  }
  PinnedArray<uint8_t>::release(pinned);
  Image2D::finalize(image);
}

void inflateStream(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int32_t bufferSize = 1 + (data[0] | data[1] << 8) % 4096;
  const size_t chunk = 1 + data[2] % static_cast<size_t>(bufferSize);
  data += 3;
  size -= 3;
  InflateStream* stream = InflateStream::create(bufferSize);
  auto* out = PinnedArray<uint8_t>::create(300, nullptr);
  if (stream != nullptr && out != nullptr) {
    size_t fed = 0;
    bool byBytes = false;
    for (int steps = 0; steps < 100000; ++steps) {
      int32_t got = 0;
      if (byBytes) {
        got = stream->readByte() >= 0 ? 1 : 0;
      } else {
        got = stream->read(out, 7, 293);
      }
      byBytes = !byBytes;
      if (got > 0) continue;
      if (stream->getStatus() != InflateStream::kNeedsInput || fed == size) break;
      const size_t take = std::min(chunk, size - fed);
      auto* input = PinnedArray<uint8_t>::copyOf(data + fed, static_cast<int32_t>(take), nullptr);
      if (input != nullptr) stream->setInput(input, input->count());
      PinnedArray<uint8_t>::release(input);
      fed += take;
    }
  }
  PinnedArray<uint8_t>::release(out);
  InflateStream::close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (size_t{1} << 24)) return 0;
  const int64_t blocks = m3g_liveBlocks();
  switch (data[0] % 3) {
    case 0:
      decodeImage(data + 1, size - 1, true);
      break;
    case 1:
      decodeImage(data + 1, size - 1, false);
      break;
    default:
      inflateStream(data + 1, size - 1);
      break;
  }
  m3g_takePendingException();
  // Every engine block an input made is freed again.
  if (m3g_liveBlocks() != blocks) __builtin_trap();
  return 0;
}
