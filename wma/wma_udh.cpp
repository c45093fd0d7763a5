// User-data headers: the port elements of received headers, the segment table and the headers of
// sent segments.
#include "wma/wma_udh.h"

#include <algorithm>
#include <iterator>

namespace {

enum ElementId : uint8_t {
  kConcat8 = 0x00,
  kPorts8 = 0x04,
  kPorts16 = 0x05,
  kConcat16 = 0x08,
};

// Characters per segment: a single message, and each segment of several; without and with the
// port element. Rows by encoding.
struct SegmentLimits {
  int64_t single;
  int64_t multi;
  int64_t singleWithPort;
  int64_t multiWithPort;
};
constexpr SegmentLimits kSegmentLimits[] = {
    {160, 152, 152, 145},  // GSM 7-bit
    {140, 133, 133, 127},  // 8-bit
    {70, 66, 66, 63},      // UCS-2
};
static_assert(std::size(kSegmentLimits) == kSmsEncodingUcs2 + 1, "one row per encoding");

}  // namespace

namespace {

// A concatenation element's values, when they place the message among two or more segments.
void takeConcatenation(UdhInfo* info, uint16_t reference, uint8_t total, uint8_t sequence) {
  if (total < 2 || sequence < 1 || sequence > total) return;
  info->concatenated = true;
  info->reference = reference;
  info->total = total;
  info->sequence = sequence;
}

}  // namespace

UdhInfo wma_parseUdh(const uint8_t* header, size_t size) {
  UdhInfo info;
  if (header == nullptr) return info;
  size = std::min(size, kUdhMaxBytes);
  size_t at = 0;
  while (size - at >= 2) {
    const uint8_t id = header[at];
    const size_t length = header[at + 1];
    const uint8_t* data = header + at + 2;
    if (length > size - at - 2) break;  // the element runs past the header
    if (id == kPorts8 && length == 2) {
      info.hasPorts = true;
      info.destination = data[0];
      info.source = data[1];
    } else if (id == kPorts16 && length == 4) {
      info.hasPorts = true;
      info.destination = static_cast<uint16_t>(data[0] << 8 | data[1]);
      info.source = static_cast<uint16_t>(data[2] << 8 | data[3]);
    } else if (id == kConcat8 && length == 3) {
      takeConcatenation(&info, data[0], data[1], data[2]);
    } else if (id == kConcat16 && length == 4) {
      takeConcatenation(&info, static_cast<uint16_t>(data[0] << 8 | data[1]), data[2], data[3]);
    }
    at += 2 + length;
  }
  return info;
}

bool wma_planSegments(int32_t encoding, bool withPort, int64_t units, SegmentPlan* plan) {
  if (encoding < kSmsEncodingGsm7 || encoding > kSmsEncodingUcs2 || units < 0) return false;
  const SegmentLimits& limits = kSegmentLimits[encoding];
  const int64_t single = withPort ? limits.singleWithPort : limits.single;
  const int64_t multi = withPort ? limits.multiWithPort : limits.multi;
  if (units <= single) {
    *plan = {single, 1};
  } else {
    *plan = {multi, units / multi + (units % multi != 0 ? 1 : 0)};
  }
  return true;
}

size_t wma_buildHeader(bool withPort, uint16_t destinationPort, uint16_t sourcePort, int64_t count,
                       uint8_t reference, int64_t sequence, uint8_t* out) {
  size_t n = 0;
  if (withPort) {
    const uint8_t ports[] = {kPorts16, 4,
                             static_cast<uint8_t>(destinationPort >> 8), static_cast<uint8_t>(destinationPort),
                             static_cast<uint8_t>(sourcePort >> 8), static_cast<uint8_t>(sourcePort)};
    n = std::copy(std::begin(ports), std::end(ports), out) - out;
  }
  if (count > 1) {
    const uint8_t concat[] = {kConcat8, 3, reference, static_cast<uint8_t>(count), static_cast<uint8_t>(sequence)};
    n = std::copy(std::begin(concat), std::end(concat), out + n) - out;
  }
  return n;
}
