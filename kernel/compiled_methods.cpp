#include "kernel/compiled_methods.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/image_dictionary.h"
#include "kernel/monitors.h"
#include "kernel/stored_code.h"
#include "kernel/suite_image.h"
#include "kernel/threads.h"
#include "port/vorn_os.h"

namespace vorn::engine {

namespace {

constexpr size_t kRecentRecords = 1024;
struct RecentRecord {
  const MethodCode* method = nullptr;
  codegen::MethodRecord* record = nullptr;
};

struct State {
  bool overridden = false;
  CompilePolicy override;
  CompilePolicy running;
  // VORN_COMPILE_LOG: 1 names the methods the loop runs (whole or in part), 2 every compiled one too.
  int log = 0;
  // Calls and returns in compiled code (VORN_COMPILE_CALLS=0 leaves them all to the loop), and the
  // call entry of callees without compiled code.
  bool calls = true;
  const void* interpretCallStub = nullptr;
  uint32_t compiled = 0;
  // With the log: methods the generator refused, instructions left to the loop and ways out of
  // compiled code, by opcode, since the engine started.
  uint32_t refused = 0;
  uint64_t left[kOpcodeCount] = {};
  uint64_t waysOut[kOpcodeCount] = {};
  // Calls the loop ran from a method's first instruction: of methods without compiled code, and of
  // methods whose code is not worth entering; the methods named so far.
  uint64_t loopEntries[2] = {};
  std::unordered_set<const MethodCode*> namedLoopEntries;
  std::unordered_map<const MethodCode*, std::unique_ptr<codegen::MethodRecord>> records;
  RecentRecord recent[kRecentRecords];
};
State g_state;

bool environmentSwitch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

constexpr const char* kOpcodeNames[] = {
#define VORN_OPCODE_NAME(name, words, branch, branch2) #name,
    VORN_OPCODES(VORN_OPCODE_NAME)
#undef VORN_OPCODE_NAME
};
static_assert(std::size(kOpcodeNames) == kOpcodeCount);

// " Name count, Name count..." of the opcodes counted, the most frequent first.
std::string opcodeCounts(const uint64_t (&counts)[kOpcodeCount]) {
  std::multimap<uint64_t, uint8_t, std::greater<>> order;
  for (uint32_t op = 0; op < kOpcodeCount; ++op) {
    if (counts[op] != 0) order.emplace(counts[op], static_cast<uint8_t>(op));
  }
  std::string text;
  for (const auto& [count, op] : order) {
    text += text.empty() ? " " : ", ";
    text += kOpcodeNames[op];
    text += ' ';
    text += std::to_string(count);
  }
  return text.empty() ? " none" : text;
}

// The debug line of a method with instructions left to the loop: its name, where its class's
// type id, and how many instructions the loop runs for it (and which, when known).
void logCompiled(const MethodCode* method, const codegen::CompiledMethod* compiled) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  std::string name = "?";
  if (imageNames().methods.imageName(method->nameId, &bytes, &length)) {
    name.assign(reinterpret_cast<const char*>(bytes), length);
  }
  const uint32_t typeId = method->owner != nullptr ? method->owner->typeId : 0;
  if (compiled == nullptr) {
    std::fprintf(stderr, "vorn: compile: %s (type %u) runs on the interpreter\n", name.c_str(), typeId);
  } else if (compiled->interpreted != 0) {
    std::string ops;
    for (const uint8_t op : compiled->interpretedOps) {
      ops += ops.empty() ? " (" : " ";
      ops += kOpcodeNames[op];
    }
    if (!ops.empty()) ops += ')';
    std::fprintf(stderr, "vorn: compile: %s (type %u): %u instructions left to the interpreter%s\n", name.c_str(),
                 typeId, compiled->interpreted, ops.c_str());
  } else if (g_state.log >= 2) {
    std::fprintf(stderr, "vorn: compile: %s (type %u): compiled whole\n", name.c_str(), typeId);
  }
}

// Where compiled code calls callee: a bytecode method (compiled code enters a synchronized
// method's monitor itself; the loop calls natives).
const void* const* callEntryOf(const MethodCode* callee) {
  if (callee == nullptr || callee->kind != kCodeBytecode || g_state.interpretCallStub == nullptr) {
    return nullptr;
  }
  // A method of stored code is called through its section's word, which its placement fills.
  if (const void** word = storedCallEntry(callee)) return word;
  codegen::MethodRecord* record = compiledRecordOf(callee);
  if (record->callEntry == nullptr) {
    record->callEntry = record->compiled != nullptr ? record->compiled->callEntry : g_state.interpretCallStub;
  }
  return &record->callEntry;
}

const MethodCode* interfaceTarget(uint32_t descriptor, uint32_t interfaceClass, uint32_t index) {
  const auto* type = pointerFromWord<const TypeDescriptor>(descriptor);
  for (const InterfaceTableEntry* e = type->interfaces; e != nullptr; e = e->next) {
    if (e->interface.word() == interfaceClass) return e->methods()[index];
  }
  return nullptr;
}

int32_t instanceOfWords(uint32_t object, uint32_t cls) {
  return VornRT_instanceOf(pointerFromWord<ObjectHeader>(object), pointerFromWord<ClassObject>(cls));
}

bool enterMonitorQuick(uint32_t object) {
  return monitorEnterQuick(pointerFromWord<ObjectHeader>(object), scheduler().running);
}

bool exitMonitorQuick(uint32_t object) {
  return monitorExitQuick(pointerFromWord<ObjectHeader>(object), scheduler().running);
}

// The engine's side of compiled code: calls and returns in compiled code unless switched off.
codegen::RuntimeAddresses runtimeAddresses() {
  return engineRuntime(g_state.calls && g_state.interpretCallStub != nullptr);
}

}  // namespace

