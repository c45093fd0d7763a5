// Fuzz target: a received SMS whose user-data header and reported header size come from the input,
// read through the raw provider of the model network into the messaging port. Input: the header
// size the provider reports (2 bytes, little-endian), the header length (1 byte), the header bytes,
// then the user data. Checks that the parser reads nothing past the bytes it is given, and that a
// message reaches a port exactly when the header's first 140 bytes (as the provider block holds
// them) name that port and do not make it a segment of a longer message (a segment is held until
// its message is whole, and dropped when the port closes).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/native_wait.h"
#include "wince_messaging_testing.h"
#include "wma/wma.h"
#include "wma/wma_udh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t reported = static_cast<uint16_t>(data[0] | data[1] << 8);
  const size_t headerLength = std::min<size_t>(data[2], size - 3);
  const uint8_t* header = data + 3;
  const uint8_t* payload = header + headerLength;
  const size_t payloadLength = size - 3 - headerLength;

  // The parser over exactly the bytes present (the sanitizer sees any read beyond them).
  std::vector<uint8_t> exact(header, header + headerLength);
  wma_parseUdh(exact.data(), exact.size());

  // What the port must find: the provider's block holds at most 140 header bytes, zeros after them.
  uint8_t block[140] = {};
  std::memcpy(block, header, std::min<size_t>(headerLength, sizeof block));
  const UdhInfo expected = wma_parseUdh(block, std::min<size_t>(reported, sizeof block));
  const bool delivered = expected.hasPorts && !expected.concatenated;

  wince::smsSetOwnNumber(u"+15550100");
  wince::InboundSms m;
  m.provider = wince::SmsProvider::kRaw;
  m.sender = u"+4917012345";
  m.header.assign(header, header + std::min<size_t>(headerLength, 140));
  m.reportedHeaderSize = reported;
  m.data.assign(payload, payload + payloadLength);
  wince::smsInject(m);
  const int32_t port = expected.hasPorts ? expected.destination : 0;
  if (wma_openPort(port, 0) != 0) std::abort();
  MessageRecord* r = wma_pollTake(port);
  if ((r != nullptr) != delivered) std::abort();
  if (r != nullptr) {
    if (r->destinationPort != expected.destination || r->sourcePort != expected.source) std::abort();
    if (r->dataLength != payloadLength || (payloadLength != 0 && std::memcmp(r->data, payload, payloadLength) != 0)) {
      std::abort();
    }
    wma_freeMessage(r);
  }
  if (wince::smsWaiting(wince::SmsProvider::kRaw) != 0) std::abort();
  wma_closePort(port, 0);
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No WDP: the fuzzer exercises the SMS header path only.
  wince::moduleSetAbsent(u"wap.dll", true);
  return 0;
}
