/*
 * Keeps one process-wide upcall queue and its target word behind a single mutex, and each create,
 * free and post holds that mutex for its whole run. An install request is converted from UTF-8 to
 * UTF-16 before the lock is taken, so the conversion never holds up other posts. The URL's ending
 * then decides which of the two text slots of the event carries it.
 */
#include "port/jpl_ams_upcallevent.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
vorn::UpcallQueue* g_queue = nullptr;  // both under g_lock
int32_t g_target = -1;

// Strict UTF-8 to UTF-16; each ill-formed part becomes U+FFFD.
std::u16string utf16Of(const char* text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char lead = *p;
    int extra = 0;
    uint32_t cp = lead;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, cp = lead & 0x07, least = 0x10000;
    } else if (lead >= 0x80) {
      extra = -1;
    }
    ++p;
    for (int k = 0; k < extra; ++k, ++p) {
      // A terminator or any byte that is not a continuation ends the sequence without being
      // consumed, so it is read again as the next lead and the input end is never passed.
      if ((*p & 0xC0) != 0x80) {
        extra = -1;
        break;
      }
      cp = cp << 6 | (*p & 0x3F);
    }
    // This rejects overlong forms, where cp is below least (E0 80 80 gives 0, under 0x800). It
    // also rejects values above 0x10FFFF (F4 90 80 80 gives 0x110000) and encoded surrogates.
    if (extra < 0 || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
    } else if (cp >= 0x10000) {
      // Example: U+1F600 leaves 0xF600 after the subtraction, so the high unit is 0xD800 + 0x3D =
      // 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Whether the last four bytes are ".jad" in any case.
bool endsWithJad(const char* url) {
  const size_t length = std::strlen(url);
  if (length < 4) return false;
  static constexpr char kJad[] = ".jad";
  for (size_t i = 0; i < 4; ++i) {
    char c = url[length - 4 + i];
    // Only ASCII capitals are folded, so ".JAD" and ".Jad" both match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kJad[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int32_t jpl_ams_createUpcallQueue(vorn::ClassObject*) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A second create keeps the existing queue but still resets the target to -1.
  if (g_queue == nullptr) g_queue = vorn::Vorn_createEventQueue(kAmsQueueWords, 0);
  g_target = -1;
  return g_queue != nullptr ? 1 : 0;
}

int32_t jpl_ams_freeUpcallQueue(vorn::ClassObject*) {
  std::lock_guard<std::mutex> lock(g_lock);
  vorn::Vorn_destroyEventQueue(g_queue);
  // Clearing the pointer makes later posts return early and lets a later create build a fresh
  // queue.
  g_queue = nullptr;
  return 1;
}

}  // extern "C"

vorn::UpcallQueue* jpl_ams_getUpcallQueue() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_queue;
}

void jpl_ams_postInstallRequest(const char* url) {
  if (url == nullptr) return;
  const std::u16string wide = utf16Of(url);
  // The length is clamped so that a very long URL cannot wrap the int32 count.
  const auto count = static_cast<int32_t>(std::min<size_t>(wide.size(), INT32_MAX));
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_queue == nullptr) return;
  // The suffix test runs on the original UTF-8 bytes, not on the converted text.
  if (endsWithJad(url)) {
    vorn::Vorn_postEvent(g_queue, g_target, kAmsEventType, kAmsInstallRequest, "sa", wide.data(), count, "");
  } else {
    vorn::Vorn_postEvent(g_queue, g_target, kAmsEventType, kAmsInstallRequest, "as", "", wide.data(), count);
  }
}

int32_t jpl_ams_postRunState(int32_t state) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_queue == nullptr) return 0;
  return vorn::Vorn_postEvent(g_queue, g_target, kAmsEventType, kAmsRunState, "i", state);
}
