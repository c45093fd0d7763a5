// The SMS model network behind the SMS API: one inbox per provider, receive and send handles, the
// record of what was sent, the loop-back of messages to the device's own number, and the numbers
// from the registry.
//
// One lock guards the model. The message-available event of a receiving handle is set while its
// provider's inbox holds a message and reset when the inbox empties, always under the lock.
#include <sms.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "wince/wince_builtin_modules.h"
#include "wince_messaging_testing.h"

namespace wince {
namespace {

constexpr char16_t kMessagingKey[] = u"System\\Standin\\Messaging";
constexpr char16_t kDefaultOwnNumber[] = u"+15550100";

struct SmsHandleState {
  SmsProvider provider;
  DWORD modes;
  HANDLE available = nullptr;  // receiving handles only
};

struct SmsModel {
  std::mutex lock;
  std::deque<InboundSms> inbox[2];
  std::map<SMS_HANDLE, SmsHandleState> handles;
  SMS_HANDLE nextHandle = 0x5000;
  std::vector<SentSms> sent;
  int refuseAfter = -1;
  std::optional<std::u16string> ownNumber;  // set by a test
  std::optional<std::u16string> smsc;       // set by a test (empty: none)
  SMS_MESSAGE_ID nextMessageId = 1;
};

SmsModel& model() {
  static SmsModel* m = new SmsModel();  // never destroyed: threads may use it at exit
  return *m;
}

int index(SmsProvider p) { return p == SmsProvider::kText ? 0 : 1; }

std::optional<std::u16string> registryText(const char16_t* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMessagingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char16_t text[SMS_MAX_ADDRESS_LENGTH] = {};
  DWORD size = sizeof text - sizeof(char16_t);
  DWORD type = 0;
  const LONG result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::u16string(text);  // up to the terminator
}

// The segment that the network loses of every concatenated message it carries back to the device
// (HKEY_LOCAL_MACHINE\System\Standin\Messaging "LoseSegment", REG_DWORD: its sequence number);
// 0 when it loses none.
DWORD lostSegment() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMessagingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG result = RegQueryValueExW(key, u"LoseSegment", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// The sequence number of the concatenation element (8- or 16-bit reference) of a user-data
// header; 0 when it has none.
DWORD segmentOf(const std::vector<uint8_t>& header) {
  for (size_t at = 0; at + 2 <= header.size() && at + 2 + header[at + 1] <= header.size(); at += 2 + header[at + 1]) {
    if (header[at] == 0x00 && header[at + 1] == 3) return header[at + 4];
    if (header[at] == 0x08 && header[at + 1] == 4) return header[at + 5];
  }
  return 0;
}

std::u16string ownNumber(SmsModel& m) {
  if (m.ownNumber) return *m.ownNumber;
  return registryText(u"OwnNumber").value_or(kDefaultOwnNumber);
}

// Numbers compare by their digits: a leading '+' does not count.
std::u16string_view digitsOf(std::u16string_view number) {
  if (!number.empty() && number.front() == u'+') number.remove_prefix(1);
  return number;
}

void fillAddress(SMS_ADDRESS* address, std::u16string_view text) {
  if (address == nullptr) return;
  *address = SMS_ADDRESS{};
  address->smsatAddressType = !text.empty() && text.front() == u'+' ? SMSAT_INTERNATIONAL : SMSAT_UNKNOWN;
  const size_t n = std::min(text.size(), size_t{SMS_MAX_ADDRESS_LENGTH - 1});
  text.copy(address->ptsAddress, n);
}

std::u16string addressText(const SMS_ADDRESS& address) {
  size_t n = 0;
  while (n < SMS_MAX_ADDRESS_LENGTH && address.ptsAddress[n] != 0) ++n;
  return std::u16string(address.ptsAddress, n);
}

// Sets or resets the event of the handle that receives from the provider. Lock held.
void updateAvailable(SmsModel& m, SmsProvider provider) {
  for (auto& [id, h] : m.handles) {
    if (h.available == nullptr || h.provider != provider) continue;
    if (m.inbox[index(provider)].empty()) {
      ResetEvent(h.available);
    } else {
      SetEvent(h.available);
    }
  }
}

SmsHandleState* find(SmsModel& m, SMS_HANDLE handle) {
  auto found = m.handles.find(handle);
  return found == m.handles.end() ? nullptr : &found->second;
}

void injectLocked(SmsModel& m, InboundSms message) {
  if (message.receiveTime.wYear == 0) GetLocalTime(&message.receiveTime);
  const SmsProvider provider = message.provider;
  m.inbox[index(provider)].push_back(std::move(message));
  updateAvailable(m, provider);
}

// The characters one message can carry after a header of `headerBytes` (0: none; otherwise the
// header-length byte is added). GSM 7-bit text is packed in septets that start after the header
// padded to a septet boundary.
size_t capacityOf(SMS_DATA_ENCODING encoding, size_t headerBytes) {
  const size_t octets = headerBytes == 0 ? 0 : headerBytes + 1;
  if (octets >= SMS_DATAGRAM_SIZE) return 0;
  if (encoding == SMSDE_UCS2) return (SMS_DATAGRAM_SIZE - octets) / 2;
  const size_t headerSeptets = (octets * 8 + 6) / 7;
  return (SMS_DATAGRAM_SIZE * 8) / 7 - headerSeptets;
}

}  // namespace

void smsInject(const InboundSms& message) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  injectLocked(m, message);
}

int smsWaiting(SmsProvider provider) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return static_cast<int>(m.inbox[index(provider)].size());
}

