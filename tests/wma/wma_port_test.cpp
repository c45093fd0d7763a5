// The messaging port over the stand-in's model network: user-data headers, the segment table and
// the headers and references sent, polling the providers into port queues, WDP receivers and
// datagrams, the receive waiter, and what a VM run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/wma/wma_harness.h"
#include "wma/wma_internal.h"
#include "wma/wma_udh.h"

namespace {

using wmatest::MessagingTest;
using wmatest::portHeader;
using wmatest::textSms;
using wmatest::utf16;

TEST(UserDataHeader, PortsAndConcatenationOfTheElementsThatFit) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    bool hasPorts;
    uint16_t destination;
    uint16_t source;
    bool concatenated = false;
    uint16_t reference = 0;
    uint8_t total = 0;
    uint8_t sequence = 0;
  };
  const Case cases[] = {
      {"16-bit ports", {0x05, 0x04, 0x13, 0x88, 0x0B, 0xB8}, true, 5000, 3000},
      {"8-bit ports", {0x04, 0x02, 0xF0, 0x0A}, true, 0xF0, 0x0A},
      {"concatenation first", {0x00, 0x03, 0x2A, 0x02, 0x01, 0x05, 0x04, 0x13, 0x88, 0x00, 0x00}, true, 5000, 0,
       true, 0x2A, 2, 1},
      {"another element first", {0x24, 0x01, 0x00, 0x05, 0x04, 0x13, 0x89, 0x00, 0x01}, true, 5001, 1},
      {"16-bit concatenation", {0x08, 0x04, 0x01, 0x02, 0x03, 0x01, 0x05, 0x04, 0x00, 0x50, 0x00, 0x51}, true, 80, 81,
       true, 0x0102, 3, 1},
      {"last of 255", {0x00, 0x03, 0xFF, 0xFF, 0xFF}, false, 0, 0, true, 0xFF, 255, 255},
      {"a total of 1 is no concatenation", {0x00, 0x03, 0x07, 0x01, 0x01}, false, 0, 0},
      {"sequence 0 is ignored", {0x00, 0x03, 0x07, 0x02, 0x00}, false, 0, 0},
      {"sequence past the total is ignored", {0x00, 0x03, 0x07, 0x02, 0x03}, false, 0, 0},
      {"concatenation of the wrong length", {0x00, 0x04, 0x07, 0x02, 0x01, 0x00}, false, 0, 0},
      {"16-bit concatenation of the wrong length", {0x08, 0x03, 0x07, 0x02, 0x01}, false, 0, 0},
      {"port element of the wrong length", {0x05, 0x03, 0x13, 0x88, 0x00}, false, 0, 0},
      {"8-bit element of the wrong length", {0x04, 0x04, 0x13, 0x88, 0x00, 0x00}, false, 0, 0},
      {"element runs past the header", {0x00, 0x03, 0x01, 0x05, 0x04, 0x13, 0x88, 0x00}, false, 0, 0, true, 1, 5, 4},
      {"port element cut short", {0x05, 0x04, 0x13, 0x88, 0x00}, false, 0, 0},
      {"length byte missing", {0x05}, false, 0, 0},
      {"empty", {}, false, 0, 0},
      {"later element wins", {0x04, 0x02, 0x01, 0x02, 0x05, 0x04, 0x00, 0x03, 0x00, 0x04}, true, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UdhInfo p = wma_parseUdh(c.header.data(), c.header.size());
    EXPECT_EQ(p.hasPorts, c.hasPorts);
    EXPECT_EQ(p.destination, c.destination);
    EXPECT_EQ(p.source, c.source);
    EXPECT_EQ(p.concatenated, c.concatenated);
    EXPECT_EQ(p.reference, c.reference);
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.sequence, c.sequence);
  }
  // Only the first 140 bytes are read: a port element beyond them is not seen.
  std::vector<uint8_t> long_header = {0x24, 136};
  long_header.resize(138, 0);
  const std::vector<uint8_t> port = portHeader(7000);
  long_header.insert(long_header.end(), port.begin(), port.end());
  EXPECT_FALSE(wma_parseUdh(long_header.data(), long_header.size()).hasPorts);
  long_header[1] = 130;
  long_header.erase(long_header.begin() + 132, long_header.begin() + 138);
  EXPECT_TRUE(wma_parseUdh(long_header.data(), long_header.size()).hasPorts);
}

