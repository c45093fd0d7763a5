// What the messaging port's tests share: the model network reset around each test, the fake clock,
// a fake blocking-native protocol for the receive waiter, and helpers that make inbound messages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/native_wait.h"
#include "tests/net/port_harness.h"
#include "wince_messaging_testing.h"
#include "wince_testing.h"
#include "wma/wma.h"

namespace wmatest {

inline std::vector<uint8_t> utf16(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

inline std::u16string textOf(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  return text;
}

// The 16-bit application-port element.
inline std::vector<uint8_t> portHeader(uint16_t destination, uint16_t source = 0) {
  return {0x05, 0x04, static_cast<uint8_t>(destination >> 8), static_cast<uint8_t>(destination),
          static_cast<uint8_t>(source >> 8), static_cast<uint8_t>(source)};
}

inline wince::InboundSms textSms(std::u16string_view sender, std::u16string_view text, std::vector<uint8_t> header) {
  wince::InboundSms m;
  m.sender = std::u16string(sender);
  m.data = utf16(text);
  m.header = std::move(header);
  return m;
}

// Polls the port until a message is taken for it (WDP arrives on its receiver's thread).
inline MessageRecord* awaitTake(int32_t port, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (MessageRecord* m = wma_pollTake(port)) return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

// The model network reset, the fake protocol installed and every port closed when a test ends.
class MessagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::registryReset();
    wince::smsReset();
    wince::wapReset();
    wince::moduleSetAbsent(u"wap.dll", false);
    wince::smsSetOwnNumber(u"+15550100");
    Vorn_waitProtocol = &nettest::kFakeProtocol;
  }
  void TearDown() override {
    wma_closeAll();
    for (int32_t port : opened_) wma_closePort(port, 0);
    EXPECT_EQ(wma_openPortCount(), leftOpen_) << "ports left open";
    EXPECT_EQ(wma_receiverCount(), 0) << "WDP receivers left running";
    EXPECT_EQ(wince::wapOpenHandleCount(), 0);
    EXPECT_EQ(wince::smsOpenHandleCount(), 0);
    wince::smsReset();
    wince::wapReset();
    Vorn_waitProtocol = nullptr;
  }
  void open(int32_t port) {
    ASSERT_EQ(wma_openPort(port, 0), 0);
    opened_.push_back(port);
  }
  std::vector<int32_t> opened_;
  int32_t leftOpen_ = 0;
};

}  // namespace wmatest
