// The messaging port: ports and their queues, polling the SMS providers, sending text SMS, the
// receive side of the class library and what happens after a VM run.
#include "wma/wma.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "net/native_wait.h"
#include "net/push_registry.h"
#include "port/vorn_os_services.h"
#include "wma/wma_internal.h"
#include "wma/wma_udh.h"

namespace wma {

MessagingState& state() {
  static MessagingState* s = new MessagingState();  // never destroyed: receiver threads use it
  return *s;
}

MessageRecord* newRecord(uint8_t kind, const uint8_t* data, size_t size) {
  if (size > UINT16_MAX) return nullptr;
  auto* record = new (std::nothrow) MessageRecord{};
  if (record == nullptr) return nullptr;
  if (size != 0) {
    record->data = new (std::nothrow) uint8_t[size];
    if (record->data == nullptr) {
      delete record;
      return nullptr;
    }
    std::memcpy(record->data, data, size);
  }
  record->kind = kind;
  record->dataLength = static_cast<uint32_t>(size);
  record->time = receiveTimeNow();
  return record;
}

void freeRecords(MessageRecord* list) {
  while (list != nullptr) {
    MessageRecord* next = list->next;
    wma_freeMessage(list);
    list = next;
  }
}

void setAddress(MessageRecord* record, const char16_t* units, size_t maxUnits) {
  size_t n = 0;
  while (n < maxUnits && units[n] != 0) ++n;
  const int written = n == 0 ? 0
                             : WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(n), record->address,
                                                   sizeof record->address - 1, nullptr, nullptr);
  // A sender too long for the record is cut (at most 255 units ever arrive).
  record->addressLength = std::max(written, 0);
  record->address[record->addressLength] = 0;
}

int64_t receiveTimeNow() { return OPL_os_currentTimeMillis() / 1000; }

void wakeReceiverLocked(MessagingState& s) {
  if (s.waiter == nullptr) return;
  NativeWaitRecord* waiter = s.waiter;
  s.waiter = nullptr;
  if (Vorn_waitProtocol != nullptr) Vorn_waitProtocol->signalWait(waiter);
}

void advanceReference(MessagingState& s) {
  std::lock_guard<std::mutex> guard(s.lock);
  if (++s.reference >= 255) s.reference = 1;
}

PortNode* findNode(MessagingState& s, int32_t port) {
  for (PortNode* n = s.ports; n != nullptr; n = n->next) {
    if (n->port == port) return n;
  }
  return nullptr;
}

namespace {

bool ownedByPush(const PortNode* node) { return (node->flags & kPortOwnedByPush) != 0; }

}  // namespace

bool queueOnPort(MessagingState& s, MessageRecord* record) {
  PortNode* node = findNode(s, record->destinationPort);
  if (node == nullptr) {
    wma_freeMessage(record);
    return false;
  }
  record->next = node->queue;
  node->queue = record;
  if (!ownedByPush(node)) wakeReceiverLocked(s);
  return true;
}