TEST(SegmentTable, SingleAndMultiPartSizes) {
  struct Case {
    int32_t encoding;
    bool withPort;
    int64_t units;
    int64_t perSegment;
    int64_t count;
  };
  const Case cases[] = {
      {0, false, 160, 160, 1}, {0, false, 161, 152, 2}, {0, true, 152, 152, 1},  {0, true, 153, 145, 2},
      {1, false, 140, 140, 1}, {1, false, 141, 133, 2}, {1, true, 133, 133, 1},  {1, true, 134, 127, 2},
      {2, false, 70, 70, 1},   {2, false, 71, 66, 2},   {2, true, 66, 66, 1},    {2, true, 67, 63, 2},
      {0, false, 0, 160, 1},   {0, false, 304, 152, 2}, {0, false, 305, 152, 3}, {0, false, 38760, 152, 255},
      {0, false, 38761, 152, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << (c.withPort ? " port " : " ") << c.units);
    SegmentPlan plan;
    ASSERT_TRUE(wma_planSegments(c.encoding, c.withPort, c.units, &plan));
    EXPECT_EQ(plan.perSegment, c.perSegment);
    EXPECT_EQ(plan.count, c.count);
  }
  SegmentPlan plan;
  EXPECT_FALSE(wma_planSegments(3, false, 10, &plan));
  EXPECT_FALSE(wma_planSegments(-1, false, 10, &plan));
}

class SendTest : public MessagingTest {
 protected:
  static int32_t send(std::u16string_view to, std::u16string_view text, int32_t destinationPort, int32_t encoding,
                      int32_t sourcePort = 0) {
    return wma_sendText(to.data(), static_cast<int32_t>(to.size()), sourcePort, destinationPort, encoding,
                        text.data(), static_cast<int32_t>(text.size()));
  }
};

