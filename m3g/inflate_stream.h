// InflateStream: the zlib inflater behind the Java loader's compressed sections. Its address is the
// loader's handle.
//
// The loader drives it: setInput with at most bufferSize bytes, then reads until the status says
// more input is needed (-2), the stream ended (-8) or it failed (-1). Input that zlib has not
// consumed when new input arrives is discarded, so new input belongs after status -2.
#pragma once

#include <cstdint>

#include "m3g/pinned_array.h"

struct z_stream_s;

namespace vorn::m3g {

class InflateStream {
 public:
  static constexpr int32_t kError = -1;
  static constexpr int32_t kNeedsInput = -2;
  static constexpr int32_t kMoreOutput = -4;
  static constexpr int32_t kStreamEnd = -8;

  // A stream in status kNeedsInput, or null: IllegalArgumentException for a size of 0 or less,
  // OutOfMemoryError when its buffers or zlib's state cannot be allocated.
  static InflateStream* create(int32_t bufferSize);
  // Copies data[0 .. length) and hands it to zlib; status kMoreOutput. NullPointerException for a
  // null array, IndexOutOfBoundsException for a length outside it, IllegalArgumentException for
  // more than bufferSize bytes. Returns 0.
  int32_t setInput(const PinnedArray<uint8_t>* data, int32_t length);
  // The next inflated byte (0..255), or the status when none can be produced.
  int32_t readByte();
  // Stores up to length inflated bytes at out[offset..]; returns how many (0..length).
  // NullPointerException for a null array, IndexOutOfBoundsException for a range outside it.
  int32_t read(ArrayView<uint8_t> out, int32_t offset, int32_t length);
  int32_t getStatus() const { return status; }
  static void close(InflateStream* stream);

  int32_t bufferSize = 0;
  z_stream_s* zstream = nullptr;  // owns inputBuffer through next_in
  uint8_t* inputBuffer = nullptr;
  uint8_t* outBuffer = nullptr;
  int32_t outPos = 0;    // next unread byte of outBuffer
  int32_t outAvail = 0;  // unread bytes
  int32_t status = kNeedsInput;

 private:
  void refill();
};

}  // namespace vorn::m3g