std::vector<SentSms> smsSent() {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.sent;
}

void smsRefuseSendAfter(int accepted) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  m.refuseAfter = accepted;
}

void smsSetOwnNumber(std::u16string_view number) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  m.ownNumber = std::u16string(number);
}

void smsSetSmsc(std::u16string_view number) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  m.smsc = std::u16string(number);
}

void smsReset() {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  for (auto& box : m.inbox) box.clear();
  m.sent.clear();
  m.refuseAfter = -1;
  m.ownNumber.reset();
  m.smsc.reset();
  updateAvailable(m, SmsProvider::kText);
  updateAvailable(m, SmsProvider::kRaw);
}

std::u16string smsOwnNumber() {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return ownNumber(m);
}

bool smsIsOwnNumber(std::u16string_view number) {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return digitsOf(number) == digitsOf(ownNumber(m));
}

int smsOpenHandleCount() {
  SmsModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return static_cast<int>(m.handles.size());
}

}  // namespace wince

using wince::SmsProvider;

HRESULT SmsOpen(LPCWSTR protocol, DWORD modes, SMS_HANDLE* handle, HANDLE* messageAvailable) {
  if (protocol == nullptr || handle == nullptr || modes == 0 || (modes & ~DWORD{SMS_MODE_RECEIVE | SMS_MODE_SEND}) != 0) {
    return E_INVALIDARG;
  }
  const std::u16string_view name(protocol);
  SmsProvider provider;
  if (name == SMS_MSGTYPE_TEXT) {
    provider = SmsProvider::kText;
  } else if (name == SMS_MSGTYPE_RAW) {
    provider = SmsProvider::kRaw;
    if ((modes & SMS_MODE_SEND) != 0) return E_INVALIDARG;  // receive only
  } else {
    return SMS_E_INVALIDPROTOCOL;
  }
  const bool receiving = (modes & SMS_MODE_RECEIVE) != 0;
  if (receiving && messageAvailable == nullptr) return E_INVALIDARG;
  wince::SmsModel& m = wince::model();
  std::lock_guard<std::mutex> guard(m.lock);
  if (receiving) {
    for (const auto& [id, h] : m.handles) {
      if (h.provider == provider && (h.modes & SMS_MODE_RECEIVE) != 0) return SMS_E_RECEIVEHANDLEALREADYOPEN;
    }
  }
  wince::SmsHandleState state{provider, modes, nullptr};
  if (receiving) {
    state.available = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state.available == nullptr) return E_OUTOFMEMORY;
    *messageAvailable = state.available;
  }
  const SMS_HANDLE id = m.nextHandle++;
  m.handles.emplace(id, state);
  if (receiving) wince::updateAvailable(m, provider);
  *handle = id;
  return S_OK;
}