TEST_F(SendTest, SegmentsCarryExactHeadersAndOneReferencePerMessage) {
  struct Case {
    int32_t encoding;
    int32_t port;  // -1: none
    size_t units;
    std::vector<size_t> segments;
  };
  const Case cases[] = {
      {0, -1, 160, {160}},     {0, -1, 161, {152, 9}}, {0, 5000, 152, {152}}, {0, 5000, 153, {145, 8}},
      {1, -1, 140, {140}},     {1, -1, 141, {133, 8}}, {1, 5000, 133, {133}}, {1, 5000, 134, {127, 7}},
      {2, -1, 70, {70}},       {2, -1, 71, {66, 5}},   {2, 5000, 66, {66}},   {2, 5000, 67, {63, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " " << c.port << " " << c.units);
    wince::smsReset();
    wince::smsSetOwnNumber(u"+15550100");
    const uint8_t reference = static_cast<uint8_t>(wma_referenceCounter());
    std::u16string text;
    for (size_t i = 0; i < c.units; ++i) text.push_back(static_cast<char16_t>(c.encoding == 2 ? 0x4E00 + i : 'a' + i % 26));
    ASSERT_EQ(send(u"+4917012345", text, c.port, c.encoding, 3000), kWmaSent);
    const auto sent = wince::smsSent();
    ASSERT_EQ(sent.size(), c.segments.size());
    size_t offset = 0;
    for (size_t s = 0; s < sent.size(); ++s) {
      EXPECT_EQ(sent[s].data.size(), c.segments[s] * 2);
      EXPECT_EQ(wmatest::textOf(sent[s].data), text.substr(offset, c.segments[s]));
      offset += c.segments[s];
      std::vector<uint8_t> header;
      if (c.port >= 0) header = portHeader(static_cast<uint16_t>(c.port), 3000);
      if (sent.size() > 1) {
        const std::vector<uint8_t> concat = {0x00, 0x03, reference, static_cast<uint8_t>(sent.size()),
                                             static_cast<uint8_t>(s + 1)};
        header.insert(header.end(), concat.begin(), concat.end());
      }
      EXPECT_EQ(sent[s].header, header);
      EXPECT_EQ(sent[s].encoding, c.encoding == 2 ? SMSDE_UCS2 : SMSDE_GSM);
      EXPECT_EQ(sent[s].messageClass, PS_MESSAGE_CLASS1);
      EXPECT_EQ(sent[s].destinationType, SMSAT_INTERNATIONAL);
    }
    EXPECT_EQ(wma_referenceCounter(), reference == 254 ? 1 : reference + 1) << "one reference per message";
  }
}

TEST_F(SendTest, RefusedBeforeSendingAndRefusedSegments) {
  const std::u16string tooLong(38761, u'x');  // 256 segments of 152
  const int32_t before = wma_referenceCounter();
  EXPECT_EQ(send(u"+491", tooLong, -1, 0), kWmaFailed);
  EXPECT_EQ(send(u"+491", u"hi", -1, 3), kWmaFailed) << "no segment size for encoding 3";
  EXPECT_EQ(send(u"+491", u"hi", -1, -1), kWmaFailed);
  EXPECT_EQ(send(std::u16string(256, u'1'), u"hi", -1, 0), kWmaFailed);
  EXPECT_EQ(send(u"", u"hi", -1, 0), kWmaFailed);
  EXPECT_TRUE(wince::smsSent().empty()) << "nothing of a refused message is sent";
  EXPECT_EQ(wma_referenceCounter(), before);

  EXPECT_EQ(send(u"0301234", std::u16string(38760, u'x'), -1, 0), kWmaSent) << "255 segments";
  EXPECT_EQ(wince::smsSent().size(), 255u);
  EXPECT_EQ(wince::smsSent()[0].destinationType, SMSAT_NATIONAL);

  wince::smsReset();
  wince::smsRefuseSendAfter(1);
  EXPECT_EQ(send(u"+491", std::u16string(400, u'x'), -1, 0), kWmaRefused);
  EXPECT_EQ(wince::smsSent().size(), 1u) << "sending stops at the refused segment";
}

TEST_F(SendTest, ReferenceCounterRunsFrom1To254) {
  while (wma_referenceCounter() != 254) ASSERT_EQ(send(u"+491", u"x", -1, 0), kWmaSent);
  ASSERT_EQ(send(u"+491", std::u16string(200, u'y'), -1, 0), kWmaSent);
  const auto sent = wince::smsSent();
  EXPECT_EQ(sent.back().header[2], 254);
  EXPECT_EQ(wma_referenceCounter(), 1);
}

class ReceiveTest : public MessagingTest {};

TEST_F(ReceiveTest, MessagesQueueOnTheirDestinationPortNewestFirst) {
  wince::FakeClock clock(0, 1262304000000LL);
  wince::ScopedClock scoped(clock);
  open(5000);
  open(6000);
  std::vector<uint8_t> header = {0x24, 0x01, 0x00};  // another element before the ports
  const std::vector<uint8_t> port = portHeader(5000, 3000);
  header.insert(header.end(), port.begin(), port.end());
  wince::smsInject(textSms(u"+4917012345", u"first", header));
  wince::smsInject(textSms(u"+4917012345", u"second", header));
  wince::smsInject(textSms(u"+4917012345", u"no port", {}));
  wince::smsInject(textSms(u"+4917012345", u"nobody's", portHeader(7000)));
  MessageRecord* a = wma_poll(6000);  // polling any port fills the destination's queue
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->destinationPort, 5000);
  EXPECT_NE(wma_poll(6000), nullptr);
  EXPECT_EQ(wma_poll(6000), nullptr) << "without an application port: for no port";
  EXPECT_EQ(wma_poll(6000), nullptr) << "for a port nobody opened: dropped";
  EXPECT_EQ(wince::smsWaiting(wince::SmsProvider::kText), 0);
  EXPECT_EQ(wma_queuedOn(5000), 2);

  MessageRecord* m = wma_takeForReceiver();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(wmatest::textOf(std::vector<uint8_t>(m->data, m->data + m->dataLength)), u"second") << "newest first";
  EXPECT_STREQ(m->address, "+4917012345");
  EXPECT_EQ(m->addressLength, 11);
  EXPECT_EQ(m->kind, kMessageText);
  EXPECT_EQ(m->sourcePort, 3000);
  EXPECT_EQ(m->time, 1262304000) << "stamped with the clock when taken in";
  wma_freeMessage(m);
  m = wma_takeForReceiver();
  ASSERT_NE(m, nullptr);
  wma_freeMessage(m);
  EXPECT_EQ(wma_takeForReceiver(), nullptr);
  wma_closeAll();  // the receivers wait on the clock of this test
}

