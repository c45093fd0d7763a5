// WDP datagrams through the WAP stack: the library looked up at run time, one receiver thread per
// port being received, the unit-data primitives they read, and sending a datagram.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "wma/wma.h"
#include "wma/wma_internal.h"

namespace wma {
namespace {

// How long a receiver waits for a datagram before it looks again.
constexpr DWORD kReceiverWaitMs = 300000;
// A primitive larger than this is never a WDP datagram of this port's (its user data is at most
// 65535 bytes); it is read and dropped.
constexpr DWORD kMaxPrimitiveBytes = sizeof(WDP_UNITDATA) + UINT16_MAX;
// After a read that failed, the receiver waits this long before it tries again.
constexpr DWORD kRetryMs = 1000;

template <class F>
F entryPoint(HMODULE module, const char16_t* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

// Loads the library and looks up the entry points still missing: false when the library is
// absent. Lock held.
bool lookUp(MessagingState& s) {
  WapLibrary& w = s.wap;
  if (w.module == nullptr) w.module = LoadLibraryW(u"wap.dll");
  if (w.module == nullptr) return false;
  if (w.open == nullptr) w.open = entryPoint<WapOpenFn>(w.module, u"WapOpen");
  if (w.send == nullptr) w.send = entryPoint<WapSendFn>(w.module, u"WapSend");
  if (w.read == nullptr) w.read = entryPoint<WapReadFn>(w.module, u"WapRead");
  if (w.nextPrimitiveSize == nullptr) {
    w.nextPrimitiveSize = entryPoint<WapGetNextPrimitiveSizeFn>(w.module, u"WapGetNextPrimitiveSize");
  }
  if (w.close == nullptr) w.close = entryPoint<WapCloseFn>(w.module, u"WapClose");
  return true;
}

// Reads every primitive that waits and queues the datagrams for the port.
void drain(const WapLibrary& w, WAP_HANDLE handle, WapReceiver* receiver) {
  MessagingState& s = state();
  for (;;) {
    DWORD size = 0;
    if (w.nextPrimitiveSize(handle, &size) != S_OK) return;
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(std::max<DWORD>(size, sizeof(WDP_UNITDATA)));
    } catch (const std::bad_alloc&) {
      WaitForSingleObject(receiver->stop, kRetryMs);
      return;
    }
    if (w.read(handle, reinterpret_cast<WAP_PRIMITIVE_BASE*>(buffer.data()), static_cast<DWORD>(buffer.size())) != S_OK) {
      WaitForSingleObject(receiver->stop, kRetryMs);
      return;
    }
    if (size > kMaxPrimitiveBytes) continue;  // read out and dropped
    MessageRecord* record = wma_readUnitData(buffer.data(), size, receiver->port);
    if (record == nullptr) continue;
    std::lock_guard<std::mutex> guard(s.lock);
    MessageRecord** tail = &receiver->queue;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = record;
    // A Java thread parked in receive() looks at once; a registration's port is the push
    // watcher's to poll.
    for (const PortNode* n = s.ports; n != nullptr; n = n->next) {
      if (n->port == receiver->port && (n->flags & kPortOwnedByPush) == 0) {
        wakeReceiverLocked(s);
        break;
      }
    }
  }
}

DWORD WINAPI receiverThread(LPVOID parameter) {
  auto* receiver = static_cast<WapReceiver*>(parameter);
  WapLibrary w;
  {
    MessagingState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    w = s.wap;
  }
  const WAP_HANDLE handle = receiver->handle;
  // The stop event ends the thread only here, while it waits: never inside an allocation or while
  // it holds the messaging lock.
  const HANDLE waits[] = {receiver->stop, receiver->available};
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kReceiverWaitMs);
    if (woken == WAIT_TIMEOUT) continue;
    if (woken != WAIT_OBJECT_0 + 1) break;  // stopped, or the wait failed
    drain(w, handle, receiver);
  }
  w.close(handle);
  receiver->ended = true;
  return 0;
}

}  // namespace

bool loadWapForReceiving(MessagingState& s) {
  return lookUp(s) && s.wap.open != nullptr && s.wap.read != nullptr && s.wap.nextPrimitiveSize != nullptr &&
         s.wap.close != nullptr;
}

bool loadWapForSending(MessagingState& s) {
  return lookUp(s) && s.wap.open != nullptr && s.wap.send != nullptr && s.wap.close != nullptr;
}

MessageRecord* pollWap(MessagingState& s, PortNode* node) {
  if (!loadWapForReceiving(s)) return nullptr;
  WapReceiver* receiver = s.receivers;
  while (receiver != nullptr && receiver->port != node->port) receiver = receiver->next;
  if (receiver == nullptr) {
    receiver = new (std::nothrow)
        WapReceiver{node->port, nullptr, nullptr, nullptr, nullptr, {false}, nullptr, s.receivers};
    if (receiver == nullptr) return nullptr;
    // The port is bound here, before its open returns, so that a datagram sent to it right after
    // (a MIDlet's own to its own number among them) finds it; the thread only waits and reads.
    if (s.wap.open(WAP_LAYER_WDP, static_cast<DWORD>(node->port), &receiver->handle, &receiver->available) != S_OK) {
      receiver->handle = nullptr;
    } else {
      receiver->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (receiver->stop != nullptr) {
        receiver->thread = CreateThread(nullptr, 0, receiverThread, receiver, 0, nullptr);
      }
      if (receiver->thread == nullptr) {
        s.wap.close(receiver->handle);
        receiver->handle = nullptr;
      }
    }
    if (receiver->thread == nullptr) receiver->ended = true;
    s.receivers = receiver;
  }
  MessageRecord* record = receiver->queue;
  if (record == nullptr) return nullptr;
  receiver->queue = record->next;
  record->next = node->queue;
  node->queue = record;
  if ((node->flags & kPortOwnedByPush) == 0) wakeReceiverLocked(s);
  return record;
}

