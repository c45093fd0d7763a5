#include "kernel/vorn_upcall.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/engine.h"
#include "kernel/image_dictionary.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/threads.h"
#include "kernel/vorn_assert.h"

// Sets "vornwakeup" (the port).
extern "C" void OPL_os_wakeup();

namespace vorn {

namespace {

constexpr int32_t kEventHeaderWords = 4;  // argument count, target, type, sub-code

// The queue list (ascending priority), its generation (changed by every destroy, so a drain notices
// that the queue it stands on may be gone) and the serial counter.
UpcallQueue* g_first = nullptr;
uint32_t g_generation = 0;
uint32_t g_serial = 0;
UpcallDispatch g_dispatchHook = nullptr;

int32_t wrap(const UpcallQueue* q, int64_t position) { return static_cast<int32_t>(position % q->size); }

// Free words from the cursor up to the read index.
int32_t freeWords(const UpcallQueue* q, int32_t cursor) {
  const int32_t read = q->readIndex.load(std::memory_order_acquire);
  return cursor < read ? read - cursor : q->size - cursor + read;
}

// Committed words from the position up to the committed index.
int32_t committedWords(const UpcallQueue* q, int32_t position) {
  const int32_t committed = q->committedIndex.load(std::memory_order_acquire);
  return committed >= position ? committed - position : q->size - position + committed;
}

// Copies count bytes into the ring from word position on (the words are cleared first, so a last
// partial word is padded with zeros), splitting at the ring's end.
void copyIntoRing(UpcallQueue* q, int32_t position, const uint8_t* bytes, int64_t count) {
  const int64_t words = (count + 3) / 4;
  const int64_t first = std::min<int64_t>(words, q->size - position);
  std::memset(q->ring + position, 0, static_cast<size_t>(first) * 4);
  std::memset(q->ring, 0, static_cast<size_t>(words - first) * 4);
  const int64_t firstBytes = std::min<int64_t>(count, first * 4);
  std::memcpy(q->ring + position, bytes, static_cast<size_t>(firstBytes));
  std::memcpy(q->ring, bytes + firstBytes, static_cast<size_t>(count - firstBytes));
}

void copyFromRing(const UpcallQueue* q, int32_t position, uint8_t* bytes, int64_t count) {
  const int64_t firstBytes = std::min<int64_t>(count, static_cast<int64_t>(q->size - position) * 4);
  std::memcpy(bytes, q->ring + position, static_cast<size_t>(firstBytes));
  std::memcpy(bytes + firstBytes, q->ring, static_cast<size_t>(count - firstBytes));
}

// An 8-bit text widened into the ring, two units to a word, after a check that its words fit.
int32_t putWidened(UpcallQueue* q, const char* text, int64_t length) {
  const int64_t words = (2 * length + 3) / 4;
  if (freeWords(q, q->writeCursor) - 1 < words) return 0;
  int32_t position = q->writeCursor;
  for (int64_t k = 0; k < words; ++k) {
    const uint32_t low = static_cast<uint8_t>(text[2 * k]);
    const uint32_t high = 2 * k + 1 < length ? static_cast<uint8_t>(text[2 * k + 1]) : 0;
    q->ring[position] = low | high << 16;
    position = wrap(q, position + 1);
  }
  q->writeCursor = position;
  return 1;
}

// The arguments of the format, written after the header; 0 when one does not fit or is malformed
// (a negative count, a null pointer with data).
int32_t putArguments(UpcallQueue* q, int32_t countWord, const char* format, va_list args) {
  for (const char* f = format; f != nullptr && *f != 0; ++f) {
    switch (*f) {
      case 'i': {
        const int32_t value = va_arg(args, int32_t);
        if (!Vorn_queuePutWord(q, static_cast<uint32_t>(-2)) || !Vorn_queuePutWord(q, static_cast<uint32_t>(value))) return 0;
        break;
      }
      case 'I': {
        const int32_t* values = va_arg(args, const int32_t*);
        const int32_t count = va_arg(args, int32_t);
        if (count < 0 || count >= q->size || (values == nullptr && count > 0)) return 0;
        if (!Vorn_queuePutWord(q, ~static_cast<uint32_t>(count)) || !Vorn_queuePutBytes(q, values, count * 4)) return 0;
        break;
      }
      case 's': {
        const char16_t* units = va_arg(args, const char16_t*);
        const int32_t count = va_arg(args, int32_t);
        if (count < 0 || count >= 2 * q->size || (units == nullptr && count > 0)) return 0;
        if (!Vorn_queuePutWord(q, static_cast<uint32_t>(count) + 1) || !Vorn_queuePutBytes(q, units, count * 2)) return 0;
        break;
      }
      case 'a': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) return 0;
        const size_t length = std::strlen(text);
        if (length >= static_cast<size_t>(2 * q->size)) return 0;
        if (!Vorn_queuePutWord(q, static_cast<uint32_t>(length) + 1) || !putWidened(q, text, static_cast<int64_t>(length))) return 0;
        break;
      }
      default:
        continue;
    }
    ++q->ring[countWord];
  }
  return 1;
}