// The header of segment `sequence` of `total` with the 8-bit reference, for port 5000.
std::vector<uint8_t> segmentHeader(uint8_t reference, uint8_t total, uint8_t sequence, uint16_t port = 5000) {
  std::vector<uint8_t> header = {0x00, 0x03, reference, total, sequence};
  const std::vector<uint8_t> ports = portHeader(port);
  header.insert(header.end(), ports.begin(), ports.end());
  return header;
}

// Every message the receiver takes now, as "sender:text" (binary ones as "sender:<n bytes>").
std::multiset<std::string> takeAll() {
  std::multiset<std::string> taken;
  while (MessageRecord* m = wma_takeForReceiver()) {
    std::string text(m->address);
    text += ':';
    if (m->kind == kMessageText) {
      for (char16_t c : wmatest::textOf(std::vector<uint8_t>(m->data, m->data + m->dataLength))) {
        text += static_cast<char>(c);
      }
    } else {
      text += "<" + std::to_string(m->dataLength) + " bytes>";
    }
    taken.insert(text);
    wma_freeMessage(m);
  }
  return taken;
}

TEST_F(ReceiveTest, ConcatenatedSegmentsArriveAsOneMessageAndRawIsBinary) {
  open(5000);
  // The network may bring the segments in any order.
  wince::smsInject(textSms(u"+491", u"part two", segmentHeader(0x42, 2, 2)));
  wince::smsInject(textSms(u"+491", u"part one ", segmentHeader(0x42, 2, 1)));
  wince::InboundSms raw;
  raw.provider = wince::SmsProvider::kRaw;
  raw.sender = u"+492";
  raw.data = {0xDE, 0xAD};
  raw.header = portHeader(5000);
  raw.reportedHeaderSize = 250;  // capped at the 140 bytes of the block
  wince::smsInject(raw);
  EXPECT_EQ(takeAll(), (std::multiset<std::string>{"+491:part one part two", "+492:<2 bytes>"}));
}

// Segments join the message of their sender, reference, total, kind and ports only; a segment
// that comes twice counts once.
TEST_F(ReceiveTest, SegmentsJoinOnlyTheirOwnMessage) {
  open(5000);
  open(6000);
  auto sms = [](std::u16string_view sender, std::u16string_view text, std::vector<uint8_t> header) {
    wince::smsInject(textSms(sender, text, std::move(header)));
  };
  sms(u"+491", u"a1", segmentHeader(1, 2, 1));
  sms(u"+492", u"b1", segmentHeader(1, 2, 1));  // another sender, the same reference
  sms(u"+491", u"c1", segmentHeader(2, 2, 1));  // another reference
  sms(u"+491", u"d1", segmentHeader(1, 3, 1));  // another total
  sms(u"+491", u"e1", segmentHeader(1, 2, 1, 6000));  // another port
  sms(u"+491", u"XX", segmentHeader(1, 2, 1));  // a repeat
  wince::InboundSms raw;  // binary, the same sender and reference
  raw.provider = wince::SmsProvider::kRaw;
  raw.sender = u"+491";
  raw.data = {1, 2, 3};
  raw.header = segmentHeader(1, 2, 1);
  wince::smsInject(raw);
  const std::vector<uint8_t> bit16 = {0x08, 0x04, 0x01, 0x01, 0x02, 0x02, 0x05, 0x04, 0x13, 0x88, 0x00, 0x00};
  sms(u"+491", u"f2", bit16);  // a 16-bit reference of the same value
  EXPECT_TRUE(takeAll().empty()) << "nothing is whole yet";
  sms(u"+491", u"a2", segmentHeader(1, 2, 2));
  sms(u"+492", u"b2", segmentHeader(1, 2, 2));
  sms(u"+491", u"c2", segmentHeader(2, 2, 2));
  sms(u"+491", u"d2", segmentHeader(1, 3, 2));
  sms(u"+491", u"d3", segmentHeader(1, 3, 3));
  sms(u"+491", u"e2", segmentHeader(1, 2, 2, 6000));
  raw.data = {4};
  raw.header = segmentHeader(1, 2, 2);
  wince::smsInject(raw);
  std::vector<uint8_t> first16 = bit16;
  first16[5] = 1;
  sms(u"+491", u"f1", first16);
  EXPECT_EQ(takeAll(), (std::multiset<std::string>{"+491:a1a2", "+492:b1b2", "+491:c1c2", "+491:d1d2d3",
                                                   "+491:e1e2", "+491:<4 bytes>", "+491:f1f2"}));
  EXPECT_EQ(wma_partialCount(), 0);
}

