// The media natives of com.vorn.media.MediaPeer: the Java players' road to the media port.
// Players travel to and from Java as their words; misuse of an array slice throws, every platform
// failure is a -1 (or 0) result. What may wait runs on the media thread (media_thread.h) while the
// calling Java thread waits and the others run on: the natives that make, feed, realize or snapshot
// a player, and its controls other than the quick reads.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/kni.h"
#include "kernel/object_model.h"
#include "kernel/ref.h"
#include "media/jpl_media.h"
#include "media/media_thread.h"
#include "port/vorn_os_timer.h"

namespace {

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;
using vorn::media::mediaCallFinished;
using vorn::media::startOnMediaThread;

// The bytes of data[offset .. offset + length), checked in 64 bits: a null array with a length
// throws NullPointerException, a slice outside the array IndexOutOfBoundsException.
const uint8_t* slice(ArrayObject* data, int32_t offset, int32_t length) {
  if (length == 0 && offset == 0 && data == nullptr) return nullptr;
  if (data == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > data->length) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
  return data->elements<uint8_t>() + offset;
}

// The slice's bytes, for an operation that runs after the native has returned (when the array may
// have moved).
std::vector<uint8_t> copyOf(ArrayObject* data, int32_t offset, int32_t length) {
  const uint8_t* bytes = slice(data, offset, length);
  return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>();
}

const uint8_t* bytesOf(const std::vector<uint8_t>& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

// Control codes that only read what the player keeps (its duration, time, volume, rate and plays,
// its video's size, the last realize's result, the fixed answers): they run at once, unless an
// operation for the player is under way on the media thread, whose lock they would wait for.
constexpr int32_t kReadingCodes[] = {6, 7, 9, 11, 12, 17, 100, 103, 104, 112, 113, 400, 401};

bool readsOnly(int32_t code) {
  for (int32_t c : kReadingCodes) {
    if (c == code) return true;
  }
  return false;
}

// An int field of an object, by name; 0 when the field or the object is missing.
int32_t intField(ObjectHeader* object, const char* className, const char* name) {
  if (object == nullptr) return 0;
  ClassObject* cls = vorn::VornKNI_FindClass(className);
  const uint32_t offset = cls != nullptr ? vorn::VornKNI_FindField(cls, name, "I", 0) : 0;
  if (offset == 0) return 0;
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(object) + offset, 4);
  return value;
}

// The PCM format object the peer refers to.
ObjectHeader* formatOf(ObjectHeader* peer) {
  ClassObject* cls = vorn::VornKNI_FindClass("com/vorn/media/MediaPeer");
  const uint32_t offset = cls != nullptr ? vorn::VornKNI_FindField(cls, "format", "Lcom/vorn/media/PcmFormat;", 0) : 0;
  if (offset == 0 || peer == nullptr) return nullptr;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(peer) + offset, 4);
  return vorn::pointerFromWord<ObjectHeader>(word);
}

}  // namespace

extern "C" {

int32_t media_comInit(ClassObject*) { return jpl_media_comInit(); }

int32_t media_comUninit(ClassObject*) { return jpl_media_comUninit(); }

int32_t media_createPlayer(ObjectHeader*, int32_t type, int32_t word, ArrayObject* data, int32_t length) {
  int32_t result;
  if (mediaCallFinished(&result)) return result;
  return startOnMediaThread(0, [type, word, length, bytes = copyOf(data, 0, length)](std::vector<uint8_t>*) {
    return jpl_media_createPlayer(type, word, bytesOf(bytes), length);
  });
}

int32_t media_realize(ObjectHeader* peer, int32_t type, int32_t word, int32_t player, ArrayObject* data,
                      int32_t length) {
  int32_t result;
  if (mediaCallFinished(&result)) return result;
  std::vector<uint8_t> bytes = copyOf(data, 0, length);
  if (type != 3) {
    return startOnMediaThread(player, [=, bytes = std::move(bytes)](std::vector<uint8_t>*) {
      return jpl_media_realize(type, word, player, bytesOf(bytes), length);
    });
  }
  ObjectHeader* format = formatOf(peer);
  const int32_t channels = intField(format, "com/vorn/media/PcmFormat", "channels");
  const int32_t rate = intField(format, "com/vorn/media/PcmFormat", "sampleRate");
  const int32_t bits = intField(format, "com/vorn/media/PcmFormat", "bitsPerSample");
  return startOnMediaThread(player, [=, bytes = std::move(bytes)](std::vector<uint8_t>*) {
    return jpl_media_openPcm(word, rate, bits, channels, bits > 8 ? 1 : 0, 0, player, bytesOf(bytes), length);
  });
}

int32_t media_writeData(ObjectHeader*, int32_t player, int32_t, ArrayObject* data, int32_t offset, int32_t length,
                        int32_t mode) {
  int32_t result;
  if (mediaCallFinished(&result)) return result;
  return startOnMediaThread(player, [player, length, mode, bytes = copyOf(data, offset, length)](std::vector<uint8_t>*) {
    return jpl_media_feed(player, bytesOf(bytes), length, mode);
  });
}

int32_t media_control(ClassObject*, int32_t player, int32_t type, int32_t code, int32_t a, int32_t b, int32_t c,
                      int32_t d) {
  int32_t result;
  if (mediaCallFinished(&result)) return result;
  if (readsOnly(code) && !vorn::media::mediaThreadBusyWith(player)) {
    return jpl_media_control(player, type, code, a, b, c, d);
  }
  return startOnMediaThread(player, [=](std::vector<uint8_t>*) { return jpl_media_control(player, type, code, a, b, c, d); });
}

int32_t media_getProperty(ClassObject*, int32_t type, int32_t property) {
  return jpl_media_getProperty(type, property);
}

// No metadata is known: the key is only converted, the result is null.
StringObject* media_getMetadata(ClassObject*, int32_t player, StringObject* key) {
  if (key == nullptr) return nullptr;
  char text[64];
  vorn::VornKNI_StringToAscii(key, text, sizeof text);
  char value[64];
  if (jpl_media_getMetadataSize(player, text) <= 0 || jpl_media_getMetadata(player, text, value, sizeof value) < 0) {
    return nullptr;
  }
  return vorn::VornKNI_NewStringFromUtf8(value);
}

void media_close(ClassObject*, int32_t player) { jpl_media_close(player); }

// The player's current picture as a PNG file's bytes; null without one.
ArrayObject* media_snapshot(ClassObject*, int32_t player, int32_t width, int32_t height) {
  int32_t result;
  std::vector<uint8_t> png;
  if (!mediaCallFinished(&result, &png)) {
    startOnMediaThread(player, [=](std::vector<uint8_t>* bytes) { return jpl_media_snapshot(player, width, height, bytes); });
    return nullptr;
  }
  if (result != 0 || png.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  ArrayObject* bytes = vorn::VornKNI_NewByteArray(static_cast<int32_t>(png.size()));
  if (bytes == nullptr) return nullptr;
  std::memcpy(bytes->elements<uint8_t>(), png.data(), png.size());
  return bytes;
}

int32_t media_unsupported(ClassObject*, int32_t player, int32_t a, int32_t b, int32_t c) {
  return jpl_media_unsupported(player, a, b, c);
}

// The system time base's clock: the one Thread.sleep and the Timer measure on, which setting the
// device's clock does not move.
int64_t SystemTimeBase_monotonicMillis(ClassObject*) { return OPL_os_monotonicMillis(); }

}  // extern "C"
