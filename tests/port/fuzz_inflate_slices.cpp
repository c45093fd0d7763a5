// The inflate and deflate natives over slices and data from the input, as Java code could pass
// them: an exception exactly when a slice leaves its array, otherwise a result of 1, 0 or -1 with
// counts inside the slices; a stream word other than the receiver's is refused; every stream ends.
//
// Input: input offset, input length, output offset, output length (4 bytes each, little end
// first), the output array's size (2 bytes), a flags byte (bit 0 deflate, bit 1 pass a stream word
// other than the receiver's), the flush value of a deflate, then the input array's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "port/jpl_zip.h"
#include "tests/kernel/engine_fixture.h"

namespace {

int32_t readInt(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int32_t>(v);
}

bool sliceFits(const vorn::ArrayObject* array, int32_t offset, int32_t length) {
  return offset >= 0 && length >= 0 && int64_t{offset} + length <= array->length;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::startVmWithRuntimeTypes(false);
  vorn::runBootInitialisers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 20;
  if (size < kHeader) return 0;
  const int32_t inOffset = readInt(data);
  const int32_t inLength = readInt(data + 4);
  const int32_t outOffset = readInt(data + 8);
  const int32_t outLength = readInt(data + 12);
  const int32_t outSize = data[16] | data[17] << 8;
  const bool deflating = (data[18] & 1) != 0;
  const bool foreign = (data[18] & 2) != 0;
  const int32_t flush = data[19] % 6;
  const char* className = deflating ? "com/vorn/zip/DeflaterOutputStream" : "com/vorn/zip/InflaterInputStream";
  vorn::ClassObject* cls = vorn::imageClass(className);
  const uint32_t streamField = vorn::VornKNI_FindField(cls, "stream", "I", 0);
  const uint32_t consumedField = vorn::VornKNI_FindField(cls, "consumed", "I", 0);
  const uint32_t producedField = vorn::VornKNI_FindField(cls, "produced", "I", 0);

  NativeRootScope roots;
  vorn::ObjectHeader* receiver = vorn::heap::VornRT_newObject(cls);
  roots.push(&receiver);
  vorn::ArrayObject* input = vorn::VornKNI_NewByteArray(static_cast<int32_t>(size - kHeader));
  roots.push(&input);
  vorn::ArrayObject* output = vorn::VornKNI_NewByteArray(outSize);
  roots.push(&output);
  check(receiver != nullptr && input != nullptr && output != nullptr);
  std::memcpy(input->elements<uint8_t>(), data + kHeader, size - kHeader);

  const int32_t stream = deflating ? OPL_os_deflaterInit(nullptr) : OPL_os_inflaterInit(nullptr);
  check(stream != 0);
  auto* fields = reinterpret_cast<uint8_t*>(receiver);
  std::memcpy(fields + streamField, &stream, 4);
  const int32_t marker = -7;
  std::memcpy(fields + consumedField, &marker, 4);
  const int32_t passed = foreign ? stream ^ readInt(data + 12) ^ 0x10 : stream;

  const bool slicesFit = sliceFits(input, inOffset, inLength) && sliceFits(output, outOffset, outLength);
  bool threw = false;
  int32_t result = 0;
  try {
    result = deflating ? OPL_os_deflate(receiver, passed, input, inOffset, inLength, output, outOffset, outLength, flush)
                       : OPL_os_inflate(receiver, passed, input, inOffset, inLength, output, outOffset, outLength);
  } catch (const vorn::JavaThrow&) {
    threw = true;
  }
  check(threw == !slicesFit);
  int32_t consumed;
  int32_t produced;
  std::memcpy(&consumed, fields + consumedField, 4);
  std::memcpy(&produced, fields + producedField, 4);
  if (!threw && passed == stream) {
    check(result >= -1 && result <= 1);
    check(consumed >= 0 && consumed <= inLength && produced >= 0 && produced <= outLength);
  } else {
    check(threw || result == -1);
    check(consumed == marker);
  }
  const int32_t ended = deflating ? OPL_os_deflaterEnd(receiver, stream) : OPL_os_inflaterEnd(receiver, stream);
  check(ended == 0 || ended == -1);
  check(Vorn_liveZipStreams() == 0);
  return 0;
}