// A message that misses a segment is delivered kPartialWaitMs after its latest segment came, with
// the segments that came; a segment that comes after that is a message of its own, delivered
// alone by the same rule.
TEST_F(ReceiveTest, AMessageMissingASegmentIsDeliveredAMinuteAfterItsLatestSegment) {
  wince::FakeClock clock(1000);
  wince::ScopedClock scoped(clock);
  open(5000);
  wince::smsInject(textSms(u"+491", u"one ", segmentHeader(7, 3, 1)));
  EXPECT_TRUE(takeAll().empty());
  clock.advance(40000);
  wince::smsInject(textSms(u"+491", u"three", segmentHeader(7, 3, 3)));
  EXPECT_TRUE(takeAll().empty());
  clock.advance(wma::kPartialWaitMs - 1);
  EXPECT_TRUE(takeAll().empty()) << "a minute from the latest segment, not from the first";
  clock.advance(1);
  EXPECT_EQ(takeAll(), std::multiset<std::string>{"+491:one three"});
  wince::smsInject(textSms(u"+491", u"two ", segmentHeader(7, 3, 2)));
  EXPECT_TRUE(takeAll().empty());
  clock.advance(wma::kPartialWaitMs);
  EXPECT_EQ(takeAll(), std::multiset<std::string>{"+491:two "});
  wma_closeAll();  // the receivers wait on the clock of this test
}

// The store holds at most kMaxPartialMessages messages and kMaxPartialBytes bytes: a segment that
// finds it full has the message that waited longest delivered first as it stands. A message of
// 255 whole segments arrives whole, and a segment larger than any SMS is dropped.
TEST_F(ReceiveTest, TheStoreOfUnfinishedMessagesIsBounded) {
  wince::FakeClock clock(1000);
  wince::ScopedClock scoped(clock);
  open(5000);
  for (int i = 0; i <= wma::kMaxPartialMessages; ++i) {
    wince::smsInject(textSms(u"+491", u"m" + std::u16string(1, static_cast<char16_t>('a' + i)),
                             segmentHeader(static_cast<uint8_t>(i), 2, 1)));
    clock.advance(1);
    if (i < wma::kMaxPartialMessages) {
      EXPECT_TRUE(takeAll().empty());
    } else {
      EXPECT_EQ(takeAll(), std::multiset<std::string>{"+491:ma"}) << "the one that waited longest";
    }
  }
  EXPECT_EQ(wma_partialCount(), wma::kMaxPartialMessages);
  wma_closePort(5000, 0);
  opened_.clear();
  EXPECT_EQ(wma_partialCount(), 0) << "closing the port forgets what was held for it";

  open(5000);
  const std::u16string full(wma::kMaxSegmentBytes / 2, u'x');
  for (int sequence = 1; sequence <= 255; ++sequence) {
    wince::smsInject(textSms(u"+491", full, segmentHeader(100, 255, static_cast<uint8_t>(sequence))));
  }
  MessageRecord* whole = wma_pollTake(5000);
  ASSERT_NE(whole, nullptr) << "one poll takes the whole message in";
  EXPECT_EQ(whole->dataLength, 255 * wma::kMaxSegmentBytes);
  wma_freeMessage(whole);

  // Two long unfinished messages pass the byte bound: the first goes as it stands.
  for (int sequence = 1; sequence <= 254; ++sequence) {
    wince::smsInject(textSms(u"+491", full, segmentHeader(101, 255, static_cast<uint8_t>(sequence))));
  }
  EXPECT_EQ(wma_pollTake(5000), nullptr);
  clock.advance(1);
  const int room = static_cast<int>((wma::kMaxPartialBytes - 254 * wma::kMaxSegmentBytes) / wma::kMaxSegmentBytes);
  for (int sequence = 1; sequence <= room + 1; ++sequence) {
    wince::smsInject(textSms(u"+492", full, segmentHeader(101, 255, static_cast<uint8_t>(sequence))));
  }
  MessageRecord* first = wma_pollTake(5000);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->address, "+491");
  EXPECT_EQ(first->dataLength, 254 * wma::kMaxSegmentBytes);
  wma_freeMessage(first);
  EXPECT_EQ(wma_partialCount(), 1);

  wince::smsInject(textSms(u"+493", std::u16string(wma::kMaxSegmentBytes / 2 + 1, u'y'), segmentHeader(5, 2, 1)));
  wince::smsInject(textSms(u"+493", u"y", segmentHeader(5, 2, 2)));
  EXPECT_TRUE(takeAll().empty());
  clock.advance(wma::kPartialWaitMs);
  std::vector<size_t> lengths;
  for (const std::string& m : takeAll()) lengths.push_back(m.size());
  const std::vector<size_t> expected = {std::string("+492:").size() + (room + 1) * wma::kMaxSegmentBytes / 2,
                                        std::string("+493:y").size()};
  EXPECT_EQ(lengths, expected) << "the held segments of +492, and of +493 the one that was not oversized";
  wma_closeAll();
}

