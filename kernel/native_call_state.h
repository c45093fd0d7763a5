// The native-call root stack (NativeCallState), its contexts and the transitions between compiled
// Java code and native code.
//
// The stack is a region of pointer-width words inside a context: its entries hold addresses of C++
// variables, which on this machine need not lie in the Java world. From its base upwards it holds:
//  - native frame records: nine words, the six callee-saved registers, the frame pointer, the stack
//    pointer and the return address of the Java code that called a native;
//  - entry links: two words, the previous current frame record and a spare word, pushed when native
//    code enters Java; the new frame record follows directly;
//  - root entries pushed by natives and kernel code: one word, the address of a variable holding a
//    Java reference (an object pointer); or three words: -1, the address of a variable holding a
//    pointer into an array's elements, and the array itself.
// The collector treats every root entry as a root, keeps the array of a triple alive, and the
// compactor moves a triple's interior pointer by the distance its array moved.
#pragma once

#include "kernel/vorn_assert.h"

#include <cstdint>

// One word of the root stack.
using NativeCallWord = uintptr_t;

// Next free word and end of the current context's root stack.
extern NativeCallWord* Vorn_nativeCallStateAdr;
extern NativeCallWord* Vorn_nativeCallStateLimit;
// First word of the current context's region, and its current native frame record.
extern NativeCallWord* Vorn_nativeCallStateBase;
extern NativeCallWord* Vorn_nativeFrameRecord;

// Words of a native frame record and of an entry link.
inline constexpr uint32_t kNativeFrameRecordWords = 9;
inline constexpr uint32_t kEntryLinkWords = 2;
// First word of a triple: an interior pointer and its array follow.
inline constexpr NativeCallWord kInteriorRootMarker = ~NativeCallWord{0};

// Registers a variable that holds a Java reference as a root. The bound is checked before anything
// is written: the push that would reach the limit stops the process with the assertion report. The
// variable is a C++ pointer (ObjectHeader*, ArrayObject*, ...): the address of a 32-bit word, such
// as an argument word or a field, is no root entry and does not compile.
template <class T>
inline void Vorn_pushRoot(T* const* slot) {
  VORN_ASSERT_AT(Vorn_nativeCallStateAdr + 1 < Vorn_nativeCallStateLimit, __FILE__, __LINE__,
                 "(Vorn_nativeCallStateAdr + 1) < Vorn_nativeCallStateLimit");
  *Vorn_nativeCallStateAdr++ = reinterpret_cast<NativeCallWord>(slot);
}

// Registers a variable that holds a pointer into array's elements, with the array itself.
template <class P>
inline void Vorn_pushInteriorRoot(P* const* pointerSlot, const void* array) {
  VORN_ASSERT_AT(Vorn_nativeCallStateAdr + 3 < Vorn_nativeCallStateLimit, __FILE__, __LINE__,
                 "(Vorn_nativeCallStateAdr + 3) < Vorn_nativeCallStateLimit");
  Vorn_nativeCallStateAdr[0] = kInteriorRootMarker;
  Vorn_nativeCallStateAdr[1] = reinterpret_cast<NativeCallWord>(pointerSlot);
  Vorn_nativeCallStateAdr[2] = reinterpret_cast<NativeCallWord>(array);
  Vorn_nativeCallStateAdr += 3;
}

// Saves the top of the root stack and restores it when the scope ends, also when a Java exception
// thrown by a kernel routine unwinds the native.
class NativeRootScope {
 public:
  NativeRootScope() : saved_(Vorn_nativeCallStateAdr) {}
  ~NativeRootScope() { Vorn_nativeCallStateAdr = saved_; }
  NativeRootScope(const NativeRootScope&) = delete;
  NativeRootScope& operator=(const NativeRootScope&) = delete;

  template <class T>
  void push(T* const* slot) { Vorn_pushRoot(slot); }
  template <class P, class A>
  void pushInterior(P* const* pointerSlot, const A* array) { Vorn_pushInteriorRoot(pointerSlot, array); }

 private:
  NativeCallWord* saved_;
};

