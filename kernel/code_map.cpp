#include "kernel/code_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

// Every record of every registered chain (the image's segments have chains of one or more records;
// run-time code may add its own), sorted by the address of their first method. Records map
// disjoint code ranges.
std::vector<const CodeMapRecord*> g_records;

// The record whose code holds the return address: the last record starting below it. A return
// address can equal the record's code end when its last method ends with a call.
const CodeMapRecord* recordFor(const uint8_t* address) {
  auto it = std::lower_bound(g_records.begin(), g_records.end(), address,
                             [](const CodeMapRecord* r, const uint8_t* a) { return r->firstMethod.get() < a; });
  if (it == g_records.begin()) return nullptr;
  const CodeMapRecord* r = *(it - 1);
  return address <= r->firstMethod + r->codeLength ? r : nullptr;
}

}  // namespace

void clearCodeMaps() { g_records.clear(); }

void addCodeMap(const CodeMapRecord* first) {
  for (const CodeMapRecord* r = first; r != nullptr;) {
    if (r->siteCount != 0) {
      auto at = std::lower_bound(g_records.begin(), g_records.end(), r,
                                 [](const CodeMapRecord* a, const CodeMapRecord* b) { return a->firstMethod.get() < b->firstMethod.get(); });
      g_records.insert(at, r);
    }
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
