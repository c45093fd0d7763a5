// The stand-in's messaging: the SMS API over the model network, the WAP stack's WDP datagrams (and
// their bridge to UDP on loopback), and libraries loaded from the table of built-in modules.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sms.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wap.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wince_messaging_testing.h"
#include "wince_testing.h"

namespace {

using wince::InboundSms;
using wince::SmsProvider;

std::vector<uint8_t> utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

SMS_ADDRESS address(std::u16string_view text, SMS_ADDRESS_TYPE type = SMSAT_INTERNATIONAL) {
  SMS_ADDRESS a{};
  a.smsatAddressType = type;
  text.copy(a.ptsAddress, text.size());
  return a;
}

class SmsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::registryReset();
    wince::smsReset();
  }
  void TearDown() override {
    wince::smsReset();
    EXPECT_EQ(wince::smsOpenHandleCount(), 0) << "handles left open";
  }
  // Sends UTF-16 text with a header through a fresh send handle.
  static HRESULT send(std::u16string_view to, std::u16string_view text, const std::vector<uint8_t>& header,
                      SMS_DATA_ENCODING encoding = SMSDE_GSM) {
    SMS_HANDLE h = 0;
    if (SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &h, nullptr) != S_OK) return SMS_E_INVALIDHANDLE;
    TEXT_PROVIDER_SPECIFIC_DATA data{};
    data.psMessageClass = PS_MESSAGE_CLASS1;
    data.dwHeaderDataSize = static_cast<DWORD>(header.size());
    if (!header.empty()) std::memcpy(data.pbHeaderData, header.data(), header.size());
    const SMS_ADDRESS dest = address(to);
    const std::vector<uint8_t> bytes = utf16Bytes(text);
    const HRESULT hr = SmsSendMessage(h, nullptr, &dest, nullptr, bytes.data(), static_cast<DWORD>(bytes.size()),
                                      reinterpret_cast<const BYTE*>(&data), sizeof data, encoding, 0, nullptr);
    SmsClose(h);
    return hr;
  }
};

TEST_F(SmsModelTest, OneReceiverPerProviderAndRawOnlyReceives) {
  SMS_HANDLE text = 0, raw = 0, again = 0;
  HANDLE textEvent = nullptr, rawEvent = nullptr, againEvent = nullptr;
  ASSERT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_RECEIVE, &text, &textEvent), S_OK);
  ASSERT_EQ(SmsOpen(SMS_MSGTYPE_RAW, SMS_MODE_RECEIVE, &raw, &rawEvent), S_OK);
  EXPECT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_RECEIVE, &again, &againEvent), SMS_E_RECEIVEHANDLEALREADYOPEN);
  EXPECT_EQ(SmsOpen(SMS_MSGTYPE_RAW, SMS_MODE_SEND, &again, nullptr), E_INVALIDARG);
  EXPECT_EQ(SmsOpen(u"Microsoft WDP SMS Protocol", SMS_MODE_RECEIVE, &again, &againEvent), SMS_E_INVALIDPROTOCOL);
  SMS_HANDLE sender = 0;
  EXPECT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &sender, nullptr), S_OK) << "senders beside the receiver";
  EXPECT_EQ(SmsClose(sender), S_OK);
  EXPECT_EQ(SmsClose(text), S_OK);
  EXPECT_EQ(SmsClose(text), SMS_E_INVALIDHANDLE);
  EXPECT_EQ(SmsClose(raw), S_OK);
}