TEST_F(ReceiveTest, TheReceiveWaiterIsWokenForPortsOfTheClassLibraryOnly) {
  open(5000);
  ASSERT_EQ(wma_openPort(5001, kPortOwnedByPush | 7), 0);
  nettest::FakeRecord record;
  wma_setReceiveWaiter(reinterpret_cast<NativeWaitRecord*>(&record));
  wince::smsInject(textSms(u"+491", u"for push", portHeader(5001)));
  ASSERT_NE(wma_poll(5000), nullptr);
  EXPECT_EQ(record.signals, 0) << "a registration's port does not wake the receiver";
  EXPECT_EQ(wma_takeForReceiver(), nullptr) << "nor does the receiver take the registration's messages";
  wince::smsInject(textSms(u"+491", u"for us", portHeader(5000)));
  ASSERT_NE(wma_poll(5001), nullptr);
  EXPECT_EQ(record.signals, 1);
  EXPECT_EQ(wma_receiveWaiter(), nullptr) << "completed and cleared";
  MessageRecord* taken = wma_pollTake(5001);
  ASSERT_NE(taken, nullptr) << "the registration's poll takes what another poll queued for it";
  EXPECT_EQ(wma_pollTake(5001), nullptr);
  wma_freeMessage(taken);
  wma_closePort(5001, kPortOwnedByPush | 7);
}

TEST_F(ReceiveTest, DatagramsThroughTheReceiverThread) {
  open(2948);
  EXPECT_EQ(wma_poll(2948), nullptr) << "the first poll starts the receiver";
  EXPECT_EQ(wma_receiverCount(), 1);
  // The port is bound by then: a datagram sent right after the open reaches it.
  ASSERT_TRUE(wince::wapInject(2948, u"+4917012345", 9200, {1, 2, 3}));
  MessageRecord* m = wmatest::awaitTake(2948);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kMessageBinary);
  EXPECT_EQ(m->dataLength, 3);
  EXPECT_EQ(m->data[2], 3);
  EXPECT_STREQ(m->address, "+4917012345");
  EXPECT_EQ(m->sourcePort, 9200);
  EXPECT_EQ(m->destinationPort, 2948);
  wma_freeMessage(m);

  // A datagram to the device's own number comes back to the port.
  const std::u16string own = u"+15550100";
  const uint8_t payload[] = {'p', 'u', 's', 'h'};
  ASSERT_EQ(wma_sendDatagram(own.data(), 9, 77, 2948, payload, 4), kWmaSent);
  m = wmatest::awaitTake(2948);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->data), m->dataLength), "push");
  EXPECT_EQ(m->sourcePort, 77);
  wma_freeMessage(m);
  wma_closePort(2948, 0);
  EXPECT_EQ(wma_receiverCount(), 0) << "closing the port stops its receiver";
}

