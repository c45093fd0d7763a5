// SMS user-data headers (3GPP TS 23.040): reading the application ports of a received header, and
// cutting a text into segments with the headers that go with them.
#pragma once

#include <cstddef>
#include <cstdint>

// What a received header tells: the application ports, and the message's place among the
// segments of a concatenated message, when elements gave them.
struct UdhInfo {
  bool hasPorts = false;
  uint16_t destination = 0;
  uint16_t source = 0;
  // A segment of a message of `total` segments (2 to 255), number `sequence` (1 to total); the
  // segments of one message share the sender's reference (8 or 16 bits).
  bool concatenated = false;
  uint16_t reference = 0;
  uint8_t total = 0;
  uint8_t sequence = 0;
};

// The most header bytes read of a received message.
inline constexpr size_t kUdhMaxBytes = 140;

// Walks the information elements (identifier, length, data) of the first min(size, 140) bytes.
// Elements 4 (8-bit ports: destination, source) and 5 (16-bit big-endian ports) give the ports
// when their length is right (2 and 4); elements 0 (8-bit reference, total, sequence) and 8
// (16-bit big-endian reference, total, sequence) make the message a segment when their length is
// right (3 and 4) and they place it among two or more segments (a total of 0 or 1, or a sequence
// of 0 or past the total, is ignored, as TS 23.040 asks). Every other element is passed over; of
// two elements of one kind the later counts. The walk stops at an element that does not fit in the
// bytes present.
UdhInfo wma_parseUdh(const uint8_t* header, size_t size);

// The text encodings of the class library's messages.
enum SmsEncoding : int32_t {
  kSmsEncodingGsm7 = 0,
  kSmsEncoding8Bit = 1,
  kSmsEncodingUcs2 = 2,
};

// How a text of `units` characters is sent: the characters per segment and the segment count. A
// text that fits one message (by the single limit) is one segment; otherwise it is cut into
// segments of the multi-part size, the last taking the rest. False for an encoding outside 0..2.
struct SegmentPlan {
  int64_t perSegment = 0;
  int64_t count = 0;
};
bool wma_planSegments(int32_t encoding, bool withPort, int64_t units, SegmentPlan* plan);

// The header sent with segment `sequence` (1-based) of `count`, without the header-length byte,
// into out (at least kUdhMaxSentBytes): the 16-bit port element (05 04 dst src) when withPort, then
// the 8-bit concatenation element (00 03 ref count sequence) when count > 1. Returns its length:
// 0, 5, 6 or 11.
inline constexpr size_t kUdhMaxSentBytes = 11;
size_t wma_buildHeader(bool withPort, uint16_t destinationPort, uint16_t sourcePort, int64_t count,
                       uint8_t reference, int64_t sequence, uint8_t* out);