namespace {

bool listed(MessagingState& s, const PortNode* node) {
  for (PortNode* n = s.ports; n != nullptr; n = n->next) {
    if (n == node) return true;
  }
  return false;
}

// Opens a provider for receiving unless it is open: whether it is. Lock held.
bool openProvider(const char16_t* protocol, SMS_HANDLE* handle, HANDLE* available) {
  if (*handle != 0) return true;
  if (SmsOpen(protocol, SMS_MODE_RECEIVE, handle, available) == S_OK) return true;
  *handle = 0;
  *available = nullptr;
  return false;
}

// Provider data as the text and raw providers fill it.
union ProviderData {
  TEXT_PROVIDER_SPECIFIC_DATA text;
  RAW_PROVIDER_SPECIFIC_DATA raw;
};

// The largest message the port reads out of a provider; a provider never reports more.
constexpr DWORD kMaxMessageBytes = 1 << 20;

// What one read of the providers came to.
enum class SmsRead {
  kNone,       // nothing waits
  kDropped,    // a message read and dropped: for no open port, or unreadable
  kHeld,       // a segment of a concatenated message, held until its message is whole
  kDelivered,  // a message queued on its destination port
};

// Reads the next SMS of a provider (the text provider's first) and queues it on its destination
// port, or, when it is a segment of a concatenated message, gives it to the store of partial
// messages, which queues the message once it is whole. `delivered` is the record queued. Lock held.
SmsRead readSms(MessagingState& s, MessageRecord** delivered) {
  SMS_HANDLE handle = 0;
  DWORD size = 0;
  bool text = false;
  if (s.text != 0 && SmsGetMessageSize(s.text, &size) == S_OK) {
    handle = s.text;
    text = true;
  } else if (s.raw != 0 && SmsGetMessageSize(s.raw, &size) == S_OK) {
    handle = s.raw;
  } else {
    return SmsRead::kNone;
  }
  if (size > kMaxMessageBytes) return SmsRead::kNone;
  std::vector<uint8_t> buffer;
  ProviderData provider{};
  SMS_ADDRESS source{};
  DWORD read = 0;
  try {
    buffer.resize(std::max<DWORD>(size, 1));
  } catch (const std::bad_alloc&) {
    return SmsRead::kNone;
  }
  const DWORD providerSize = text ? sizeof provider.text : sizeof provider.raw;
  if (SmsReadMessage(handle, nullptr, &source, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()),
                     reinterpret_cast<BYTE*>(&provider), providerSize, &read) != S_OK ||
      read > buffer.size()) {
    return SmsRead::kNone;
  }
  // The header size field is the provider's; only the bytes of its block are read.
  const DWORD headerSize = text ? provider.text.dwHeaderDataSize : provider.raw.dwHeaderDataSize;
  const uint8_t* header = text ? provider.text.pbHeaderData : provider.raw.pbHeaderData;
  const UdhInfo udh = wma_parseUdh(header, std::min<size_t>(headerSize, kUdhMaxBytes));
  // A message without an application port is for no port.
  if (!udh.hasPorts || findNode(s, udh.destination) == nullptr) return SmsRead::kDropped;
  MessageRecord* record = newRecord(text ? kMessageText : kMessageBinary, buffer.data(), read);
  if (record == nullptr) return SmsRead::kDropped;
  setAddress(record, source.ptsAddress, SMS_MAX_ADDRESS_LENGTH);
  record->sourcePort = udh.source;
  record->destinationPort = udh.destination;
  if (udh.concatenated) {
    record = joinSegment(s, record, udh, GetTickCount());
    if (record == nullptr) return SmsRead::kHeld;
  }
  queueOnPort(s, record);
  *delivered = record;
  return SmsRead::kDelivered;
}

// One poll for the node's port: WDP first, then the SMS providers, which are read on while what
// they give are segments that leave their messages unfinished (a message's segments at most), so
// that a poll takes in at most one whole message. Concatenated messages whose time is up are
// delivered first. Returns the message queued by this poll, or null. Lock held.
MessageRecord* pollLocked(MessagingState& s, PortNode* node) {
  deliverOverdue(s, GetTickCount());
  const bool textOpen = openProvider(SMS_MSGTYPE_TEXT, &s.text, &s.textAvailable);
  const bool rawOpen = openProvider(SMS_MSGTYPE_RAW, &s.raw, &s.rawAvailable);
  if (MessageRecord* datagram = pollWap(s, node)) return datagram;
  if (!textOpen && !rawOpen) return nullptr;
  MessageRecord* delivered = nullptr;
  SmsRead read = SmsRead::kHeld;
  for (int reads = 0; read == SmsRead::kHeld && reads < 255; ++reads) read = readSms(s, &delivered);
  return delivered;
}

// Takes the record out of the node's queue (it must be there). Lock held.
void unlink(PortNode* node, MessageRecord* record) {
  for (MessageRecord** link = &node->queue; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      record->next = nullptr;
      return;
    }
  }
}

MessageRecord* oldest(MessageRecord* queue) {
  while (queue != nullptr && queue->next != nullptr) queue = queue->next;
  return queue;
}

}  // namespace
}  // namespace wma

using wma::MessagingState;
using wma::PortNode;

int32_t wma_openPort(int32_t port, int32_t flags) {
  MessagingState& s = wma::state();
  auto* node = new (std::nothrow) PortNode{nullptr, nullptr, flags, port, nullptr};
  if (node == nullptr) return -1;
  std::lock_guard<std::mutex> guard(s.lock);
  s.initialised = true;
  node->next = s.ports;
  s.ports = node;
  wma::pollLocked(s, node);
  return 0;
}