TEST_F(ReceiveTest, WithoutTheWapLibraryWdpIsAbsentAndSmsStillArrive) {
  wma_unloadWapForTesting();
  wince::moduleSetAbsent(u"wap.dll", true);
  open(5000);
  wince::smsInject(textSms(u"+491", u"still SMS", portHeader(5000)));
  MessageRecord* m = wma_pollTake(5000);
  ASSERT_NE(m, nullptr);
  wma_freeMessage(m);
  EXPECT_EQ(wma_receiverCount(), 0) << "no receiver without the library";
  const std::u16string to = u"+491";
  const uint8_t payload[] = {1};
  EXPECT_EQ(wma_sendDatagram(to.data(), 4, 0, 5000, payload, 1), kWmaFailed);
  wince::moduleSetAbsent(u"wap.dll", false);
  EXPECT_EQ(wma_sendDatagram(to.data(), 4, 0, 5000, payload, 1), kWmaSent) << "looked up again once present";
  EXPECT_EQ(wma_sendDatagram(std::u16string(64, u'1').data(), 64, 0, 5000, payload, 1), kWmaFailed)
      << "an address of more than 63 characters";
  EXPECT_EQ(wma_sendDatagram(to.data(), 4, 0, 5000, payload, 65536), kWmaFailed);
}

TEST_F(ReceiveTest, CloseAllKeepsRegistrationPortsAndClosesTheRest) {
  open(5000);
  ASSERT_EQ(wma_openPort(5001, kPortOwnedByPush | 3), 0);
  wma_poll(5000);
  wma_poll(5001);
  EXPECT_EQ(wma_receiverCount(), 2);
  nettest::FakeRecord record;
  wma_setReceiveWaiter(reinterpret_cast<NativeWaitRecord*>(&record));
  wince::smsInject(textSms(u"+491", u"left over", portHeader(5000)));
  wma_poll(5001);
  wma_setReceiveWaiter(reinterpret_cast<NativeWaitRecord*>(&record));
  wma_closeAll();
  EXPECT_EQ(wma_receiveWaiter(), nullptr);
  EXPECT_EQ(wma_openPortCount(), 1);
  EXPECT_EQ(wma_queuedOn(5001), 0);
  // The registration's port keeps its datagram receiver: a datagram between runs waits for the
  // next.
  EXPECT_EQ(wma_receiverCount(), 1);
  EXPECT_EQ(wince::smsOpenHandleCount(), 0) << "providers closed after the run";
  wma_closePort(5001, kPortOwnedByPush | 3);
  EXPECT_EQ(wma_receiverCount(), 0);
}