// The header and the arguments; the caller holds the queue's lock.
int32_t postLocked(UpcallQueue* q, int32_t target, int32_t type, int32_t subCode, const char* format, va_list args) {
  q->writeCursor = q->committedIndex.load(std::memory_order_relaxed);
  const int32_t countWord = q->writeCursor;
  const bool written = Vorn_queuePutWord(q, 0) && Vorn_queuePutWord(q, static_cast<uint32_t>(target)) &&
                       Vorn_queuePutWord(q, static_cast<uint32_t>(type)) &&
                       Vorn_queuePutWord(q, static_cast<uint32_t>(subCode)) && putArguments(q, countWord, format, args);
  if (!written) {
    q->writeCursor = -1;
    return 0;
  }
  // The event becomes visible to the drain only now, whole.
  q->committedIndex.store(q->writeCursor, std::memory_order_release);
  q->writeCursor = -1;
  return 1;
}

int32_t post(UpcallQueue* q, int32_t target, int32_t type, int32_t subCode, const char* format, va_list args) {
  int32_t posted;
  {
    std::lock_guard<std::mutex> lock(q->postLock);
    posted = postLocked(q, target, type, subCode, format, args);
  }
  if (posted) OPL_os_wakeup();
  return posted;
}

int32_t postFormat(UpcallQueue* q, int32_t target, int32_t type, int32_t subCode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t posted = post(q, target, type, subCode, format, args);
  va_end(args);
  return posted;
}

uint32_t readWord(UpcallQueue* q) {
  const uint32_t word = q->ring[q->readCursor];
  q->readCursor = wrap(q, q->readCursor + 1);
  return word;
}

}  // namespace

const MethodCode* Vorn_dispatcherMethod() {
  static const MethodCode* method = nullptr;
  if (method == nullptr) {
    const ClassObject* cls = imageDictionary().findImageClass("com/vorn/kernel/EventDispatcher");
    const uint16_t name = imageNames().methods.lookupCString("dispatch");
    for (uint32_t i = 0; cls != nullptr && i < cls->methodCount; ++i) {
      if (cls->methods()[i].nameId == name) method = cls->methods()[i].code;
    }
  }
  return method;
}

namespace {

void setElement(ArrayObject* array, int32_t index, ObjectHeader* value) {
  array->elements<ObjectRef>()[index] = value;
}

}  // namespace