codegen::RuntimeAddresses engineRuntime(bool calls) {
  codegen::RuntimeAddresses runtime;
  runtime.yieldRequest = &yieldRequest;
  runtime.runInstruction = &runInstructionFromCompiledCode;
  runtime.instanceOf = &instanceOfWords;
  runtime.runningThread = reinterpret_cast<void* const*>(&scheduler().running);
  runtime.enterMonitorQuick = &enterMonitorQuick;
  runtime.exitMonitorQuick = &exitMonitorQuick;
  if (calls) {
    runtime.stackLimit = &state().limitInEffect;
    runtime.callEntryOf = &callEntryOf;
    runtime.interfaceTarget = &interfaceTarget;
    runtime.callNative = &callNativeFromCompiledCode;
    runtime.isIntrinsic = &isIntrinsic;
    runtime.callIntrinsic = &callIntrinsicFromCompiledCode;
    runtime.callInitialiser = &callInitialiserFromCompiledCode;
  }
  return runtime;
}

const void* const* compiledCallEntryOf(const MethodCode* callee) { return callEntryOf(callee); }

CompilePolicy compilePolicy() {
  // The environment's switch to the interpreter holds for tests too.
  const bool interpret = environmentSwitch("VORN_INTERPRET") || Vorn_interpretRequested();
  if (g_state.overridden) return {g_state.override.enabled && !interpret, g_state.override.threshold};
  CompilePolicy policy;
  // On unless switched off: VORN_COMPILE=0 does, as the interpreter's own switches do.
  const char* compile = std::getenv("VORN_COMPILE");
  const bool switchedOff = compile != nullptr && std::strcmp(compile, "0") == 0;
  policy.enabled = !switchedOff && !interpret;
  if (const char* after = std::getenv("VORN_COMPILE_AFTER"); after != nullptr && *after != '\0') {
    char* end = nullptr;
    const unsigned long n = std::strtoul(after, &end, 10);
    if (*end == '\0' && n <= 1000000) policy.threshold = static_cast<uint32_t>(n);
  }
  return policy;
}

void setCompilePolicy(const CompilePolicy& policy) {
  g_state.overridden = true;
  g_state.override = policy;
}

void clearCompilePolicyOverride() { g_state.overridden = false; }

bool compiledCodeEnabled() { return g_state.running.enabled; }

bool compiledCallsEnabled() { return g_state.running.enabled && g_state.interpretCallStub != nullptr; }

codegen::MethodRecord* compiledRecordOf(const MethodCode* method) {
  // Calls and returns change the method: a direct-mapped cache keeps the search off their path.
  RecentRecord& recent = g_state.recent[(reinterpret_cast<uintptr_t>(method) >> 3) % kRecentRecords];
  if (recent.method == method) return recent.record;
  auto& slot = g_state.records[method];
  if (slot == nullptr) {
    slot = std::make_unique<codegen::MethodRecord>();
    // A method of the suite compiled when it was installed, or of the class library compiled when
    // the program was built, runs its stored code from the start.
    if (takeStoredCode(method, slot.get()) && g_state.log) logCompiled(method, slot->compiled.get());
  }
  recent = {method, slot.get()};
  return slot.get();
}

void countInterpreted(codegen::MethodRecord* record, const MethodCode* method) {
  if (record->tried || ++record->interpretedRuns < g_state.running.threshold) return;
  record->tried = true;
  record->compiled = codegen::compileMethod(method, runtimeAddresses());
  if (record->compiled != nullptr) {
    ++g_state.compiled;
    // Compiled callers call it from now on.
    record->callEntry = record->compiled->callEntry;
    if (const void** word = storedCallEntry(method)) *word = record->callEntry;
  }
  if (g_state.log != 0) {
    logCompiled(method, record->compiled.get());
    if (record->compiled == nullptr) ++g_state.refused;
    if (record->compiled != nullptr) {
      for (const uint8_t op : record->compiled->interpretedOps) ++g_state.left[op];
    }
  }
}