TEST(UnitDataReader, FieldsMustLieInTheBuffer) {
  alignas(8) uint8_t buffer[sizeof(WDP_UNITDATA) + 16] = {};
  WDP_UNITDATA unit{};
  unit.wpiPrimitiveID = WAP_PRIMITIVE_ID_T_DUNITDATA;
  unit.dwValidFields = WDP_FIELD_SOURCEADDRESS | WDP_FIELD_SOURCEPORT | WDP_FIELD_USERDATA;
  std::u16string_view from = u"+4917012345";
  from.copy(unit.waSourceAddress.ptsAddress, from.size());
  unit.dwSourcePort = 9200;
  unit.pbUserData = buffer + sizeof(WDP_UNITDATA);
  unit.dwUserDataSize = 16;
  struct Case {
    const char* name;
    void (*change)(WDP_UNITDATA&, uint8_t* buffer);
    size_t size;
    bool accepted;
    uint16_t dataLength;
  };
  const Case cases[] = {
      {"whole", [](WDP_UNITDATA&, uint8_t*) {}, sizeof buffer, true, 16},
      {"data past the end", [](WDP_UNITDATA& u, uint8_t*) { u.dwUserDataSize = 17; }, sizeof buffer, false, 0},
      {"buffer shorter than the data", [](WDP_UNITDATA&, uint8_t*) {}, sizeof buffer - 1, false, 0},
      {"data inside the structure", [](WDP_UNITDATA& u, uint8_t* b) { u.pbUserData = b + 8; }, sizeof buffer, false, 0},
      {"data before the buffer", [](WDP_UNITDATA& u, uint8_t* b) { u.pbUserData = b - 64; }, sizeof buffer, false, 0},
      {"huge size wraps", [](WDP_UNITDATA& u, uint8_t*) { u.dwUserDataSize = 0xFFFFFFFF; }, sizeof buffer, false, 0},
      {"no user data field", [](WDP_UNITDATA& u, uint8_t*) { u.dwValidFields &= ~WDP_FIELD_USERDATA; }, sizeof buffer, true, 0},
      {"other primitive", [](WDP_UNITDATA& u, uint8_t*) { u.wpiPrimitiveID = static_cast<WAP_PRIMITIVE_ID>(2); }, sizeof buffer, false, 0},
      {"source port beyond 16 bits", [](WDP_UNITDATA& u, uint8_t*) { u.dwSourcePort = 70000; }, sizeof buffer, false, 0},
      {"address without terminator", [](WDP_UNITDATA& u, uint8_t*) { std::fill(std::begin(u.waSourceAddress.ptsAddress), std::end(u.waSourceAddress.ptsAddress), u'7'); }, sizeof buffer, true, 16},
      {"short of the structure", [](WDP_UNITDATA&, uint8_t*) {}, sizeof(WDP_UNITDATA) - 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WDP_UNITDATA u = unit;
    c.change(u, buffer);
    std::memcpy(buffer, &u, sizeof u);
    MessageRecord* m = wma::wma_readUnitData(buffer, c.size, 2948);
    EXPECT_EQ(m != nullptr, c.accepted);
    if (m == nullptr) continue;
    EXPECT_EQ(m->dataLength, c.dataLength);
    EXPECT_EQ(m->destinationPort, 2948);
    EXPECT_LE(m->addressLength, 64);
    EXPECT_EQ(std::strlen(m->address), static_cast<size_t>(m->addressLength));
    wma_freeMessage(m);
  }
}

// Two senders on the model network and one receiver: every message arrives once.
TEST_F(ReceiveTest, TwoSendersOneReceiverLoseAndRepeatNothing) {
  open(5000);
  constexpr int kPerSender = 150;
  std::atomic<int> failures{0};
  auto sender = [&](char16_t name) {
    SMS_HANDLE h = 0;
    if (SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &h, nullptr) != S_OK) {
      ++failures;
      return;
    }
    TEXT_PROVIDER_SPECIFIC_DATA data{};
    const std::vector<uint8_t> header = portHeader(5000);
    data.dwHeaderDataSize = static_cast<DWORD>(header.size());
    std::memcpy(data.pbHeaderData, header.data(), header.size());
    SMS_ADDRESS to{};
    std::u16string_view own = u"+15550100";
    own.copy(to.ptsAddress, own.size());
    for (int i = 0; i < kPerSender; ++i) {
      std::u16string text(1, name);
      for (char c : std::to_string(i)) text.push_back(static_cast<char16_t>(c));
      if (SmsSendMessage(h, nullptr, &to, nullptr, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<DWORD>(text.size() * 2), reinterpret_cast<const BYTE*>(&data), sizeof data,
                         SMSDE_GSM, 0, nullptr) != S_OK) {
        ++failures;
      }
    }
    SmsClose(h);
  };
  std::thread a(sender, u'A');
  std::thread b(sender, u'B');
  std::multiset<std::u16string> received;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (received.size() < 2 * kPerSender && std::chrono::steady_clock::now() < until) {
    if (MessageRecord* m = wma_takeForReceiver()) {
      received.insert(wmatest::textOf(std::vector<uint8_t>(m->data, m->data + m->dataLength)));
      wma_freeMessage(m);
    }
  }
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(received.size(), 2u * kPerSender);
  for (char16_t name : {u'A', u'B'}) {
    for (int i = 0; i < kPerSender; ++i) {
      std::u16string text(1, name);
      for (char c : std::to_string(i)) text.push_back(static_cast<char16_t>(c));
      EXPECT_EQ(received.count(text), 1u);
    }
  }
  EXPECT_EQ(wma_takeForReceiver(), nullptr);
}

}  // namespace