HRESULT SmsClose(SMS_HANDLE handle) {
  wince::SmsModel& m = wince::model();
  std::lock_guard<std::mutex> guard(m.lock);
  auto found = m.handles.find(handle);
  if (found == m.handles.end()) return SMS_E_INVALIDHANDLE;
  if (found->second.available != nullptr) CloseHandle(found->second.available);
  m.handles.erase(found);
  return S_OK;
}

HRESULT SmsGetMessageSize(SMS_HANDLE handle, DWORD* size) {
  if (size == nullptr) return E_INVALIDARG;
  wince::SmsModel& m = wince::model();
  std::lock_guard<std::mutex> guard(m.lock);
  const wince::SmsHandleState* h = wince::find(m, handle);
  if (h == nullptr || (h->modes & SMS_MODE_RECEIVE) == 0) return SMS_E_INVALIDHANDLE;
  const auto& box = m.inbox[wince::index(h->provider)];
  if (box.empty()) return SMS_E_NOMESSAGE;
  *size = static_cast<DWORD>(box.front().data.size());
  return S_OK;
}

HRESULT SmsReadMessage(SMS_HANDLE handle, SMS_ADDRESS* smscAddress, SMS_ADDRESS* sourceAddress,
                       SYSTEMTIME* receiveTime, BYTE* buffer, DWORD bufferSize, BYTE* providerData,
                       DWORD providerDataSize, DWORD* bytesRead) {
  if (bytesRead == nullptr || (buffer == nullptr && bufferSize != 0)) return E_INVALIDARG;
  wince::SmsModel& m = wince::model();
  std::lock_guard<std::mutex> guard(m.lock);
  const wince::SmsHandleState* h = wince::find(m, handle);
  if (h == nullptr || (h->modes & SMS_MODE_RECEIVE) == 0) return SMS_E_INVALIDHANDLE;
  auto& box = m.inbox[wince::index(h->provider)];
  if (box.empty()) return SMS_E_NOMESSAGE;
  const wince::InboundSms& message = box.front();
  const bool text = h->provider == SmsProvider::kText;
  const size_t providerSize = text ? sizeof(TEXT_PROVIDER_SPECIFIC_DATA) : sizeof(RAW_PROVIDER_SPECIFIC_DATA);
  if (message.data.size() > bufferSize || (providerData != nullptr && providerDataSize < providerSize)) {
    return SMS_E_BUFFERTOOSMALL;
  }
  if (!message.data.empty()) std::memcpy(buffer, message.data.data(), message.data.size());
  *bytesRead = static_cast<DWORD>(message.data.size());
  wince::fillAddress(smscAddress, message.smsc);
  wince::fillAddress(sourceAddress, message.sender);
  if (receiveTime != nullptr) *receiveTime = message.receiveTime;
  if (providerData != nullptr) {
    std::memset(providerData, 0, providerSize);
    const size_t headerBytes = std::min(message.header.size(), size_t{SMS_DATAGRAM_SIZE});
    const DWORD reported = message.reportedHeaderSize >= 0 ? static_cast<DWORD>(message.reportedHeaderSize)
                                                           : static_cast<DWORD>(headerBytes);
    BYTE* header;
    if (text) {
      auto* data = reinterpret_cast<TEXT_PROVIDER_SPECIFIC_DATA*>(providerData);
      data->psMessageClass = PS_MESSAGE_CLASS1;
      data->dwHeaderDataSize = reported;
      header = data->pbHeaderData;
    } else {
      auto* data = reinterpret_cast<RAW_PROVIDER_SPECIFIC_DATA*>(providerData);
      data->dwHeaderDataSize = reported;
      header = data->pbHeaderData;
    }
    if (headerBytes != 0) std::memcpy(header, message.header.data(), headerBytes);
  }
  const SmsProvider provider = h->provider;
  box.pop_front();
  wince::updateAvailable(m, provider);
  return S_OK;
}