TEST_F(SmsModelTest, InboundMessagesWaitForTheirProviderInOrder) {
  InboundSms first;
  first.sender = u"+4917012345";
  first.data = utf16Bytes(u"hello");
  first.header = {0x05, 0x04, 0x13, 0x88, 0x00, 0x00};
  wince::smsInject(first);
  InboundSms second = first;
  second.data = utf16Bytes(u"again");
  wince::smsInject(second);
  InboundSms raw;
  raw.provider = SmsProvider::kRaw;
  raw.sender = u"0301234";
  raw.data = {1, 2, 3};
  raw.header = std::vector<uint8_t>(140, 0x7E);
  raw.reportedHeaderSize = 200;  // a provider that says more than it holds
  wince::smsInject(raw);

  SMS_HANDLE h = 0;
  HANDLE available = nullptr;
  ASSERT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_RECEIVE, &h, &available), S_OK);
  EXPECT_EQ(WaitForSingleObject(available, 0), WAIT_OBJECT_0) << "signalled while messages wait";
  DWORD size = 0;
  ASSERT_EQ(SmsGetMessageSize(h, &size), S_OK);
  EXPECT_EQ(size, 10u);
  BYTE small[4];
  TEXT_PROVIDER_SPECIFIC_DATA data{};
  DWORD read = 0;
  SMS_ADDRESS from{};
  EXPECT_EQ(SmsReadMessage(h, nullptr, &from, nullptr, small, sizeof small, reinterpret_cast<BYTE*>(&data),
                           sizeof data, &read),
            SMS_E_BUFFERTOOSMALL);
  for (std::u16string_view expected : {u"hello", u"again"}) {
    BYTE buffer[64];
    SYSTEMTIME when{};
    ASSERT_EQ(SmsReadMessage(h, nullptr, &from, &when, buffer, sizeof buffer, reinterpret_cast<BYTE*>(&data),
                             sizeof data, &read),
              S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer), read / 2), expected);
    EXPECT_EQ(std::u16string(from.ptsAddress), u"+4917012345");
    EXPECT_EQ(from.smsatAddressType, SMSAT_INTERNATIONAL);
    EXPECT_EQ(data.dwHeaderDataSize, 6u);
    EXPECT_EQ(data.pbHeaderData[2], 0x13);
    EXPECT_NE(when.wYear, 0) << "stamped when injected";
  }
  EXPECT_EQ(SmsGetMessageSize(h, &size), SMS_E_NOMESSAGE);
  EXPECT_EQ(WaitForSingleObject(available, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "reset when the inbox empties";
  EXPECT_EQ(wince::smsWaiting(SmsProvider::kRaw), 1) << "the raw provider's message is not the text handle's";

  SMS_HANDLE rh = 0;
  HANDLE rawAvailable = nullptr;
  ASSERT_EQ(SmsOpen(SMS_MSGTYPE_RAW, SMS_MODE_RECEIVE, &rh, &rawAvailable), S_OK);
  RAW_PROVIDER_SPECIFIC_DATA rawData{};
  BYTE buffer[16];
  ASSERT_EQ(SmsReadMessage(rh, nullptr, &from, nullptr, buffer, sizeof buffer, reinterpret_cast<BYTE*>(&rawData),
                           sizeof rawData, &read),
            S_OK);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(rawData.dwHeaderDataSize, 200u);
  EXPECT_EQ(rawData.pbHeaderData[139], 0x7E);
  EXPECT_EQ(from.smsatAddressType, SMSAT_UNKNOWN);
  SmsClose(rh);
  SmsClose(h);
}

TEST_F(SmsModelTest, SentMessagesAreRecordedAndOwnNumberLoopsBack) {
  wince::smsSetOwnNumber(u"+15550100");
  ASSERT_EQ(send(u"+4917012345", u"out", {0x00, 0x03, 0x07, 0x02, 0x01}), S_OK);
  ASSERT_EQ(send(u"15550100", u"back", {0x05, 0x04, 0x13, 0x88, 0x00, 0x00}), S_OK) << "'+' does not count";
  const auto sent = wince::smsSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].destination, u"+4917012345");
  EXPECT_EQ(sent[0].header, (std::vector<uint8_t>{0x00, 0x03, 0x07, 0x02, 0x01}));
  EXPECT_EQ(sent[0].messageClass, PS_MESSAGE_CLASS1);
  EXPECT_FALSE(sent[0].loopedBack);
  EXPECT_TRUE(sent[1].loopedBack);
  ASSERT_EQ(wince::smsWaiting(SmsProvider::kText), 1);

  SMS_HANDLE h = 0;
  HANDLE available = nullptr;
  ASSERT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_RECEIVE, &h, &available), S_OK);
  BYTE buffer[16];
  TEXT_PROVIDER_SPECIFIC_DATA data{};
  SMS_ADDRESS from{};
  DWORD read = 0;
  ASSERT_EQ(SmsReadMessage(h, nullptr, &from, nullptr, buffer, sizeof buffer, reinterpret_cast<BYTE*>(&data),
                           sizeof data, &read),
            S_OK);
  EXPECT_EQ(std::u16string(from.ptsAddress), u"+15550100");
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(data.dwHeaderDataSize, 6u);
  SmsClose(h);
}