UpcallQueue* Vorn_createEventQueue(int32_t size, int32_t priority) {
  if (size < 2 || size > kMaxUpcallQueueWords) return nullptr;
  void* memory = std::malloc(sizeof(UpcallQueue) + static_cast<size_t>(size) * 4);
  if (memory == nullptr) return nullptr;
  auto* q = new (memory) UpcallQueue{};
  q->ring = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + sizeof(UpcallQueue));
  std::memset(q->ring, 0, static_cast<size_t>(size) * 4);
  q->priority = priority;
  q->size = size;
  q->writeCursor = -1;
  q->readCursor = -1;
  q->serial = ++g_serial;
  UpcallQueue** link = &g_first;
  while (*link != nullptr && (*link)->priority < priority) link = &(*link)->next;
  q->next = *link;
  *link = q;
  return q;
}

void Vorn_destroyEventQueue(UpcallQueue* queue) {
  if (queue == nullptr) return;
  for (UpcallQueue** link = &g_first; *link != nullptr; link = &(*link)->next) {
    if (*link == queue) {
      *link = queue->next;
      break;
    }
  }
  ++g_generation;
  queue->postLock.lock();  // a post in progress ends first
  queue->postLock.unlock();
  queue->~UpcallQueue();
  std::free(queue);
}