void wma_closePort(int32_t port, int32_t flags) {
  MessagingState& s = wma::state();
  PortNode* node = nullptr;
  wma::WapReceiver* receiver = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (PortNode** link = &s.ports; *link != nullptr; link = &(*link)->next) {
      if ((*link)->port == port && (*link)->flags == flags) {
        node = *link;
        *link = node->next;
        break;
      }
    }
    if (node == nullptr) return;
    // The receiver serves the port, so it stays while another node of the port is open; so do the
    // messages being put together for it.
    if (wma::findNode(s, port) == nullptr) {
      receiver = wma::unlinkReceiver(s, port);
      wma::dropPartialsOfClosedPorts(s);
    }
  }
  // A receiver thread may be waiting for the lock: it is stopped after the lock is released.
  if (receiver != nullptr) wma::stopReceiver(receiver);
  wma::freeRecords(node->queue);
  delete node;
}

void wma_closeAll() {
  MessagingState& s = wma::state();
  std::vector<PushEntry*> detached;
  std::vector<wma::WapReceiver*> receivers;
  PortNode* closed = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised) return;
    s.waiter = nullptr;
    // A registration's port keeps its datagram receiver: what arrives between runs waits for the
    // next run (or launches its MIDlet) instead of being lost with the ended run's ports.
    for (wma::WapReceiver* r = s.receivers; r != nullptr;) {
      wma::WapReceiver* next = r->next;
      const PortNode* node = wma::findNode(s, r->port);
      if (node == nullptr || !wma::ownedByPush(node)) receivers.push_back(wma::unlinkReceiver(s, r->port));
      r = next;
    }
    for (PortNode** link = &s.ports; *link != nullptr;) {
      PortNode* node = *link;
      if (wma::ownedByPush(node)) {
        // The registration's port stays open between runs; its entry is paused below.
        if (node->pushEntry != nullptr) detached.push_back(node->pushEntry);
        node->pushEntry = nullptr;
        link = &node->next;
      } else {
        *link = node->next;
        node->next = closed;
        closed = node;
      }
    }
    wma::dropPartialsOfClosedPorts(s);
  }
  // Outside the messaging lock: the push registry takes the push lock, which comes first.
  for (wma::WapReceiver* r : receivers) wma::stopReceiver(r);
  for (PushEntry* entry : detached) push_detachEntry(entry);
  while (closed != nullptr) {
    PortNode* next = closed->next;
    wma::freeRecords(closed->queue);
    delete closed;
    closed = next;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.text != 0) SmsClose(s.text);
  if (s.raw != 0) SmsClose(s.raw);
  s.text = s.raw = 0;
  s.textAvailable = s.rawAvailable = nullptr;
}

MessageRecord* wma_poll(int32_t port) {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  PortNode* node = wma::findNode(s, port);
  return node == nullptr ? nullptr : wma::pollLocked(s, node);
}

MessageRecord* wma_pollTake(int32_t port) {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  PortNode* node = wma::findNode(s, port);
  if (node == nullptr) return nullptr;
  // A message that another port's poll queued here comes first; else what this poll brings for
  // this port, if anything.
  if (node->queue == nullptr) wma::pollLocked(s, node);
  MessageRecord* record = wma::oldest(node->queue);
  if (record != nullptr) wma::unlink(node, record);
  return record;
}

const char* wma_messageAddress(const MessageRecord* record) { return record->address; }

void wma_freeMessage(MessageRecord* record) {
  if (record == nullptr) return;
  delete[] record->data;
  delete record;
}

void wma_wakeReceiver() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  wma::wakeReceiverLocked(s);
}

const char* wma_getSmsc() {
  static char text[1 + SMS_MAX_ADDRESS_LENGTH];
  SMS_ADDRESS smsc{};
  if (SmsGetSMSC(&smsc) != S_OK) return nullptr;
  smsc.ptsAddress[SMS_MAX_ADDRESS_LENGTH - 1] = 0;
  text[0] = '+';
  const size_t n = wcstombs(text + 1, smsc.ptsAddress, SMS_MAX_ADDRESS_LENGTH - 1);
  if (n == static_cast<size_t>(-1) || n == 0) return nullptr;
  text[1 + std::min<size_t>(n, SMS_MAX_ADDRESS_LENGTH - 1)] = 0;
  return text;
}