// A context: one root-stack region with its saved globals. The region is the data of a byte array
// on the Java heap, allocated locked so that it never moves (contexts of later threads), or any
// word-aligned memory the caller owns (the array is then null).
struct NativeContext {
  NativeCallWord* base;
  NativeCallWord* limit;
  NativeCallWord* savedTop;
  NativeCallWord* savedFrameRecord;
  void* byteArray;
  NativeContext* nextLive;  // every initialised context, for the collector
};

// The registers a native frame record saves.
struct NativeFrameRegisters {
  NativeCallWord words[kNativeFrameRecordWords];
};

// Root-stack words of a context: 64 (the 256 bytes of 32-bit words on the phone, now pointer-width).
inline constexpr uint32_t kContextWords = 64;
inline constexpr uint32_t kContextBytes = kContextWords * sizeof(NativeCallWord);

// Prepares context over [region, region + sizeBytes): saved top and saved frame record at the second
// word, so the base frame record occupies words 1 to 9 and the first root entry comes after it.
// The context joins the list of live contexts.
void Vorn_contextInitRegion(NativeContext* context, void* region, uint32_t sizeBytes, void* byteArray);
// Prepares context over a new locked byte array of sizeBytes on the Java heap (the kernel's own
// contexts); false when the array cannot be allocated.
bool Vorn_contextInit(NativeContext* context, uint32_t sizeBytes);
// Takes the context out of the live list; when it is current, no context is current afterwards.
void Vorn_contextRelease(NativeContext* context);
// The current context after saving the globals into it; null when none is current.
NativeContext* Vorn_currentContext();
void Vorn_contextSave(NativeContext* context);
void Vorn_contextRestore(NativeContext* context);
// Saves the globals into the current context (if any) and makes context current.
void Vorn_contextSwitch(NativeContext* context);
// Unwinds one entry link: 0 when the saved frame record is the base frame record, else the frame
// record and the top become the link's stored record and the globals are reloaded; 1.
int32_t Vorn_contextPopFrame(NativeContext* context);
// The first of the live contexts (the collector walks them through nextLive).
NativeContext* Vorn_liveContexts();

// Stores the Java caller's registers into the current frame record and sets the top to the word
// after it. Without a current frame record nothing happens.
void VornRT_saveJavaContext(const NativeFrameRegisters& registers);
// Pushes an entry link: the current frame record is stored at the top, and the word two further
// becomes the new top and the new current frame record.
void VornRT_enterJava();
// Pops the newest entry link: the top becomes the word two below the current frame record, whose
// stored value becomes the current frame record again.
void VornRT_leaveJava();

// Visits every root entry of a context's root stack (for the current context, of the globals):
// slot(address of a reference variable) for one-word entries and interior(pointer slot, address of
// the root-stack word that holds the array) for triples. Frame records and entry links are skipped.
// Both addresses are of pointer-width variables.
template <class SlotFn, class InteriorFn>
void Vorn_forEachRootEntry(NativeContext* context, SlotFn&& slot, InteriorFn&& interior);

// Implementation of the walk: the entries between a frame record's end and the next link (or the
// top) are root entries; the links chain the frame records back to the base frame record.
template <class SlotFn, class InteriorFn>
void Vorn_forEachRootEntry(NativeContext* context, SlotFn&& slot, InteriorFn&& interior) {
  const bool current = context->base == Vorn_nativeCallStateBase;
  NativeCallWord* top = current ? Vorn_nativeCallStateAdr : context->savedTop;
  NativeCallWord* record = current ? Vorn_nativeFrameRecord : context->savedFrameRecord;
  NativeCallWord* const baseRecord = context->base + 1;
  while (record != nullptr) {
    NativeCallWord* p = record + kNativeFrameRecordWords;
    // A frame record that has not been filled yet (the top still at the record) has no entries.
    while (p < top) {
      if (*p == kInteriorRootMarker) {
        interior(reinterpret_cast<void**>(p[1]), p + 2);
        p += 3;
      } else {
        slot(reinterpret_cast<void**>(p[0]));
        p += 1;
      }
    }
    if (record <= baseRecord) break;
    top = record - kEntryLinkWords;
    record = reinterpret_cast<NativeCallWord*>(*top);
  }
}
