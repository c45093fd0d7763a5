// Fuzz target: the reader of WDP unit-data primitives over a buffer as WapRead leaves it. Input:
// where the user-data pointer points (2 bytes, little-endian, an offset from the buffer's start),
// then the primitive's bytes (the pointer field is overwritten). Checks that a record is made only
// from user data that lies in the buffer after the structure, with a sender of at most 64
// characters.
#include <wap.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wma/wma.h"
#include "wma/wma_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t offset = static_cast<size_t>(data[0] | data[1] << 8);
  std::vector<uint8_t> buffer(data + 2, data + size);
  if (buffer.size() >= sizeof(WDP_UNITDATA)) {
    const uint8_t* pointer = buffer.data() + std::min(offset, buffer.size());
    std::memcpy(buffer.data() + offsetof(WDP_UNITDATA, pbUserData), &pointer, sizeof pointer);
  }
  MessageRecord* r = wma::wma_readUnitData(buffer.data(), buffer.size(), 4242);
  if (r == nullptr) return 0;
  if (r->destinationPort != 4242 || r->addressLength > 64 ||
      std::strlen(r->address) != static_cast<size_t>(r->addressLength)) {
    std::abort();
  }
  if (r->dataLength != 0) {
    if (offset < sizeof(WDP_UNITDATA) || offset + r->dataLength > buffer.size() ||
        std::memcmp(r->data, buffer.data() + offset, r->dataLength) != 0) {
      std::abort();
    }
  }
  wma_freeMessage(r);
  return 0;
}
