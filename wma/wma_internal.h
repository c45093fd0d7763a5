// The messaging port's shared state and the pieces its source files share.
#pragma once

#include <sms.h>
#include <wap.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "wma/wma.h"

namespace wma {

// One open port.
struct PortNode {
  PortNode* next;
  MessageRecord* queue;  // newest first
  int32_t flags;
  int32_t port;
  PushEntry* pushEntry;  // the registration bound to it while a MIDlet has it open
};

// The WDP receiver of one port: a thread that queues the port's datagrams.
struct WapReceiver {
  int32_t port;
  HANDLE thread;              // null once it was joined
  HANDLE stop;                // set to end the thread
  WAP_HANDLE handle;          // the port's binding, closed by the thread as it ends
  HANDLE available;           // set by the WAP stack while datagrams wait
  std::atomic<bool> ended;    // the thread has returned (WapOpen failed, or it was stopped)
  MessageRecord* queue;       // oldest first
  WapReceiver* next;
};

// The entry points of wap.dll, looked up on first use.
struct WapLibrary {
  HMODULE module = nullptr;
  WapOpenFn open = nullptr;
  WapSendFn send = nullptr;
  WapReadFn read = nullptr;
  WapGetNextPrimitiveSizeFn nextPrimitiveSize = nullptr;
  WapCloseFn close = nullptr;
};

struct MessagingState {
  std::mutex lock;  // the messaging lock
  PortNode* ports = nullptr;
  bool initialised = false;  // a port was opened
  SMS_HANDLE text = 0;
  SMS_HANDLE raw = 0;
  HANDLE textAvailable = nullptr;
  HANDLE rawAvailable = nullptr;
  WapLibrary wap;
  WapReceiver* receivers = nullptr;
  NativeWaitRecord* waiter = nullptr;  // the receive waiter
  int32_t reference = 1;               // 1..254
};

MessagingState& state();

// A new record with a copy of `size` data bytes; null when memory is missing.
MessageRecord* newRecord(uint8_t kind, const uint8_t* data, size_t size);
void freeRecords(MessageRecord* list);
// The sender as 8-bit text ('?' for units without a byte), at most 255 bytes.
void setAddress(MessageRecord* record, const char16_t* units, size_t maxUnits);
// The receive time: now, in seconds.
int64_t receiveTimeNow();

// Completes and clears the receive waiter. Lock held.
void wakeReceiverLocked(MessagingState& s);
// Moves the reference counter on after a message: 1..254.
void advanceReference(MessagingState& s);

// ---- WDP ----

// Looks up the library's receiving (or sending) entry points once; false when absent. Lock held.
bool loadWapForReceiving(MessagingState& s);
bool loadWapForSending(MessagingState& s);
// The oldest datagram of the port's receiver moved to the head of the node's queue (starting the
// receiver when it has none); null when none waits or WDP is absent. Lock held.
MessageRecord* pollWap(MessagingState& s, PortNode* node);
// Unlinks the port's receiver (lock held) so that it can be stopped after the lock is released.
WapReceiver* unlinkReceiver(MessagingState& s, int32_t port);
// Ends the receiver's thread, then frees it with its queued datagrams. Lock not held.
void stopReceiver(WapReceiver* receiver);

// A unit-data primitive as WapRead left it in `size` bytes of `buffer`, turned into a record for
// the port: null when it is not a unit-data primitive, its fields do not lie in the buffer, its
// user data exceeds 65535 bytes, or memory is missing.
MessageRecord* wma_readUnitData(const uint8_t* buffer, size_t size, int32_t port);

}  // namespace wma