int32_t Vorn_postEvent(UpcallQueue* queue, int32_t target, int32_t type, int32_t subCode, const char* format, ...) {
  if (queue == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t posted = post(queue, target, type, subCode, format, args);
  va_end(args);
  return posted;
}

int32_t Vorn_postSimpleEvent(UpcallQueue* queue, int32_t target, int32_t type, int32_t subCode) {
  if (queue == nullptr) return 0;
  return postFormat(queue, target, type, subCode, "");
}

int32_t Vorn_queuePutWord(UpcallQueue* queue, uint32_t word) {
  if (freeWords(queue, queue->writeCursor) - 1 < 1) return 0;
  queue->ring[queue->writeCursor] = word;
  queue->writeCursor = wrap(queue, queue->writeCursor + 1);
  return 1;
}

int32_t Vorn_queuePutBytes(UpcallQueue* queue, const void* bytes, int32_t count) {
  if (count < 0) return 0;
  const int64_t words = (static_cast<int64_t>(count) + 3) / 4;
  if (words == 0) return 1;
  if (freeWords(queue, queue->writeCursor) - 1 < words) return 0;
  copyIntoRing(queue, queue->writeCursor, static_cast<const uint8_t*>(bytes), count);
  queue->writeCursor = wrap(queue, queue->writeCursor + words);
  return 1;
}

ObjectHeader* Vorn_decodeEventArg(UpcallQueue* queue) {
  const int32_t tag = static_cast<int32_t>(readWord(queue));
  const int32_t available = committedWords(queue, queue->readCursor);
  if (tag <= 0) {
    const int32_t count = ~tag;
    VORN_ASSERT(count <= available);
    ArrayObject* array = VornKNI_NewIntArray(count);
    if (array != nullptr) copyFromRing(queue, queue->readCursor, array->elements<uint8_t>(), static_cast<int64_t>(count) * 4);
    queue->readCursor = wrap(queue, static_cast<int64_t>(queue->readCursor) + count);
    return reinterpret_cast<ObjectHeader*>(array);
  }
  const int32_t units = tag - 1;
  const int32_t words = static_cast<int32_t>((static_cast<int64_t>(units) + 1) / 2);
  VORN_ASSERT(words <= available);
  StringObject* string = VornKNI_NewStringOfLength(units);
  copyFromRing(queue, queue->readCursor, reinterpret_cast<uint8_t*>(const_cast<char16_t*>(string->chars())),
               static_cast<int64_t>(units) * 2);
  queue->readCursor = wrap(queue, static_cast<int64_t>(queue->readCursor) + words);
  return reinterpret_cast<ObjectHeader*>(string);
}

int32_t Vorn_decodeEvent(UpcallQueue* queue, UpcallRecord* record) {
  queue->readCursor = queue->readIndex.load(std::memory_order_relaxed);
  VORN_ASSERT(committedWords(queue, queue->readCursor) >= kEventHeaderWords);
  const int32_t count = static_cast<int32_t>(readWord(queue));
  record->target = static_cast<int32_t>(readWord(queue));
  record->type = static_cast<int32_t>(readWord(queue));
  record->subCode = static_cast<int32_t>(readWord(queue));
  record->arguments = nullptr;
  try {
    if (count == 1) {
      // A failed int[] gives null and the event is still delivered.
      record->arguments = Vorn_decodeEventArg(queue);
    } else if (count >= 2) {
      ArrayObject* array = VornKNI_NewObjectArray(count);
      if (array == nullptr) {
        queue->readCursor = -1;
        return 0;
      }
      NativeRootScope roots;
      roots.push(&array);
      for (int32_t i = 0; i < count; ++i) {
        ObjectHeader* argument = Vorn_decodeEventArg(queue);
        if (argument == nullptr) {
          queue->readCursor = -1;
          return 0;
        }
        setElement(array, i, argument);
      }
      record->arguments = reinterpret_cast<ObjectHeader*>(array);
    }
  } catch (const JavaThrow&) {
    // A String that cannot be made: nothing in Java can take the OutOfMemoryError here, so the
    // event stays queued for the next run step, as for arrays.
    queue->readCursor = -1;
    record->arguments = nullptr;
    return 0;
  }
  queue->readIndex.store(queue->readCursor, std::memory_order_release);
  queue->readCursor = -1;
  return 1;
}

int32_t Vorn_drainEventQueues() {
  // Serials of the queues already emptied, for a walk that restarts after a queue was destroyed
  // while an event was being dispatched (a finalizer run by a collection may do that).
  constexpr int kRemembered = 32;
  uint32_t done[kRemembered];
  int doneCount = 0;
  UpcallQueue* q = g_first;
  while (q != nullptr) {
    const uint32_t generation = g_generation;
    const uint32_t serial = q->serial;
    bool restarted = false;
    while (q->readIndex.load(std::memory_order_relaxed) != q->committedIndex.load(std::memory_order_acquire)) {
      UpcallRecord record;
      if (!Vorn_decodeEvent(q, &record)) return 0;
      VornVM_dispatchEvent(record.target, record.type, record.subCode, record.arguments);
      // The dispatcher's Java code counts against the step's slice.
      if (stepTimeUsedUp()) return 0;
      if (g_generation != generation) {
        restarted = true;
        break;
      }
    }
    if (!restarted) {
      if (doneCount < kRemembered) done[doneCount++] = serial;
      q = q->next;
      continue;
    }
    // The list changed: start again from its head, past the queues emptied before.
    q = g_first;
    while (q != nullptr) {
      bool seen = false;
      for (int i = 0; i < doneCount && !seen; ++i) seen = done[i] == q->serial;
      if (!seen) break;
      q = q->next;
    }
  }
  return 1;
}

int32_t Vorn_eventsPending() {
  for (const UpcallQueue* q = g_first; q != nullptr; q = q->next) {
    if (q->readIndex.load(std::memory_order_relaxed) != q->committedIndex.load(std::memory_order_acquire)) return 1;
  }
  return 0;
}

int32_t VornVM_dispatchEvent(int32_t target, int32_t type, int32_t subCode, ObjectHeader* arguments) {
  if (g_dispatchHook != nullptr) return g_dispatchHook(target, type, subCode, arguments);
  const MethodCode* method = Vorn_dispatcherMethod();
  if (method == nullptr) return 0;
  const uint32_t words[3] = {static_cast<uint32_t>(type), static_cast<uint32_t>(subCode), wordFromPointer(arguments)};
  try {
    return static_cast<int32_t>(engine::callJava(method, words)) != 0;
  } catch (const JavaThrow&) {
    // The Java event queue is full or an argument cannot be copied: the event is dropped.
    return 0;
  }
}

void Vorn_setDispatchHook(UpcallDispatch hook) { g_dispatchHook = hook; }

UpcallQueue* Vorn_firstEventQueue() { return g_first; }

}  // namespace vorn
