#include "kernel/code_map.h"

#include <cstring>

#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

// The image has one record per segment; run-time code may add a few more.
constexpr int kMaxRecords = 16;
const CodeMapRecord* g_records[kMaxRecords];
int g_recordCount = 0;

const CodeMapRecord* recordFor(const uint8_t* address) {
  for (int i = 0; i < g_recordCount; ++i) {
    const CodeMapRecord* r = g_records[i];
    // A return address can equal the code end when the last method ends with a call.
    if (address > r->firstMethod && address <= r->firstMethod + r->codeLength) return r;
  }
  return nullptr;
}

}  // namespace

void clearCodeMaps() { g_recordCount = 0; }

void addCodeMap(const CodeMapRecord* first) {
  for (const CodeMapRecord* r = first; r != nullptr;) {
    VORN_ASSERT(g_recordCount < kMaxRecords);
    if (r->siteCount != 0) g_records[g_recordCount++] = r;
    if (r->nextDistance == 0) break;
    r = reinterpret_cast<const CodeMapRecord*>(reinterpret_cast<const uint8_t*>(r) + r->nextDistance);
  }
}

void registerCodeMaps(const CodeSegmentTable* segments) {
  clearCodeMaps();
  // A table word of all ones marks an image without code maps.
  if (segments == nullptr || reinterpret_cast<uintptr_t>(segments) == 0xffffffffu) return;
  for (uint32_t s = 0; s < segments->count && s < kImageSegmentCount; ++s) {
    addCodeMap(reinterpret_cast<const CodeMapRecord*>(segments->codeEnd[s].get()));
  }
}

void decodeSiteMask(const CodeMapRecord* map, uint32_t i, SiteMask* out) {
  // A delta entry builds on the entry before it: find the last full entry, then apply the deltas
  // forward.
  uint32_t first = i;
  while ((map->sites()[first] & (kSiteLongForm | kSiteDeltaForm)) == kSiteDeltaForm) {
    VORN_ASSERT(first > 0);
    --first;
  }
  std::memset(out->words, 0, sizeof out->words);
  const uint32_t e = map->sites()[first];
  if (e & kSiteLongForm) {
    const uint32_t* w = map->longFormArea() + (e >> 21);
    for (int word = 0;; ++word, ++w) {
      VORN_ASSERT(word < SiteMask::kMaxWords);
      out->words[word] = *w & 0x7fffffffu;
      if ((*w & 0x80000000u) == 0) break;
    }
  } else {
    out->words[0] = e >> 22;
  }
  for (uint32_t k = first + 1; k <= i; ++k) {
    const uint32_t d = map->sites()[k];
    const int p = static_cast<int>(d >> 26);
    for (int b = 0; b < 5; ++b) {
      if (d & (1u << (21 + b))) {
        VORN_ASSERT(p + b < SiteMask::kMaxWords * kMaskBitsPerWord);
        out->flip(p + b);
      }
    }
  }
}

bool siteMaskAt(const void* returnAddress, SiteMask* out) {
  const auto* address = static_cast<const uint8_t*>(returnAddress);
  const CodeMapRecord* map = recordFor(address);
  if (map == nullptr) return false;
  const uint32_t position = static_cast<uint32_t>(address - map->firstMethod) / 4;
  const uint32_t* sites = map->sites();
  uint32_t lo = 0;
  uint32_t hi = map->siteCount;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint32_t p = sites[mid] & kSitePositionMask;
    if (p == position) {
      decodeSiteMask(map, mid, out);
      return true;
    }
    if (p < position) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

}  // namespace vorn