HRESULT SmsSendMessage(SMS_HANDLE handle, const SMS_ADDRESS* smscAddress,
                       const SMS_ADDRESS* destinationAddress, const SYSTEMTIME* validityPeriod,
                       const BYTE* data, DWORD dataSize, const BYTE* providerData,
                       DWORD providerDataSize, SMS_DATA_ENCODING encoding, DWORD options,
                       SMS_MESSAGE_ID* messageId) {
  (void)smscAddress;
  (void)validityPeriod;
  (void)options;
  if (destinationAddress == nullptr || (data == nullptr && dataSize != 0) || dataSize % 2 != 0 ||
      encoding > SMSDE_UCS2) {
    return E_INVALIDARG;
  }
  wince::SentSms sent;
  sent.destination = wince::addressText(*destinationAddress);
  sent.destinationType = destinationAddress->smsatAddressType;
  sent.data.assign(data, data + dataSize);
  sent.encoding = encoding;
  if (providerData != nullptr) {
    if (providerDataSize < sizeof(TEXT_PROVIDER_SPECIFIC_DATA)) return E_INVALIDARG;
    TEXT_PROVIDER_SPECIFIC_DATA block;
    std::memcpy(&block, providerData, sizeof block);
    if (block.dwHeaderDataSize > SMS_DATAGRAM_SIZE) return E_INVALIDARG;
    sent.header.assign(block.pbHeaderData, block.pbHeaderData + block.dwHeaderDataSize);
    sent.messageClass = block.psMessageClass;
  }
  if (sent.destination.empty()) return E_INVALIDARG;
  // The message must fit one SMS: the optimal encoding is GSM when every unit is 7-bit.
  SMS_DATA_ENCODING packing = encoding;
  if (packing == SMSDE_OPTIMAL) {
    packing = SMSDE_GSM;
    for (size_t i = 0; i + 1 < sent.data.size(); i += 2) {
      if (sent.data[i + 1] != 0 || sent.data[i] >= 0x80) packing = SMSDE_UCS2;
    }
  }
  if (dataSize / 2 > wince::capacityOf(packing, sent.header.size())) return E_INVALIDARG;

  wince::SmsModel& m = wince::model();
  std::lock_guard<std::mutex> guard(m.lock);
  const wince::SmsHandleState* h = wince::find(m, handle);
  if (h == nullptr || (h->modes & SMS_MODE_SEND) == 0) return SMS_E_INVALIDHANDLE;
  if (m.refuseAfter == 0) {
    m.refuseAfter = -1;
    return SMS_E_SENDREFUSED;
  }
  if (m.refuseAfter > 0) --m.refuseAfter;
  const std::u16string own = wince::ownNumber(m);
  const DWORD lost = wince::lostSegment();
  if (wince::digitsOf(sent.destination) == wince::digitsOf(own) && (lost == 0 || wince::segmentOf(sent.header) != lost)) {
    sent.loopedBack = true;
    wince::InboundSms back;
    back.provider = SmsProvider::kText;
    back.sender = own;
    back.data = sent.data;
    back.header = sent.header;
    wince::injectLocked(m, std::move(back));
  }
  m.sent.push_back(std::move(sent));
  if (messageId != nullptr) *messageId = m.nextMessageId++;
  return S_OK;
}

HRESULT SmsGetSMSC(SMS_ADDRESS* smscAddress) {
  if (smscAddress == nullptr) return E_INVALIDARG;
  wince::SmsModel& m = wince::model();
  std::optional<std::u16string> set;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    set = m.smsc;
  }
  const std::u16string number = set ? *set : wince::registryText(u"SMSC").value_or(u"");
  if (number.empty()) return SMS_E_NOSMSC;
  // The number is given without its '+'; its type says it is international.
  wince::fillAddress(smscAddress, wince::digitsOf(number));
  smscAddress->smsatAddressType = number.front() == u'+' ? SMSAT_INTERNATIONAL : SMSAT_UNKNOWN;
  return S_OK;
}