int32_t wma_sendText(const char16_t* address, int32_t addressCount, int32_t sourcePort, int32_t destinationPort,
                     int32_t encoding, const char16_t* text, int32_t textCount) {
  if (address == nullptr || addressCount < 1 || addressCount > SMS_MAX_ADDRESS_LENGTH - 1 || textCount < 0 ||
      (text == nullptr && textCount != 0)) {
    return kWmaFailed;
  }
  const bool withPort = destinationPort >= 0;
  SegmentPlan plan;
  // An encoding outside the table has no segment size: refused before anything is sent.
  if (!wma_planSegments(encoding, withPort, textCount, &plan) || plan.count > 255) return kWmaFailed;
  SMS_ADDRESS destination{};
  const std::u16string_view to(address, static_cast<size_t>(addressCount));
  destination.smsatAddressType = to.find(u'+') != std::u16string_view::npos ? SMSAT_INTERNATIONAL : SMSAT_NATIONAL;
  to.copy(destination.ptsAddress, to.size());
  SMS_HANDLE handle = 0;
  if (SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &handle, nullptr) != S_OK) return kWmaFailed;
  MessagingState& s = wma::state();
  uint8_t reference;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    reference = static_cast<uint8_t>(s.reference);
  }
  const auto dst = static_cast<uint16_t>(destinationPort);
  const auto src = static_cast<uint16_t>(std::max(sourcePort, 0));
  bool accepted = true;
  for (int64_t sequence = 1; sequence <= plan.count; ++sequence) {
    const int64_t offset = (sequence - 1) * plan.perSegment;
    const int64_t units = std::min<int64_t>(plan.perSegment, textCount - offset);
    TEXT_PROVIDER_SPECIFIC_DATA provider{};
    provider.dwMessageOptions = 0;
    provider.psMessageClass = PS_MESSAGE_CLASS1;
    provider.psReplaceOption = PSRO_NONE;
    provider.dwHeaderDataSize = static_cast<DWORD>(
        wma_buildHeader(withPort, dst, src, plan.count, reference, sequence, provider.pbHeaderData));
    SMS_MESSAGE_ID id = 0;
    const auto* bytes = units == 0 ? nullptr : reinterpret_cast<const BYTE*>(text + offset);
    if (SmsSendMessage(handle, nullptr, &destination, nullptr, bytes, static_cast<DWORD>(units * 2),
                       reinterpret_cast<const BYTE*>(&provider), sizeof provider,
                       encoding == kSmsEncodingUcs2 ? SMSDE_UCS2 : SMSDE_GSM, SMS_OPTION_DELIVERY_NONE,
                       &id) != S_OK) {
      accepted = false;
      break;
    }
  }
  wma::advanceReference(s);
  SmsClose(handle);
  return accepted ? kWmaSent : kWmaRefused;
}

int32_t wma_referenceCounter() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.reference;
}

MessageRecord* wma_takeForReceiver() {
  MessagingState& s = wma::state();
  struct Port {
    PortNode* node;
    int32_t flags;
    PushEntry* entry;
  };
  std::vector<Port> ports;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (PortNode* n = s.ports; n != nullptr; n = n->next) ports.push_back({n, n->flags, n->pushEntry});
  }
  for (const Port& p : ports) {
    if (p.entry != nullptr) {
      // The registration's queue; the push lock is taken without the messaging lock.
      if (MessageRecord* record = push_dequeueMessage(p.entry)) return record;
      continue;
    }
    // A registration's port that no MIDlet has open: its messages belong to the registration.
    if ((p.flags & kPortOwnedByPush) != 0) continue;
    std::lock_guard<std::mutex> guard(s.lock);
    if (!wma::listed(s, p.node)) continue;
    wma::pollLocked(s, p.node);
    if (MessageRecord* record = p.node->queue) {
      wma::unlink(p.node, record);
      return record;
    }
  }
  return nullptr;
}

void wma_setReceiveWaiter(NativeWaitRecord* record) {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.waiter = record;
}

NativeWaitRecord* wma_receiveWaiter() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.waiter;
}

int32_t wma_openPortCount() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  int32_t count = 0;
  for (PortNode* n = s.ports; n != nullptr; n = n->next) ++count;
  return count;
}

int32_t wma_queuedOn(int32_t port) {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  int32_t count = 0;
  for (PortNode* n = s.ports; n != nullptr; n = n->next) {
    if (n->port != port) continue;
    for (MessageRecord* r = n->queue; r != nullptr; r = r->next) ++count;
  }
  return count;
}

int32_t wma_receiverCount() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  int32_t count = 0;
  for (wma::WapReceiver* r = s.receivers; r != nullptr; r = r->next) ++count;
  return count;
}

int32_t wma_partialCount() {
  MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.partialCount;
}
