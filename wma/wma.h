// The messaging port (module wma): text SMS sent through the platform's SMS API, binary messages
// sent as WDP datagrams through the WAP stack, and received SMS (text and raw providers) and WDP
// datagrams held as MessageRecords in per-port queues for the class library and the push registry.
//
// Ports: every port a MIDlet or a push registration opens has a node in the port list (newest
// first). A node opened by a push registration carries kPortOwnedByPush and the registration's id
// in its flags; while a MIDlet has such a port open, the node is bound to the registration's entry
// and its messages reach the MIDlet through the registration's queue.
//
// Threads: the natives, the push registry's open and close and wma_closeAll run on the VM thread;
// the push registry's watcher thread polls; one receiver thread per WDP port queues the datagrams
// of its port. The port list, the receivers, every queue, the SMS handles and the receive waiter
// are shared by them and change only under the messaging lock. Lock order: the push lock before the
// messaging lock. The messaging port never calls into the push registry while it holds its lock.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

struct NativeWaitRecord;
struct PushEntry;

// A received message, owned by the one queue that holds it (or by whoever took it out).
struct MessageRecord {
  MessageRecord* next;
  char address[256];       // the sender, NUL-terminated 8-bit text
  int32_t addressLength;   // its characters
  uint8_t kind;            // kMessageBinary, kMessageText
  uint32_t dataLength;     // at most 65535 for one SMS or datagram, 255 x 320 for a joined message
  uint16_t sourcePort;
  uint16_t destinationPort;
  int64_t time;            // when the port took the message in: seconds since 1970, local time
  uint8_t* data;           // dataLength bytes of its own allocation (null when empty)
};

inline constexpr uint8_t kMessageBinary = 1;  // raw SMS provider or WDP
inline constexpr uint8_t kMessageText = 2;    // text SMS provider (UTF-16 units, little-endian)

// Flag of a port node opened by a push registration; its low 16 bits are the registration's id.
inline constexpr int32_t kPortOwnedByPush = 0x10000;

// Adds a port node and polls once: 0, or -1 when memory is missing.
int32_t wma_openPort(int32_t port, int32_t flags);
// Stops the port's WDP receiver and frees the node of that port and flags with its queued records.
void wma_closePort(int32_t port, int32_t flags);
// After a VM run: clears the receive waiter, stops every WDP receiver, detaches the ports of push
// registrations (they stay open, their registration paused) and closes every other port, then
// closes the SMS providers.
void wma_closeAll();
// Takes at most one new message (WDP first, then the SMS providers) and queues it at the head of its
// destination port's queue; returns it (still queued there), or null. The segments of a
// concatenated message are held until it is whole (or its wait is over, wma_concat.cpp), so one
// poll may read several provider messages to take in one. Only the thread that owns the destination
// port's queue may use the record after the lock is released (see wma_pollTake).
MessageRecord* wma_poll(int32_t port);
// The oldest message queued for `port` (polling first when none is), taken out of the port's queue
// and handed to the caller (who frees it with wma_freeMessage or keeps it); null when none is
// there. The push registry's watcher polls the ports of its registrations this way.
MessageRecord* wma_pollTake(int32_t port);
const char* wma_messageAddress(const MessageRecord* record);
void wma_freeMessage(MessageRecord* record);
// Completes and clears the receive waiter.
void wma_wakeReceiver();
// "+" followed by the SIM's message-centre number, or null when the SIM gives none. The text stays
// valid until the next call.
const char* wma_getSmsc();

// Results of the send operations below the natives.
inline constexpr int32_t kWmaSent = 1;      // every segment was accepted
inline constexpr int32_t kWmaRefused = 0;   // a segment was refused (the class library throws)
inline constexpr int32_t kWmaFailed = -1;   // IOException: nothing was sent, or the WAP stack failed

// Sends a text as SMS segments: the port header when destinationPort is not negative, the
// concatenation header when it takes several segments, one reference for all of them. kWmaFailed
// (before sending anything) for an encoding outside 0..2, an address longer than 255 characters or
// empty, more than 255 segments, or a provider that cannot be opened.
int32_t wma_sendText(const char16_t* address, int32_t addressCount, int32_t sourcePort, int32_t destinationPort,
                     int32_t encoding, const char16_t* text, int32_t textCount);
// Sends one WDP datagram to the address (at most 63 characters): kWmaSent or kWmaFailed.
int32_t wma_sendDatagram(const char16_t* address, int32_t addressCount, int32_t sourcePort,
                         int32_t destinationPort, const uint8_t* data, int32_t length);
// The message reference counter (1..254), shared by SMS and WDP sends.
int32_t wma_referenceCounter();

// What the receive native finds: the oldest message for the class library, taken out of its queue
// (the caller frees it); null when none waits. See wma_receive.
MessageRecord* wma_takeForReceiver();
// Makes the record the receive waiter (null: none).
void wma_setReceiveWaiter(NativeWaitRecord* record);
NativeWaitRecord* wma_receiveWaiter();

// Tests: the ports open now, and the records queued on a port's nodes.
int32_t wma_openPortCount();
int32_t wma_queuedOn(int32_t port);
int32_t wma_receiverCount();
// Tests: the concatenated messages held until their segments have all come.
int32_t wma_partialCount();
// Tests: gives the WAP library back (no receiver may be running), so the next use loads it again.
void wma_unloadWapForTesting();

// The natives of the class library's messaging class (com/vorn/wma/Messaging).
extern "C" {
int32_t wma_sendSms(vorn::ClassObject* cls, vorn::StringObject* address, int32_t sourcePort,
                    int32_t destinationPort, int32_t encoding, vorn::StringObject* payload);
int32_t wma_sendWdp(vorn::ClassObject* cls, vorn::StringObject* address, int32_t sourcePort,
                    int32_t destinationPort, int32_t encoding, vorn::ArrayObject* payload, int32_t length);
int32_t wma_bindPush(vorn::ClassObject* cls, int32_t port, int32_t flags);
// The class library's connection of the port closed: a port it opened closes (its queued messages
// go with it); a registration's port it was bound to goes back to the registration.
void wma_closePortNative(vorn::ClassObject* cls, int32_t port);
int32_t wma_receive(vorn::ClassObject* cls, vorn::ObjectHeader* holder);
// Wakes the parked receive at once (wma_wakeReceiver), for a close or a listener change.
void wma_wakeReceiverNative(vorn::ClassObject* cls);
void wma_nop1(vorn::ClassObject* cls);
void wma_nop2(vorn::ClassObject* cls);
}

// The class library's receive holder, whose fields wma_receive writes.
inline constexpr char kReceiveHolderClass[] = "com/vorn/wma/ReceiveHolder";
