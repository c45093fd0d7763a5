// Test hooks of the stand-in's messaging: the SMS model network, the WAP stack's datagrams and the
// built-in modules' hooks (wince_module_testing.h: a test makes "wap.dll" absent). Only tests use
// this header; the system itself never does.
//
// The model network has one device, this one. Its own number and the message centre's come from
// the registry (HKEY_LOCAL_MACHINE\System\Standin\Messaging: "OwnNumber" and "SMSC", REG_SZ) unless
// a test sets them; the defaults are "+15550100" and no message centre. What the device sends is
// recorded; what is sent to its own number comes back to it, less the segment of each concatenated
// message that the registry value "LoseSegment" (REG_DWORD, a sequence number) says the network
// loses. Tests put inbound messages and datagrams in as the network would deliver them.
#pragma once

#include <sms.h>
#include <wap.h>
#include <windows.h>

#include "wince_module_testing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wince {

// ---- SMS ----

enum class SmsProvider { kText, kRaw };

struct InboundSms {
  SmsProvider provider = SmsProvider::kText;
  std::u16string sender;          // its type is international when it starts with '+'
  std::u16string smsc;
  std::vector<uint8_t> data;      // user data (the text provider's: UTF-16 units, two bytes each)
  std::vector<uint8_t> header;    // the user-data header without its length byte (at most 140)
  // When not negative, reported as the header size in the provider data instead of header.size()
  // (a provider that reports more than it holds).
  int64_t reportedHeaderSize = -1;
  SYSTEMTIME receiveTime{};       // all zero: the stand-in clock's time when injected
};

// Queues a message for its provider, as the network delivers it (kept until a handle reads it).
void smsInject(const InboundSms& message);
// Messages that wait for a provider.
int smsWaiting(SmsProvider provider);

struct SentSms {
  std::u16string destination;
  SMS_ADDRESS_TYPE destinationType = SMSAT_UNKNOWN;
  std::vector<uint8_t> data;
  std::vector<uint8_t> header;
  SMS_DATA_ENCODING encoding = SMSDE_OPTIMAL;
  PROVIDER_SPECIFIC_MESSAGE_CLASS messageClass = PS_MESSAGE_CLASS0;
  bool loopedBack = false;  // it went to the device's own number and came back
};
// Every message accepted since the last reset, in the order sent.
std::vector<SentSms> smsSent();
// The network refuses the send that follows `accepted` more accepted sends (-1: refuses none).
void smsRefuseSendAfter(int accepted);
void smsSetOwnNumber(std::u16string_view number);
// Empty (or null) for none.
void smsSetSmsc(std::u16string_view number);
// Forgets waiting and sent messages, the refusal and the numbers set by tests. Open handles stay.
void smsReset();
int smsOpenHandleCount();

// ---- WAP (WDP datagrams) ----

// Delivers a datagram to the handle bound to the port: false when none is bound (dropped).
bool wapInject(DWORD port, std::u16string_view sourceAddress, DWORD sourcePort,
               const std::vector<uint8_t>& data);
struct SentDatagram {
  WAP_ADDRESS_TYPE addressType = WAP_ADDRESS_TYPE_UDP;
  std::u16string destination;
  DWORD sourcePort = 0;
  DWORD destinationPort = 0;
  std::vector<uint8_t> data;
  bool loopedBack = false;
};
std::vector<SentDatagram> wapSent();
// With the bridge on, every datagram sent goes out as UDP to 127.0.0.1 at its destination port, and
// each bound port also receives the UDP datagrams that reach 127.0.0.1 at that port (their source
// address "127.0.0.1"). Handles bound before the change keep how they were bound.
void wapSetUdpBridge(bool on);
// Forgets sent datagrams and turns the bridge off. Open handles stay.
void wapReset();
int wapOpenHandleCount();

}  // namespace wince
