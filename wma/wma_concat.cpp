// Concatenated messages: the segments of a text or binary SMS that was sent in several parts are
// held until the last of them has come and then delivered as one message, their data joined in
// sequence order.
//
// A message whose segments do not all come is not held for ever: kPartialWaitMs after its latest
// segment came, it is delivered with the segments that did come, in sequence order (the missing
// parts are left out). A segment that comes after that begins a message of its own, delivered
// alone by the same rule. The store is bounded, since the segments come from the network: at most
// kMaxPartialMessages messages and kMaxPartialBytes bytes are held, and a segment that finds the
// store full first has the message that waited longest delivered as it stands. A segment repeated
// (its sequence number came already) is dropped, and so is a segment larger than one SMS can carry,
// which no network sends.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "wma/wma_internal.h"

namespace wma {

// One message being put together: the segments that came, by sequence number.
struct PartialMessage {
  PartialMessage* next;
  uint16_t reference;
  uint8_t total;
  uint8_t received;
  uint32_t bytes;           // data held in its segments
  uint32_t lastArrivalMs;   // GetTickCount when its latest segment came
  MessageRecord* parts[255];  // parts[sequence - 1], null while missing
};

namespace {

// The segment that came first of those held: the message's sender, ports, kind and time.
const MessageRecord* firstPart(const PartialMessage& p) {
  for (const MessageRecord* part : p.parts) {
    if (part != nullptr) return part;
  }
  return nullptr;  // never: a partial holds at least one segment
}

bool sameMessage(const PartialMessage& p, const MessageRecord& segment, const UdhInfo& udh) {
  const MessageRecord* first = firstPart(p);
  return p.reference == udh.reference && p.total == udh.total && first->kind == segment.kind &&
         first->destinationPort == segment.destinationPort && first->sourcePort == segment.sourcePort &&
         std::strcmp(first->address, segment.address) == 0;
}

// Takes the partial out of the store and frees it with its segments.
void discard(MessagingState& s, PartialMessage* p) {
  for (PartialMessage** link = &s.partials; *link != nullptr; link = &(*link)->next) {
    if (*link == p) {
      *link = p->next;
      break;
    }
  }
  s.partialBytes -= p->bytes;
  --s.partialCount;
  for (MessageRecord* part : p->parts) wma_freeMessage(part);
  delete p;
}

// The message's segments joined in sequence order into one record, and the partial discarded.
// Null when memory is missing: the message is lost.
MessageRecord* join(MessagingState& s, PartialMessage* p) {
  MessageRecord* whole = new (std::nothrow) MessageRecord(*firstPart(*p));
  if (whole != nullptr) {
    whole->next = nullptr;
    whole->dataLength = p->bytes;
    whole->data = p->bytes == 0 ? nullptr : new (std::nothrow) uint8_t[p->bytes];
    if (p->bytes != 0 && whole->data == nullptr) {
      delete whole;
      whole = nullptr;
    }
  }
  if (whole != nullptr) {
    uint32_t at = 0;
    for (const MessageRecord* part : p->parts) {
      if (part == nullptr || part->dataLength == 0) continue;
      std::memcpy(whole->data + at, part->data, part->dataLength);
      at += part->dataLength;
    }
  }
  discard(s, p);
  return whole;
}

void deliver(MessagingState& s, PartialMessage* p) {
  if (MessageRecord* whole = join(s, p)) queueOnPort(s, whole);
}

// The message that has waited longest for its next segment.
PartialMessage* longestWaiting(MessagingState& s, uint32_t now) {
  PartialMessage* longest = nullptr;
  for (PartialMessage* p = s.partials; p != nullptr; p = p->next) {
    if (longest == nullptr || now - p->lastArrivalMs > now - longest->lastArrivalMs) longest = p;
  }
  return longest;
}

}  // namespace

MessageRecord* joinSegment(MessagingState& s, MessageRecord* segment, const UdhInfo& udh, uint32_t now) {
  if (segment->dataLength > kMaxSegmentBytes) {
    wma_freeMessage(segment);
    return nullptr;
  }
  PartialMessage* p = s.partials;
  while (p != nullptr && !sameMessage(*p, *segment, udh)) p = p->next;
  if (p != nullptr && p->parts[udh.sequence - 1] != nullptr) {
    wma_freeMessage(segment);  // a repeat
    return nullptr;
  }
  // Room for the segment, and for a new message: the messages that waited longest are delivered
  // as they stand, this segment's own among them when it is the one.
  while (s.partialBytes + segment->dataLength > kMaxPartialBytes ||
         (p == nullptr && s.partialCount >= kMaxPartialMessages)) {
    PartialMessage* longest = longestWaiting(s, now);
    if (longest == p) p = nullptr;
    deliver(s, longest);
  }
  if (p == nullptr) {
    p = new (std::nothrow) PartialMessage{};
    if (p == nullptr) {
      wma_freeMessage(segment);
      return nullptr;
    }
    p->reference = udh.reference;
    p->total = udh.total;
    p->next = s.partials;
    s.partials = p;
    ++s.partialCount;
  }
  p->parts[udh.sequence - 1] = segment;
  ++p->received;
  p->bytes += segment->dataLength;
  s.partialBytes += segment->dataLength;
  p->lastArrivalMs = now;
  return p->received == p->total ? join(s, p) : nullptr;
}

void deliverOverdue(MessagingState& s, uint32_t now) {
  for (PartialMessage* p = s.partials; p != nullptr;) {
    PartialMessage* next = p->next;
    if (now - p->lastArrivalMs >= kPartialWaitMs) deliver(s, p);
    p = next;
  }
}

void dropPartialsOfClosedPorts(MessagingState& s) {
  for (PartialMessage* p = s.partials; p != nullptr;) {
    PartialMessage* next = p->next;
    if (findNode(s, firstPart(*p)->destinationPort) == nullptr) discard(s, p);
    p = next;
  }
}

}  // namespace wma