WapReceiver* unlinkReceiver(MessagingState& s, int32_t port) {
  for (WapReceiver** link = &s.receivers; *link != nullptr; link = &(*link)->next) {
    if ((*link)->port == port) {
      WapReceiver* receiver = *link;
      *link = receiver->next;
      receiver->next = nullptr;
      return receiver;
    }
  }
  return nullptr;
}

void stopReceiver(WapReceiver* receiver) {
  if (receiver == nullptr) return;
  if (receiver->stop != nullptr) SetEvent(receiver->stop);
  if (receiver->thread != nullptr) {
    WaitForSingleObject(receiver->thread, INFINITE);
    CloseHandle(receiver->thread);
  }
  if (receiver->stop != nullptr) CloseHandle(receiver->stop);
  freeRecords(receiver->queue);
  delete receiver;
}

MessageRecord* wma_readUnitData(const uint8_t* buffer, size_t size, int32_t port) {
  if (buffer == nullptr || size < sizeof(WDP_UNITDATA)) return nullptr;
  WDP_UNITDATA unit;
  std::memcpy(&unit, buffer, sizeof unit);
  if (unit.wpiPrimitiveID != WAP_PRIMITIVE_ID_T_DUNITDATA) return nullptr;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  if ((unit.dwValidFields & WDP_FIELD_USERDATA) != 0 && unit.pbUserData != nullptr && unit.dwUserDataSize != 0) {
    // The user data must lie in the buffer, after the structure.
    const auto begin = reinterpret_cast<uintptr_t>(buffer) + sizeof(WDP_UNITDATA);
    const auto end = reinterpret_cast<uintptr_t>(buffer) + size;
    const auto at = reinterpret_cast<uintptr_t>(unit.pbUserData);
    if (at < begin || at > end || unit.dwUserDataSize > end - at) return nullptr;
    if (unit.dwUserDataSize > UINT16_MAX) return nullptr;  // more than a record holds
    data = buffer + (at - reinterpret_cast<uintptr_t>(buffer));
    dataSize = unit.dwUserDataSize;
  }
  if ((unit.dwValidFields & WDP_FIELD_SOURCEPORT) != 0 && unit.dwSourcePort > UINT16_MAX) return nullptr;
  MessageRecord* record = newRecord(kMessageBinary, data, dataSize);
  if (record == nullptr) return nullptr;
  record->destinationPort = static_cast<uint16_t>(port);
  if ((unit.dwValidFields & WDP_FIELD_SOURCEADDRESS) != 0) {
    setAddress(record, unit.waSourceAddress.ptsAddress, MAX_WAP_ADDRESS_LENGTH);
  }
  if ((unit.dwValidFields & WDP_FIELD_SOURCEPORT) != 0) record->sourcePort = static_cast<uint16_t>(unit.dwSourcePort);
  return record;
}

}  // namespace wma

void wma_unloadWapForTesting() {
  wma::MessagingState& s = wma::state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.wap.module != nullptr) FreeLibrary(s.wap.module);
  s.wap = wma::WapLibrary{};
}

int32_t wma_sendDatagram(const char16_t* address, int32_t addressCount, int32_t sourcePort,
                         int32_t destinationPort, const uint8_t* data, int32_t length) {
  if (address == nullptr || addressCount < 1 || addressCount > MAX_WAP_ADDRESS_LENGTH - 1 || length < 0 ||
      length > UINT16_MAX || (data == nullptr && length != 0)) {
    return kWmaFailed;
  }
  wma::MessagingState& s = wma::state();
  wma::WapLibrary w;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!wma::loadWapForSending(s)) return kWmaFailed;
    w = s.wap;
  }
  WAP_HANDLE handle = nullptr;
  HANDLE available = nullptr;
  if (w.open(WAP_LAYER_WDP, 0, &handle, &available) != S_OK) return kWmaFailed;
  WDP_UNITDATA unit{};
  unit.wpiPrimitiveID = WAP_PRIMITIVE_ID_T_DUNITDATA;
  unit.wptPrimitiveType = WAP_PRIMITIVE_TYPE_REQUEST;
  unit.dwValidFields = WDP_FIELD_SOURCEADDRESS | WDP_FIELD_SOURCEPORT | WDP_FIELD_DESTINATIONADDRESS |
                       WDP_FIELD_DESTINATIONPORT | WDP_FIELD_USERDATA;
  unit.waDestinationAddress.watAddressType = WAP_ADDRESS_TYPE_GSM_SMS;
  std::copy(address, address + addressCount, unit.waDestinationAddress.ptsAddress);
  unit.waSourceAddress = unit.waDestinationAddress;
  // Without a destination port both ports are 0.
  unit.dwDestinationPort = destinationPort < 0 ? 0 : static_cast<DWORD>(destinationPort & 0xFFFF);
  unit.dwSourcePort = destinationPort < 0 || sourcePort < 0 ? 0 : static_cast<DWORD>(sourcePort & 0xFFFF);
  unit.pbUserData = data;
  unit.dwUserDataSize = static_cast<DWORD>(length);
  const HRESULT sent = w.send(handle, reinterpret_cast<const WAP_PRIMITIVE_BASE*>(&unit));
  wma::advanceReference(s);
  w.close(handle);
  return sent == S_OK ? kWmaSent : kWmaFailed;
}
