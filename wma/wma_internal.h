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
#include "wma/wma_udh.h"

namespace wma {

struct PartialMessage;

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
  PartialMessage* partials = nullptr;  // concatenated messages whose segments are still coming
  int32_t partialCount = 0;
  uint32_t partialBytes = 0;           // data held in their segments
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
// The first node of the port, or null. Lock held.
PortNode* findNode(MessagingState& s, int32_t port);
// Queues a received message at the head of its destination port's queue and wakes the receive
// waiter when the port is the class library's; a message for a port that nobody has open is
// dropped (false). Lock held.
bool queueOnPort(MessagingState& s, MessageRecord* record);

// ---- Concatenated messages (wma_concat.cpp) ----

// How long a concatenated message waits for its missing segments after its latest one came,
// before it is delivered without them.
inline constexpr uint32_t kPartialWaitMs = 60000;
// The most a segment holds: one SMS of 160 characters as UTF-16 (the raw provider's are at most
// 140 bytes).
inline constexpr uint32_t kMaxSegmentBytes = 320;
// What the store holds at most: messages being put together, and the bytes of their segments.
inline constexpr int32_t kMaxPartialMessages = 16;
inline constexpr uint32_t kMaxPartialBytes = 128 * 1024;
static_assert(kMaxPartialBytes >= 255 * kMaxSegmentBytes, "the store holds the longest message whole");

// Takes a received segment (its record is the store's from here on): the whole message, when this
// segment completes it; else null (held, or dropped as a repeat or as larger than a segment). To
// make room, the messages that waited longest may be delivered first as they stand. Lock held;
// `now` is GetTickCount.
MessageRecord* joinSegment(MessagingState& s, MessageRecord* segment, const UdhInfo& udh, uint32_t now);
// Delivers each message whose latest segment came kPartialWaitMs or more before `now`, with the
// segments that came. Lock held.
void deliverOverdue(MessagingState& s, uint32_t now);
// Forgets the messages being put together for ports that no node has open any more. Lock held.
void dropPartialsOfClosedPorts(MessagingState& s);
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