TEST_F(SmsModelTest, RefusalsAndMessagesThatDoNotFitOneSms) {
  wince::smsRefuseSendAfter(1);
  EXPECT_EQ(send(u"+491", u"a", {}), S_OK);
  EXPECT_EQ(send(u"+491", u"b", {}), SMS_E_SENDREFUSED);
  EXPECT_EQ(send(u"+491", u"c", {}), S_OK) << "one refusal only";
  // The capacity of one message after its header: GSM 7-bit 160 without a header, 152 after the
  // 6-byte port header; UCS-2 70 and 66.
  const std::vector<uint8_t> port = {0x05, 0x04, 0x13, 0x88, 0x00, 0x00};
  EXPECT_EQ(send(u"+491", std::u16string(160, u'x'), {}), S_OK);
  EXPECT_EQ(send(u"+491", std::u16string(161, u'x'), {}), E_INVALIDARG);
  EXPECT_EQ(send(u"+491", std::u16string(152, u'x'), port), S_OK);
  EXPECT_EQ(send(u"+491", std::u16string(153, u'x'), port), E_INVALIDARG);
  EXPECT_EQ(send(u"+491", std::u16string(70, u'\u00e9'), {}, SMSDE_UCS2), S_OK);
  EXPECT_EQ(send(u"+491", std::u16string(71, u'\u00e9'), {}, SMSDE_UCS2), E_INVALIDARG);
  EXPECT_EQ(send(u"+491", std::u16string(66, u'\u00e9'), port, SMSDE_UCS2), S_OK);
  EXPECT_EQ(send(u"+491", std::u16string(67, u'\u00e9'), port, SMSDE_UCS2), E_INVALIDARG);
}

TEST_F(SmsModelTest, MessageCentreFromTheRegistryOrTheTest) {
  SMS_ADDRESS smsc{};
  EXPECT_EQ(SmsGetSMSC(&smsc), SMS_E_NOSMSC);
  wince::registryLoadSeedText("[HKLM\\System\\Standin\\Messaging]\n\"SMSC\"=\"+447785016005\"\n");
  ASSERT_EQ(SmsGetSMSC(&smsc), S_OK);
  EXPECT_EQ(std::u16string(smsc.ptsAddress), u"447785016005");
  EXPECT_EQ(smsc.smsatAddressType, SMSAT_INTERNATIONAL);
  wince::smsSetSmsc(u"");
  EXPECT_EQ(SmsGetSMSC(&smsc), SMS_E_NOSMSC) << "a test's setting wins";
}

// ---- WAP ----

struct LoadedWap {
  LoadedWap() {
    module = LoadLibraryW(u"\\Windows\\WAP.DLL");
    if (module == nullptr) return;
    open = reinterpret_cast<WapOpenFn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"WapOpen")));
    send = reinterpret_cast<WapSendFn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"WapSend")));
    read = reinterpret_cast<WapReadFn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"WapRead")));
    size = reinterpret_cast<WapGetNextPrimitiveSizeFn>(
        reinterpret_cast<void (*)()>(GetProcAddressW(module, u"WapGetNextPrimitiveSize")));
    close = reinterpret_cast<WapCloseFn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"WapClose")));
  }
  ~LoadedWap() {
    if (module != nullptr) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  WapOpenFn open = nullptr;
  WapSendFn send = nullptr;
  WapReadFn read = nullptr;
  WapGetNextPrimitiveSizeFn size = nullptr;
  WapCloseFn close = nullptr;
};

class WapModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::registryReset();
    wince::smsReset();
    wince::wapReset();
    ASSERT_NE(wap_.module, nullptr);
  }
  void TearDown() override {
    wince::wapReset();
    EXPECT_EQ(wince::wapOpenHandleCount(), 0);
  }
  // Reads the next datagram's user data and source; false when none waits.
  bool readOne(WAP_HANDLE h, std::vector<uint8_t>* data, std::u16string* source, DWORD* sourcePort) {
    DWORD size = 0;
    if (wap_.size(h, &size) != S_OK) return false;
    std::vector<uint8_t> buffer(size);
    if (wap_.read(h, reinterpret_cast<WAP_PRIMITIVE_BASE*>(buffer.data()), size) != S_OK) return false;
    WDP_UNITDATA unit;
    std::memcpy(&unit, buffer.data(), sizeof unit);
    EXPECT_EQ(unit.wpiPrimitiveID, WAP_PRIMITIVE_ID_T_DUNITDATA);
    EXPECT_EQ(unit.pbUserData, buffer.data() + sizeof(WDP_UNITDATA)) << "the user data follows the structure";
    data->assign(unit.pbUserData, unit.pbUserData + unit.dwUserDataSize);
    *source = unit.waSourceAddress.ptsAddress;
    *sourcePort = unit.dwSourcePort;
    return true;
  }
  HRESULT sendTo(WAP_HANDLE h, std::u16string_view to, DWORD port, const std::vector<uint8_t>& data) {
    WDP_UNITDATA unit{};
    unit.wpiPrimitiveID = WAP_PRIMITIVE_ID_T_DUNITDATA;
    unit.wptPrimitiveType = WAP_PRIMITIVE_TYPE_REQUEST;
    unit.dwValidFields = 0x1F;
    unit.waDestinationAddress.watAddressType = WAP_ADDRESS_TYPE_GSM_SMS;
    to.copy(unit.waDestinationAddress.ptsAddress, to.size());
    unit.waSourceAddress = unit.waDestinationAddress;
    unit.dwSourcePort = 7;
    unit.dwDestinationPort = port;
    unit.pbUserData = data.data();
    unit.dwUserDataSize = static_cast<DWORD>(data.size());
    return wap_.send(h, reinterpret_cast<const WAP_PRIMITIVE_BASE*>(&unit));
  }
  LoadedWap wap_;
};

