// Fuzz target: the JPEG decoder (libjpeg under the program's source manager and error exit).
// Whatever the bytes, the decoding ends in an image that holds together, or a refusal, without
// touching memory it does not own or leaking.
#include "tests/lcdui/decode_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vorn::test::fuzzDecode(data, size, vorn::test::Decoder::jpeg);
}
