// Walking the Java frames of a native-call context: from each filled native frame record (the
// registers the engine saved when it last called out) along the frame-pointer chain to the frame
// that native code entered, then on to the record before the entry link.
#pragma once

#include <cstdint>

#include "kernel/engine.h"
#include "kernel/native_call_state.h"

namespace vorn::engine {

// visit(fp, returnAddress) for every Java frame, innermost first; the return address is the word a
// frame holds. A record that Java has not filled yet (the top, or the entry link above it, still
// at the record) holds no frames; the base frame record ends the walk.
template <class Fn>
void forEachFrameOfContext(NativeCallWord* top, NativeCallWord* record, NativeCallWord* base, Fn&& visit) {
  NativeCallWord* const baseRecord = base + 1;
  while (record != nullptr) {
    if (top != record) {
      auto* fp = reinterpret_cast<uint32_t*>(record[kRecordFp]);
      uint32_t ret = wordFromPointer(reinterpret_cast<const void*>(record[kRecordReturnAddress]));
      while (fp != nullptr) {
        visit(fp, ret);
        ret = fp[kFrameReturnAddress];
        fp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);
      }
    }
    if (record <= baseRecord) break;
    top = record - kEntryLinkWords;
    record = reinterpret_cast<NativeCallWord*>(*top);
  }
}

}  // namespace vorn::engine