TEST_F(WapModelTest, PortsBindOnceAndDatagramsQueueForThem) {
  WAP_HANDLE h = nullptr, other = nullptr;
  HANDLE available = nullptr, otherEvent = nullptr;
  ASSERT_EQ(wap_.open(WAP_LAYER_WDP, 2948, &h, &available), S_OK);
  EXPECT_EQ(wap_.open(WAP_LAYER_WDP, 2948, &other, &otherEvent), WAP_E_PORTINUSE);
  EXPECT_EQ(wap_.open(static_cast<WAP_LAYER>(2), 2949, &other, &otherEvent), E_INVALIDARG);
  EXPECT_FALSE(wince::wapInject(2949, u"+491", 1, {1})) << "nobody bound: dropped";
  ASSERT_TRUE(wince::wapInject(2948, u"+4917012345", 9200, {1, 2, 3}));
  ASSERT_TRUE(wince::wapInject(2948, u"+4917012345", 9201, {}));
  EXPECT_EQ(WaitForSingleObject(available, 0), WAIT_OBJECT_0);
  std::vector<uint8_t> data;
  std::u16string source;
  DWORD sourcePort = 0;
  ASSERT_TRUE(readOne(h, &data, &source, &sourcePort));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(source, u"+4917012345");
  EXPECT_EQ(sourcePort, 9200u);
  ASSERT_TRUE(readOne(h, &data, &source, &sourcePort));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(readOne(h, &data, &source, &sourcePort));
  EXPECT_EQ(WaitForSingleObject(available, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(wap_.close(h), S_OK);
  EXPECT_EQ(wap_.close(h), WAP_E_INVALIDHANDLE);
}

TEST_F(WapModelTest, SendsAreRecordedAndOwnNumberLoopsBack) {
  wince::smsSetOwnNumber(u"+15550100");
  WAP_HANDLE receiver = nullptr, sender = nullptr;
  HANDLE available = nullptr, senderEvent = nullptr;
  ASSERT_EQ(wap_.open(WAP_LAYER_WDP, 5000, &receiver, &available), S_OK);
  ASSERT_EQ(wap_.open(WAP_LAYER_WDP, 0, &sender, &senderEvent), S_OK);
  EXPECT_EQ(sendTo(sender, u"15550100", 5000, {9, 8}), S_OK);
  EXPECT_EQ(sendTo(sender, u"+4917012345", 5000, {7}), S_OK);
  const auto sent = wince::wapSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].loopedBack);
  EXPECT_FALSE(sent[1].loopedBack);
  EXPECT_EQ(sent[1].destination, u"+4917012345");
  EXPECT_EQ(sent[1].sourcePort, 7u);
  std::vector<uint8_t> data;
  std::u16string source;
  DWORD sourcePort = 0;
  ASSERT_TRUE(readOne(receiver, &data, &source, &sourcePort));
  EXPECT_EQ(data, (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(source, u"+15550100");
  EXPECT_FALSE(readOne(receiver, &data, &source, &sourcePort)) << "the other number's datagram left the device";
  wap_.close(sender);
  wap_.close(receiver);
}

TEST_F(WapModelTest, BridgeCarriesDatagramsOverUdpLoopback) {
  wince::wapSetUdpBridge(true);
  // A UDP peer on loopback.
  const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&local), &length), 0);
  const DWORD peerPort = ntohs(local.sin_port);

  // A free port for the device's handle: bind, note, release.
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  length = sizeof any;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &length);
  const DWORD devicePort = ntohs(any.sin_port);
  ::close(probe);

  WAP_HANDLE h = nullptr;
  HANDLE available = nullptr;
  ASSERT_EQ(wap_.open(WAP_LAYER_WDP, devicePort, &h, &available), S_OK);
  ASSERT_EQ(sendTo(h, u"127.0.0.1", peerPort, {'h', 'i'}), S_OK);
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char got[8];
  sockaddr_in from{};
  length = sizeof from;
  ASSERT_EQ(::recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &length), 2);
  EXPECT_EQ(std::string(got, 2), "hi");

  const sockaddr_in to{AF_INET, htons(static_cast<uint16_t>(devicePort)), {htonl(INADDR_LOOPBACK)}, {}};
  ASSERT_EQ(::sendto(peer, "back", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 4);
  ASSERT_EQ(WaitForSingleObject(available, 5000), WAIT_OBJECT_0);
  std::vector<uint8_t> data;
  std::u16string source;
  DWORD sourcePort = 0;
  ASSERT_TRUE(readOne(h, &data, &source, &sourcePort));
  EXPECT_EQ(std::string(data.begin(), data.end()), "back");
  EXPECT_EQ(source, u"127.0.0.1");
  EXPECT_EQ(sourcePort, peerPort);
  wap_.close(h);
  ::close(peer);
}

TEST(BuiltinModules, WapCanBeAbsentAndLoadsAreCounted) {
  EXPECT_EQ(LoadLibraryW(u"nothere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE wap = LoadLibraryW(u"wap.dll");
  ASSERT_NE(wap, nullptr);
  EXPECT_EQ(wince::moduleLoadCount(u"wap.dll"), 1);
  EXPECT_EQ(GetProcAddressW(wap, u"WapFrobnicate"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddressW(wap, u"wapopen"), nullptr) << "entry names keep their case";
  wince::moduleSetAbsent(u"wap.dll", true);
  EXPECT_EQ(LoadLibraryW(u"wap.dll"), nullptr);
  EXPECT_NE(GetProcAddressW(wap, u"WapOpen"), nullptr) << "an earlier load stays valid";
  wince::moduleSetAbsent(u"wap.dll", false);
  EXPECT_TRUE(FreeLibrary(wap));
  EXPECT_FALSE(FreeLibrary(wap));
  EXPECT_EQ(GetProcAddressW(wap, u"WapOpen"), nullptr) << "freed";
  EXPECT_EQ(wince::moduleLoadCount(u"wap.dll"), 0);
}

}  // namespace
