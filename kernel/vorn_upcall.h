// Upcall queues: how native producers on any thread hand events to Java.
//
// A producer posts an event (type, sub-code, target word and tagged arguments) into the queue of its
// kind; the post commits the whole event or nothing and wakes the VM thread. The run step drains the
// queues on the VM thread in list order (ascending priority), turns each event into Java objects and
// hands it to the Java dispatcher, which gives every listener of the event type its own copy.
//
// Ring words of an event: argument count, target, type, sub-code, then per argument a tag and its
// data: a tag of 0 or less an int array of ~tag elements, a tag of 1 or more a text of tag - 1
// UTF-16 units packed two to a word (low half first, the last word padded).
//
// Threads: posts into one queue are serialised by the queue's lock (several threads post into the
// application-manager and media queues); a post touches only the words ahead of the committed index
// and publishes that index last (release). The drain on the VM thread reads only committed events
// and publishes the read index last. Creating and destroying queues and draining belong to the VM
// thread (destroy also takes the queue's lock, so a post in progress finishes first).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kernel/object_model.h"

namespace vorn {

struct UpcallQueue {
  UpcallQueue* next;
  int32_t priority;
  std::atomic<int32_t> readIndex;       // first word of the oldest unread event
  std::atomic<int32_t> committedIndex;  // first free word after the last complete event
  int32_t size;                         // ring size in words
  int32_t writeCursor;                  // position of the post in progress, -1 when none
  int32_t readCursor;                   // position of the read in progress, -1 when none
  uint32_t serial;                      // tells queues apart across a destroy during a drain
  std::mutex postLock;
  uint32_t* ring;                       // size words, allocated with the queue
};

// The decoded head of an event.
struct UpcallRecord {
  int32_t target;
  int32_t type;
  int32_t subCode;
  ObjectHeader* arguments;
};

// A queue of size words at the priority, inserted before the first queue of equal or higher
// priority (so among equals the newest is drained first); null when memory is missing or the size
// is not between 2 and kMaxUpcallQueueWords.
inline constexpr int32_t kMaxUpcallQueueWords = 1 << 21;
UpcallQueue* Vorn_createEventQueue(int32_t size, int32_t priority);
// Unlinks and frees the queue (null: nothing).
void Vorn_destroyEventQueue(UpcallQueue* queue);

// Posts an event. Each format letter takes its values from the arguments that follow: 'i' an
// int32_t; 'I' a const int32_t* and an int32_t count; 's' a const char16_t* and an int32_t count;
// 'a' a NUL-terminated const char* (each byte widened to a UTF-16 unit); other letters take nothing
// and are ignored. Returns 1 when the event was committed, 0 when it did not fit (nothing of it
// stays; the VM thread is not woken).
int32_t Vorn_postEvent(UpcallQueue* queue, int32_t target, int32_t type, int32_t subCode, const char* format, ...);
// An event without arguments.
int32_t Vorn_postSimpleEvent(UpcallQueue* queue, int32_t target, int32_t type, int32_t subCode);

// Writes at the queue's write cursor (used by the posts; the caller holds the queue's lock): 1, or
// 0 when the words do not fit with one word to spare.
int32_t Vorn_queuePutWord(UpcallQueue* queue, uint32_t word);
int32_t Vorn_queuePutBytes(UpcallQueue* queue, const void* bytes, int32_t count);

// VM thread. Decodes the oldest event of the queue into record: 1 when done (arguments null for no
// argument, the int[] or String of one, an Object[] of several), 0 when its Java objects cannot be
// made (the event stays queued). The queue must hold an event.
int32_t Vorn_decodeEvent(UpcallQueue* queue, UpcallRecord* record);
// The argument at the read cursor: a new int[] (null when it cannot be allocated) or a String
// (OutOfMemoryError as a JavaThrow when it cannot be).
ObjectHeader* Vorn_decodeEventArg(UpcallQueue* queue);

// VM thread: every queue in list order, each emptied before the next; 1 when all were emptied, 0
// when an allocation failed or the run step's time is used up (the rest waits for the next run
// step, which the loop runs at once).
int32_t Vorn_drainEventQueues();
// 1 when any queue holds a committed event.
int32_t Vorn_eventsPending();

// Hands an event to the Java dispatcher: 1 when at least one listener got it. An exception the
// dispatcher raises (a full event queue, an argument that cannot be copied) drops the event.
int32_t VornVM_dispatchEvent(int32_t target, int32_t type, int32_t subCode, ObjectHeader* arguments);

// The dispatcher entry the drain calls; tests may replace it (null: the image's dispatcher).
using UpcallDispatch = int32_t (*)(int32_t target, int32_t type, int32_t subCode, ObjectHeader* arguments);
void Vorn_setDispatchHook(UpcallDispatch hook);

// EventDispatcher.dispatch(int type, int subCode, Object arguments) of the image: the Java entry
// VornVM_dispatchEvent calls (null when the image has no dispatcher).
const MethodCode* Vorn_dispatcherMethod();

// The first queue of the list (for inspection).
UpcallQueue* Vorn_firstEventQueue();

}  // namespace vorn