bool waysOutCounted = false;

void countWayOut(const uint32_t* pc) { ++g_state.waysOut[static_cast<uint8_t>(opcodeOf(*pc))]; }

void countLoopEntry(const MethodCode* method, const codegen::MethodRecord* record) {
  const bool hasCode = record->compiled != nullptr;
  ++g_state.loopEntries[hasCode ? 1 : 0];
  if (!g_state.namedLoopEntries.insert(method).second) return;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  std::string name = "?";
  if (imageNames().methods.imageName(method->nameId, &bytes, &length)) {
    name.assign(reinterpret_cast<const char*>(bytes), length);
  }
  std::fprintf(stderr, "vorn: compile: %s (type %u) is called on the interpreter (%s)\n", name.c_str(),
               method->owner != nullptr ? method->owner->typeId : 0,
               hasCode ? "its code is not worth entering" : "it has no compiled code");
}

void startCompiledCode() {
  g_state.running = compilePolicy();
  const char* log = std::getenv("VORN_COMPILE_LOG");
  g_state.log = !environmentSwitch("VORN_COMPILE_LOG") ? 0 : std::strcmp(log, "2") == 0 ? 2 : 1;
  g_state.compiled = 0;
  g_state.refused = 0;
  std::fill(std::begin(g_state.left), std::end(g_state.left), 0);
  std::fill(std::begin(g_state.waysOut), std::end(g_state.waysOut), 0);
  std::fill(std::begin(g_state.loopEntries), std::end(g_state.loopEntries), 0);
  g_state.namedLoopEntries.clear();
  waysOutCounted = g_state.log != 0 && g_state.running.enabled;
  const char* calls = std::getenv("VORN_COMPILE_CALLS");
  g_state.calls = calls == nullptr || std::strcmp(calls, "0") != 0;
  g_state.interpretCallStub = g_state.running.enabled && g_state.calls ? codegen::makeInterpretCallStub() : nullptr;
  // The class library's code compiled when the program was built, and the running suite's
  // compiled when it was installed (their calls are compiled calls).
  if (g_state.interpretCallStub != nullptr) {
    std::string problem;
    if (placeLibraryCode(runtimeAddresses(), g_state.interpretCallStub, &problem)) {
      if (g_state.log) {
        std::fprintf(stderr, "vorn: compile: %u methods of the class library run from stored code\n",
                     libraryCodeMethods());
      }
    } else if (g_state.log) {
      std::fprintf(stderr, "vorn: compile: the class library's stored code is not used: %s\n", problem.c_str());
    }
  }
  size_t storedBytes = 0;
  if (g_state.interpretCallStub != nullptr && suiteCompiledCode(&storedBytes) != nullptr) {
    std::string problem;
    if (placeStoredCode(runtimeAddresses(), g_state.interpretCallStub, &problem)) {
      if (g_state.log) std::fprintf(stderr, "vorn: compile: %u methods of the suite run from stored code\n", storedCodeMethods());
    } else if (g_state.log) {
      std::fprintf(stderr, "vorn: compile: the suite's stored code is not used: %s\n", problem.c_str());
    }
  }
}

void stopCompiledCode() {
  if (g_state.log && g_state.running.enabled) {
    std::fprintf(stderr,
                 "vorn: compile: at stop: %u methods of the class library placed from stored code, %u compiled "
                 "while running, %u methods of the suite placed from stored code\n",
                 libraryCodePlaced(), g_state.compiled, storedCodePlaced());
  }
  if (waysOutCounted) {
    std::fprintf(stderr,
                 "vorn: compile: totals: %u methods compiled, %u refused; instructions left to the interpreter:%s\n",
                 g_state.compiled, g_state.refused, opcodeCounts(g_state.left).c_str());
    std::fprintf(stderr, "vorn: compile: totals: ways out of compiled code to the interpreter:%s\n",
                 opcodeCounts(g_state.waysOut).c_str());
    std::fprintf(stderr,
                 "vorn: compile: totals: calls run on the interpreter: %llu of methods without compiled code, "
                 "%llu of methods whose code is not worth entering\n",
                 static_cast<unsigned long long>(g_state.loopEntries[0]),
                 static_cast<unsigned long long>(g_state.loopEntries[1]));
  }
  waysOutCounted = false;
  for (RecentRecord& r : g_state.recent) r = RecentRecord{};
  g_state.records.clear();
  g_state.compiled = 0;
  g_state.interpretCallStub = nullptr;
  releaseStoredCode();
  codegen::releaseCodeMemory();
}

uint32_t compiledMethodCount() { return g_state.compiled; }

}  // namespace vorn::engine
