// The natives of the class library's messaging class (com/vorn/wma/Messaging): sending, binding an
// SMS port to its push registration, and the receive native that fills the class library's
// receive holder.
#include <cstring>
#include <mutex>
#include <utility>

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/ref.h"
#include "kernel/vorn_assert.h"
#include "net/native_wait.h"
#include "net/push_registry.h"
#include "wma/wma.h"
#include "wma/wma_internal.h"

namespace {

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;

// How long a receive parks its caller when nothing waits.
constexpr int32_t kReceiveWaitMs = 5000;

// The receive holder's fields, found once.
struct HolderFields {
  uint32_t addressBytes, addressLength, payload, sourcePort, destinationPort, kind;
  uint32_t reference, segments, segment, time, status;
};

const HolderFields& holderFields() {
  static const HolderFields fields = [] {
    ClassObject* cls = vorn::VornKNI_FindClass(kReceiveHolderClass);
    VORN_ASSERT(cls != nullptr);
    auto field = [cls](const char* name, const char* descriptor) {
      const uint32_t offset = vorn::VornKNI_FindField(cls, name, descriptor, 0);
      VORN_ASSERT(offset != 0);
      return offset;
    };
    HolderFields f;
    f.addressBytes = field("addressBytes", "[B");
    f.addressLength = field("addressLength", "I");
    f.payload = field("payload", "[B");
    f.sourcePort = field("sourcePort", "I");
    f.destinationPort = field("destinationPort", "I");
    f.kind = field("kind", "I");
    f.reference = field("reference", "I");
    f.segments = field("segments", "I");
    f.segment = field("segment", "I");
    f.time = field("time", "J");
    f.status = field("status", "I");
    return f;
  }();
  return fields;
}

template <class T>
void store(ObjectHeader* object, uint32_t offset, T value) {
  std::memcpy(reinterpret_cast<uint8_t*>(object) + offset, &value, sizeof value);
}

// Frees the record whatever happens to the delivery.
struct RecordOwner {
  MessageRecord* record;
  ~RecordOwner() { wma_freeMessage(record); }
};

// Writes the message into the holder. The holder is rooted while the two arrays are made; the
// address gets an array of its own length (the holder's may be shorter).
void deliver(ObjectHeader* holder, const MessageRecord* m) {
  const HolderFields& f = holderFields();
  NativeRootScope roots;
  ArrayObject* address = nullptr;
  roots.push(&holder);
  roots.push(&address);
  address = vorn::VornKNI_NewByteArray(m->addressLength);
  ArrayObject* payload = address == nullptr ? nullptr : vorn::VornKNI_NewByteArray(m->dataLength);
  if (payload == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  std::memcpy(address->elements<uint8_t>(), m->address, static_cast<size_t>(m->addressLength));
  if (m->dataLength != 0) std::memcpy(payload->elements<uint8_t>(), m->data, m->dataLength);
  store<uint32_t>(holder, f.addressBytes, vorn::wordFromPointer(address));
  store<int32_t>(holder, f.addressLength, m->addressLength);
  store<uint32_t>(holder, f.payload, vorn::wordFromPointer(payload));
  store<int32_t>(holder, f.sourcePort, m->sourcePort);
  store<int32_t>(holder, f.destinationPort, m->destinationPort);
  store<int32_t>(holder, f.kind, m->kind == 0 || m->kind == kMessageText ? m->kind : kMessageBinary);
  // Each segment is a message of its own.
  store<int32_t>(holder, f.reference, -1);
  store<int32_t>(holder, f.segments, 1);
  store<int32_t>(holder, f.segment, 1);
  store<int64_t>(holder, f.time, m->time * 1000);
  store<int32_t>(holder, f.status, 0);
}

}  // namespace

extern "C" {

int32_t wma_sendSms(ClassObject*, StringObject* address, int32_t sourcePort, int32_t destinationPort,
                    int32_t encoding, StringObject* payload) {
  if (address == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  // The characters stay in place: nothing below allocates on the Java heap.
  const char16_t* text = payload == nullptr ? nullptr : payload->chars();
  const int32_t count = payload == nullptr ? 0 : payload->count;
  const int32_t result =
      wma_sendText(address->chars(), address->count, sourcePort, destinationPort, encoding, text, count);
  if (result == kWmaFailed) vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  return result;
}

int32_t wma_sendWdp(ClassObject*, StringObject* address, int32_t sourcePort, int32_t destinationPort,
                    int32_t /*encoding*/, ArrayObject* payload, int32_t length) {
  if (payload == nullptr && length != 0) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  if (length < 0 || (payload != nullptr && length > payload->length)) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
  if (address == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  const uint8_t* data = payload == nullptr ? nullptr : payload->elements<uint8_t>();
  if (wma_sendDatagram(address->chars(), address->count, sourcePort, destinationPort, data, length) != kWmaSent) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  }
  return 1;
}

int32_t wma_bindPush(ClassObject*, int32_t port, int32_t flags) {
  if (port < 0 || port > 0xFFFF) vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
  // Throws when the registration belongs to another suite or is open already.
  PushEntry* entry = push_checkSmsPort(port);
  if (entry == nullptr) return wma_openPort(port, flags) == 0 ? 1 : 0;
  wma::MessagingState& s = wma::state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (wma::PortNode* n = s.ports; n != nullptr; n = n->next) {
      if (n->port == port && (n->flags & kPortOwnedByPush) != 0) {
        n->pushEntry = entry;
        return 1;
      }
    }
  }
  // Opening the registration did not open its port (no memory): nothing to bind, and the
  // registration is not the MIDlet's after all.
  push_unbindSmsPort(entry);
  return 0;
}

void wma_closePortNative(ClassObject*, int32_t port) {
  wma::MessagingState& s = wma::state();
  PushEntry* entry = nullptr;
  bool own = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (wma::PortNode* n = s.ports; n != nullptr; n = n->next) {
      if (n->port != port) continue;
      if ((n->flags & kPortOwnedByPush) == 0) {
        own = true;
      } else if (n->pushEntry != nullptr) {
        entry = std::exchange(n->pushEntry, nullptr);
      }
    }
  }
  // Outside the messaging lock: closing takes it again, and the push lock comes before it.
  if (own) wma_closePort(port, 0);
  if (entry != nullptr) push_unbindSmsPort(entry);
}

int32_t wma_receive(ClassObject*, ObjectHeader* holder) {
  if (holder == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const VornWaitProtocol* protocol = Vorn_waitProtocol;
  NativeWaitRecord* record = protocol == nullptr ? nullptr : protocol->currentRecord();
  const bool fresh = record == nullptr || protocol->state(record) == kWaitStateRunning;
  if (!fresh && wma_receiveWaiter() == record) wma_setReceiveWaiter(nullptr);
  if (MessageRecord* m = wma_takeForReceiver()) {
    RecordOwner owner{m};
    deliver(holder, m);
    return 1;
  }
  // Nothing waits: a fresh call parks its caller until a message comes or 5000 ms pass; the call
  // after the wait looks once more and leaves the next try to the caller.
  if (fresh && record != nullptr) {
    wma_setReceiveWaiter(record);
    protocol->requestWait(record, kReceiveWaitMs);
  }
  return 0;
}

void wma_wakeReceiverNative(ClassObject*) { wma_wakeReceiver(); }

void wma_nop1(ClassObject*) {}
void wma_nop2(ClassObject*) {}

}  // extern "C"
