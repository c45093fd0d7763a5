// The runtime side of compiled code, whatever the processor: the helpers it calls, the call
// sites' misses, the entry sequence's host stack word, the shared sequences made once a run, the
// addresses of the runtime's symbols, and the code figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compiler/codegen_backend.h"
#include "kernel/java_arith.h"
#include "kernel/object_model.h"

namespace vorn::codegen {

// Plain wrappers over the jarith conversions and remainders, so that compiled code can call them
// by address: runtimeSymbolAddress gives each one its own symbol, from kSymbolF2I to kSymbolDRem.
int32_t helperF2I(float v) { return jarith::f2i(v); }
int64_t helperF2L(float v) { return jarith::f2l(v); }
int32_t helperD2I(double v) { return jarith::d2i(v); }
int64_t helperD2L(double v) { return jarith::d2l(v); }
float helperFRem(float a, float b) { return jarith::frem(a, b); }
double helperDRem(double a, double b) { return jarith::drem(a, b); }

// kSymbolEntryStack resolves to this word's address, not its value, so generated code reads and
// writes the word in place.
uintptr_t g_entryStack = 0;
// Only its address matters: nativeSiteEntry gives call sites &g_nativeSiteEntry as their entry,
// and kSymbolNativeSiteEntry gives compiled code that same address.
const void* const g_nativeSiteEntry = nullptr;

namespace {

// The engine's side of calls, for the site caches' misses.
const void* const* (*g_callEntryOf)(const MethodCode*) = nullptr;
// Both are set only by useRuntime. g_interfaceTarget takes the descriptor, the interface class and
// the index in the order interfaceMiss passes them.
const MethodCode* (*g_interfaceTarget)(uint32_t, uint32_t, uint32_t) = nullptr;

// Whether compiled code calls the natives a vtable or an interface gives (through the engine, as
// it calls those that calls name).
bool g_nativesThroughSites = false;

// The entry a call site caches for callee when it is a native that compiled code calls itself
// (not synchronized: the loop enters the monitor of those); null otherwise.
const void* const* nativeSiteEntry(const MethodCode* callee) {
  // Null for bytecode callees and synchronized natives, and for every callee when the runtime gave
  // no callNative, so such a miss leaves the site as it was.
  if (!g_nativesThroughSites || callee == nullptr || callee->kind == kCodeBytecode ||
      (callee->flags & kCodeSynchronized) != 0) {
    return nullptr;
  }
  return &g_nativeSiteEntry;
}

}  // namespace

// callee is a word holding a MethodCode pointer. On a hit, both of the site's first two words
// become that word and the entry is cached. On a null entry the site is left unchanged and null is
// returned.
const void* const* virtualMiss(CallSite* site, uint32_t callee) {
  const void* const* entry = g_callEntryOf(pointerFromWord<const MethodCode>(callee));
  if (entry == nullptr) entry = nativeSiteEntry(pointerFromWord<const MethodCode>(callee));
  if (entry != nullptr) *site = {callee, callee, entry};
  return entry;
}

// Unlike virtualMiss, the site's first word is the descriptor and its second is the resolved
// callee. When no target is found, null is returned before any entry is looked up.
const void* const* interfaceMiss(CallSite* site, uint32_t descriptor, uint32_t interfaceClass, uint32_t index) {
  const MethodCode* callee = g_interfaceTarget(descriptor, interfaceClass, index);
  if (callee == nullptr) return nullptr;
  const void* const* entry = g_callEntryOf(callee);
  if (entry == nullptr) entry = nativeSiteEntry(callee);
  if (entry != nullptr) *site = {descriptor, wordFromPointer(callee), entry};
  return entry;
}

// Figures are gathered whenever VORN_CODE_FIGURES is set, whatever its value.
CodeFigures::CodeFigures() : on(std::getenv("VORN_CODE_FIGURES") != nullptr) {}

// Runs when the global g_figures is destroyed at program exit, and prints nothing if figures are
// off or no method was counted.
CodeFigures::~CodeFigures() {
  if (!on || methods == 0) return;
  // kNames is indexed by figure kind: the opcode names in VORN_OPCODES order, then the six
  // trailing kinds, so the kinds must follow the opcodes in that same order.
  static const char* const kNames[] = {
#define VORN_OPCODE_NAME(name, words, branch, branch2) #name,
      VORN_OPCODES(VORN_OPCODE_NAME)
#undef VORN_OPCODE_NAME
      "(prologue)", "(held entries)", "(pin entries)", "(ways out)", "(epilogue)",
      "(symbol words)"};
  uint64_t total = 0;
  for (uint64_t b : bytes) total += b;
  // Code bytes per instruction byte, e.g. 1200 bytes for 400 instruction bytes prints 3.00. A zero
  // divisor is replaced by 1, which prints the total instead.
  std::fprintf(stderr, "code figures: %llu methods, %llu bytes of code for %llu of instructions (%.2f a byte), "
               "%llu relocations\n", static_cast<unsigned long long>(methods), static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(instructionBytes),
               static_cast<double>(total) / static_cast<double>(instructionBytes ? instructionBytes : 1),
               static_cast<unsigned long long>(relocations));
  std::vector<int> order;
  // Only kinds with any bytes are listed, largest first, so total is nonzero in the percentage
  // below.
  for (int k = 0; k < kFigureKinds; ++k) if (bytes[k] != 0) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](int l, int r) { return bytes[l] > bytes[r]; });
  for (int k : order) {
    std::fprintf(stderr, "  %-22s %10llu bytes %5.1f%% %8llu times %6.1f each\n", kNames[k],
                 static_cast<unsigned long long>(bytes[k]), 100.0 * static_cast<double>(bytes[k]) / static_cast<double>(total),
                 static_cast<unsigned long long>(count[k]), static_cast<double>(bytes[k]) / static_cast<double>(count[k]));
  }
}

