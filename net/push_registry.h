// The push registry: the MIDlet suites' push registrations (inbound server-socket connections,
// inbound SMS ports and alarms), kept as a list of PushEntry records and on disk in "pushlist.txt"
// (one line per registration), watched while no MIDlet of the suite runs, and announced to the
// class library as push events (upcall type 1100, the entry as sub-code) when one needs its MIDlet
// launched.
//
// Entry text: fields separated by ',':
//   0 connection ("socket://:" + port or "sms://:" + port) or "alarm://"
//   1 filter of allowed senders, or for an alarm its time as 16 lower-case hexadecimal digits
//   2 MIDlet class name   3 suite identifier   4 id (four lower-case hexadecimal digits; "0000")
// The line of an entry is 'P' + text; no field may hold ',', CR, LF or NUL, and a line is at most
// 1023 bytes.
//
// Threads: the VM thread runs the natives, the run-loop operations, the messaging calls and the
// server-socket workers (native timers); the watcher thread polls the SMS ports and alarms every
// 5000 ms while a live registration exists. The list, every entry's state and the push event source
// change only under the push lock. Lock order: the push lock before the messaging lock; the watcher
// is stopped only after the push lock is released.
#pragma once

#include <cstdint>

struct MessageRecord;
struct NativeTimer;
struct NativeWaitRecord;

// Entry types.
enum PushType : uint8_t {
  kPushRemoved = 0,  // kept in the list until the end of the run
  kPushAlarm = 1,
  kPushServerSocket = 2,
  kPushSms = 4,
};

// Marks of install, update and run-time registration.
enum PushMark : uint8_t {
  kMarkNone = 0,
  kMarkUpdating = 1,    // an entry of a suite under update
  kMarkNew = 2,         // registered by an install or update, not yet committed
  kMarkConfirmed = 3,   // an existing entry the update registered again unchanged
  kMarkRunTime = 4,     // registered by a running MIDlet, not yet committed
};

// Notify states.
enum PushNotify : uint8_t {
  kNotifyNone = 0,
  kNotifyPosted = 1,     // a push event was posted (or the MIDlet reopened the entry after a launch)
  kNotifyLaunched = 2,   // the entry launched its MIDlet in an earlier run
  kNotifyTaken = 3,      // the entry was taken for a launch in this run
};

// States of connection entries (types 2 and 4) and alarms.
enum PushState : uint8_t {
  kStateClosed = 0,
  kStateStarting = 1,   // server socket: starting the network
  kStateListen = 2,     // server socket: to listen
  kStatePaused = 3,     // between runs
  kStateListening = 4,  // server socket: the worker re-arms
  kStateWaiting = 5,    // open and waiting (an alarm: armed)
  kStateReady = 6,      // a connection was accepted / messages are queued
};

// Controls (applied in the order release, close, open, remove).
enum PushControl : uint32_t {
  kControlRelease = 1,
  kControlClose = 2,
  kControlRemove = 4,
  kControlOpen = 8,
};

// Most records an SMS entry keeps; a new one drops the oldest.
inline constexpr int32_t kPushQueueLimit = 20;
// Longest line of "pushlist.txt" ('P' + text, without the line feed).
inline constexpr uint32_t kPushLineMax = 1023;
// The watcher's pause between passes.
inline constexpr uint32_t kPushWatchIntervalMs = 5000;
// The upcall event type of push events.
inline constexpr int32_t kPushEventType = 1100;

// One registration: one allocation in the low-memory region (its address is a Java int) with the
// line after the fixed fields.
struct PushEntry {
  PushEntry* next;
  uint8_t state;
  uint8_t mark;
  uint8_t notify;
  uint8_t type;
  uint16_t id;
  int32_t port;              // types 2 and 4
  int32_t serverSocket;      // type 2: -1 when none
  int64_t alarmTime;         // type 1: milliseconds of OPL_os_currentTimeMillis
  NativeTimer* worker;       // type 2 while open
  NativeWaitRecord* workerRecord;  // the worker timer's record
  int32_t paused;            // the worker parked itself because the entry was paused
  int32_t workerPending;     // the worker is registered as a native timer and waits
  int32_t inUse;             // a running MIDlet has the entry's connection open
  int32_t acceptedSocket;    // type 2: -1 when none
  NativeWaitRecord* acceptWaiter;  // type 2: the running MIDlet's acceptAndOpen parked on it
  MessageRecord* queue;      // type 4: received messages, oldest first
  int32_t queueLength;
  uint32_t lineLength;       // bytes of the line without its NUL

  // 'P' followed by the entry text, NUL-terminated.
  char* line() { return reinterpret_cast<char*>(this + 1); }
  const char* line() const { return reinterpret_cast<const char*>(this + 1); }
  const char* text() const { return line() + 1; }
};

// ---- Run loop ----

// Empties the list, reads "pushlist.txt" and parses every line; with openAll every entry is opened.
void push_load(bool openAll);
// Before every VM run: opens (or resumes) every entry.
void push_reopenAll();
// After every VM run: frees removed and uncommitted entries, resets marks, reopens the rest and
// moves their notify states on; saves when changed.
void push_cleanupAfterRun();
// At the end: saves when changed, then releases, closes and frees every entry.
void push_shutdown();

// ---- Messaging (Part of the messaging port) ----

// A MIDlet opens an SMS server port: the registration of that port when there is one (then opened
// for the MIDlet and the receive waiter woken), else null. Throws IOException when it belongs to
// another suite or no suite runs, ConnectionNotFoundException when it is open already.
PushEntry* push_checkSmsPort(int32_t port);
// The oldest queued message of an entry in use that is ready (null otherwise); the entry goes back
// to waiting when its queue empties.
MessageRecord* push_dequeueMessage(PushEntry* entry);
// After a run: an entry in use is paused and no longer in use (1); else 0.
int32_t push_detachEntry(PushEntry* entry);
// The MIDlet closed its connection of the registration's SMS port during the run: the entry is no
// longer in use, and the watcher takes its messages again (for the next launch, or the MIDlet's
// next open of the port).
void push_unbindSmsPort(PushEntry* entry);

// ---- Sockets ----

// The local address of a registration's server socket (installed as the socket natives' hook).
int32_t push_getLocalAddress(PushEntry* entry, uint32_t* address, uint16_t* port);

// A MIDlet opens a server socket on a port: the registration of that port when there is one (then
// in use by the MIDlet), else null; throws as push_checkSmsPort does.
PushEntry* push_checkServerSocketPort(int32_t port);
// The connection the registration's worker accepted, handed to the MIDlet in `socket` (0); with
// none yet, the current wait record is parked until the worker accepts one (kSocketPending); a
// registration no longer in use or closed fails (kSocketIoFailure). Listening goes on after a
// handover.
int32_t push_takeAccepted(PushEntry* entry, int32_t* socket);
// The MIDlet closed its server socket: the registration is no longer in use (its worker listens on).
void push_unbindServerSocket(PushEntry* entry);

// ---- Inspection (tests and natives) ----

PushEntry* push_firstEntry();
int32_t push_isDirty();
// Whether a watcher thread exists.
int32_t push_watcherRunning();
// One watcher pass, as the watcher thread does it every 5000 ms.
void push_watchPass();
