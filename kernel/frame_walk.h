// Walking the Java frames of a native-call context: from each filled native frame record (the
// registers the engine saved when it last called out) along the frame-pointer chain to the frame
// that native code entered, then on to the record before the entry link.
#pragma once

#include <cstdint>

#include "kernel/engine.h"
#include "kernel/native_call_state.h"

namespace vorn::engine {

// visit(fp, returnAddress) for every Java frame, innermost first. A record that Java has not
// filled yet (the top, or the entry link above it, still at the record) holds no frames; the base
// frame record ends the walk.
template <class Fn>
void forEachFrameOfContext(uint32_t* top, uint32_t* record, uint32_t* base, Fn&& visit) {
  uint32_t* const baseRecord = base + 1;
  while (record != nullptr) {
    if (top != record) {
      auto* fp = reinterpret_cast<uint32_t*>(record[kRecordFp]);
      uint32_t ret = record[kRecordReturnAddress];
      while (fp != nullptr) {
        visit(fp, ret);
        ret = fp[kFrameReturnAddress];
        fp = reinterpret_cast<uint32_t*>(fp[kFrameCallerFp]);
      }
    }
    if (record <= baseRecord) break;
    top = record - kEntryLinkWords;
    record = reinterpret_cast<uint32_t*>(*top);
  }
}

}  // namespace vorn::engine
