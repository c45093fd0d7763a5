// The media natives of com.vorn.media.MediaPeer: the Java players' road to the media port.
// Players travel to and from Java as their words; misuse of an array slice throws, every platform
// failure is a -1 (or 0) result.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/kni.h"
#include "kernel/object_model.h"
#include "kernel/ref.h"
#include "media/jpl_media.h"
#include "port/vorn_os_timer.h"

namespace {

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;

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
  return jpl_media_createPlayer(type, word, slice(data, 0, length), length);
}

int32_t media_realize(ObjectHeader* peer, int32_t type, int32_t word, int32_t player, ArrayObject* data,
                      int32_t length) {
  const uint8_t* bytes = slice(data, 0, length);
  if (type != 3) return jpl_media_realize(type, word, player, bytes, length);
  ObjectHeader* format = formatOf(peer);
  const int32_t channels = intField(format, "com/vorn/media/PcmFormat", "channels");
  const int32_t rate = intField(format, "com/vorn/media/PcmFormat", "sampleRate");
  const int32_t bits = intField(format, "com/vorn/media/PcmFormat", "bitsPerSample");
  return jpl_media_openPcm(word, rate, bits, channels, bits > 8 ? 1 : 0, 0, player, bytes, length);
}

int32_t media_writeData(ObjectHeader*, int32_t player, int32_t, ArrayObject* data, int32_t offset, int32_t length,
                        int32_t mode) {
  return jpl_media_feed(player, slice(data, offset, length), length, mode);
}

int32_t media_control(ClassObject*, int32_t player, int32_t type, int32_t code, int32_t a, int32_t b, int32_t c,
                      int32_t d) {
  return jpl_media_control(player, type, code, a, b, c, d);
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
  std::vector<uint8_t> png;
  if (jpl_media_snapshot(player, width, height, &png) != 0 || png.size() > static_cast<size_t>(INT32_MAX)) {
    return nullptr;
  }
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