CodeFigures g_figures;

namespace {

// One set of shared sequences, valid for one code-memory generation and one runtime. UINT32_MAX as
// the generation makes the first callStub start afresh unless codeMemoryReleases returns that very
// value.
struct CallStubs {
  uint32_t generation = UINT32_MAX;
  RuntimeAddresses runtime;
  const void* stub[kCallStubs] = {};
};
CallStubs g_callStubs;

// Only these five addresses are compared, so runtimes that differ in other fields share the same
// sequences.
bool sameRuntime(const RuntimeAddresses& l, const RuntimeAddresses& r) {
  return l.yieldRequest == r.yieldRequest && l.stackLimit == r.stackLimit && l.callNative == r.callNative &&
         l.runningThread == r.runningThread && l.enterMonitorQuick == r.enterMonitorQuick;
}

// The shared call sequence of a kind for runtime, made at its first use after the code memory
// was last released (null when it cannot be).
const void* callStub(const RuntimeAddresses& runtime, CallStub kind) {
  CallStubs& s = g_callStubs;
  // The sequences were made in memory released since, or for another runtime, so all of them are
  // dropped together.
  if (s.generation != codeMemoryReleases() || !sameRuntime(s.runtime, runtime)) {
    s = CallStubs{};
    s.generation = codeMemoryReleases();
    s.runtime = runtime;
  }
  // A null result from makeHostStub is retried on the next request, because the slot stays null.
  if (s.stub[kind] == nullptr) {
    s.stub[kind] = makeHostStub(kind, runtime);
  }
  return s.stub[kind];
}

}  // namespace

// callNative's presence alone decides whether natives found by the miss handlers get a site entry.
void useRuntime(const RuntimeAddresses& runtime) {
  g_callEntryOf = runtime.callEntryOf;
  g_interfaceTarget = runtime.interfaceTarget;
  g_nativesThroughSites = runtime.callNative != nullptr;
}

// Resolves a relocation's symbol to a 64-bit address, and unknown symbols give 0. The
// call-sequence symbols may build their sequence here on first request.
uint64_t runtimeSymbolAddress(const RuntimeAddresses& runtime, uint32_t symbol) {
  const void* address = nullptr;
  switch (symbol) {
    case kSymbolYieldRequest: address = runtime.yieldRequest; break;
    case kSymbolEntryStack: address = &g_entryStack; break;
    case kSymbolStackLimit: address = runtime.stackLimit; break;
    case kSymbolCallNative: address = reinterpret_cast<const void*>(runtime.callNative); break;
    case kSymbolVirtualMiss: address = reinterpret_cast<const void*>(&virtualMiss); break;
    case kSymbolInterfaceMiss: address = reinterpret_cast<const void*>(&interfaceMiss); break;
    case kSymbolF2I: address = reinterpret_cast<const void*>(&helperF2I); break;
    case kSymbolF2L: address = reinterpret_cast<const void*>(&helperF2L); break;
    case kSymbolD2I: address = reinterpret_cast<const void*>(&helperD2I); break;
    case kSymbolD2L: address = reinterpret_cast<const void*>(&helperD2L); break;
    case kSymbolFRem: address = reinterpret_cast<const void*>(&helperFRem); break;
    case kSymbolDRem: address = reinterpret_cast<const void*>(&helperDRem); break;
    case kSymbolRunInstruction: address = reinterpret_cast<const void*>(runtime.runInstruction); break;
    case kSymbolNativeSiteEntry: address = &g_nativeSiteEntry; break;
    case kSymbolRunningThread: address = runtime.runningThread; break;
    case kSymbolInstanceOf: address = reinterpret_cast<const void*>(runtime.instanceOf); break;
    case kSymbolEnterMonitorQuick: address = reinterpret_cast<const void*>(runtime.enterMonitorQuick); break;
    case kSymbolExitMonitorQuick: address = reinterpret_cast<const void*>(runtime.exitMonitorQuick); break;
    case kSymbolCallStatic: address = callStub(runtime, kStubStatic); break;
    case kSymbolCallSpecial: address = callStub(runtime, kStubSpecial); break;
    case kSymbolCallVirtual: address = callStub(runtime, kStubVirtual); break;
    case kSymbolCallInterface: address = callStub(runtime, kStubInterface); break;
    case kSymbolEnter: address = callStub(runtime, kStubEnter); break;
    case kSymbolLeave: address = callStub(runtime, kStubLeave); break;
    case kSymbolCallIntrinsic: address = reinterpret_cast<const void*>(runtime.callIntrinsic); break;
    case kSymbolCallInitialiser: address = reinterpret_cast<const void*>(runtime.callInitialiser); break;
    default: break;
  }
  // A null address, such as an absent runtime function, becomes 0.
  return reinterpret_cast<uint64_t>(address);
}

}  // namespace vorn::codegen
