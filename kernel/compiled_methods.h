// The engine's compiled code (compiler/codegen.h): which methods have it, when they get it, and
// whether the engine uses it at all.
//
// The class library's methods (compiled when the program was built) and the running suite's
// (compiled when it was installed) run their stored code from their first call
// (kernel/stored_code.h). Any other method is compiled once the engine's instruction loop has run
// kCompileAfter of its instructions (at once when the threshold is 0), so code that runs once at
// start, such as most static initialisers, stays on the loop. Compiled code is on by default; with it switched off (by
// VORN_COMPILE=0 in the environment, or by the program's -interpret option or VORN_INTERPRET=1,
// which win over everything) the loop runs everything itself, as the oracle that compiled code is
// tested against.
// VORN_COMPILE_CALLS=0 leaves every call and return of compiled code to the loop (compiled code
// then runs one frame at a time).
#pragma once

#include <cstdint>

#include "compiler/codegen.h"
#include "kernel/image_code.h"

namespace vorn::engine {

inline constexpr uint32_t kCompileAfter = 64;

struct CompilePolicy {
  bool enabled = true;
  uint32_t threshold = kCompileAfter;
};

// The policy of the next engine start: from the environment (compiled code is on unless
// VORN_COMPILE=0 or VORN_INTERPRET=1 switches it off; VORN_COMPILE_AFTER=<n> sets the threshold)
// and the program's -interpret option, unless a test set one.
CompilePolicy compilePolicy();
// Tests: the policy of the next engine start (VORN_INTERPRET still switches compiled code off);
// clearCompilePolicyOverride goes back to the environment's.
void setCompilePolicy(const CompilePolicy& policy);
void clearCompilePolicyOverride();

// The running engine's policy (fixed at its start).
bool compiledCodeEnabled();
// Whether compiled code makes calls and returns itself (VORN_COMPILE_CALLS).
bool compiledCallsEnabled();

// The record of method (made on first use).
codegen::MethodRecord* compiledRecordOf(const MethodCode* method);
// Counts one instruction the loop ran for the method, and compiles it when it has run enough.
void countInterpreted(codegen::MethodRecord* record, const MethodCode* method);

// The engine's call of a native from compiled code (codegen::RuntimeAddresses::callNative).
uint32_t* callNativeFromCompiledCode(const MethodCode* callee, uint32_t* args, uint32_t* sp, uint32_t* fp,
                                     const uint32_t* next);
// The intrinsics (natives that stand for a Java call), and the engine's side of their calls from
// compiled code (codegen::RuntimeAddresses::isIntrinsic, callIntrinsic).
bool isIntrinsic(const MethodCode* native);
codegen::IntrinsicCall callIntrinsicFromCompiledCode(const MethodCode* native, uint32_t* args, uint32_t* sp,
                                                     uint32_t* fp, const uint32_t* next);
// The engine's side of the initialisation of a class from compiled code
// (codegen::RuntimeAddresses::callInitialiser).
codegen::IntrinsicCall callInitialiserFromCompiledCode(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp);
// Where compiled code calls a bytecode method (codegen::RuntimeAddresses::callEntryOf); null
// while compiled code makes no calls.
const void* const* compiledCallEntryOf(const MethodCode* callee);
// The engine's run of an instruction that may allocate, throw or switch threads, for compiled
// code (codegen::RuntimeAddresses::runInstruction).
uint32_t* runInstructionFromCompiledCode(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp);

// The engine's words and routines that compiled code names; with calls, those of the calls and
// returns compiled code makes itself.
codegen::RuntimeAddresses engineRuntime(bool calls);

// Engine start and stop: the policy is read; every record and all compiled code go.
void startCompiledCode();
void stopCompiledCode();

// With VORN_COMPILE_LOG: counts a way out of compiled code to the loop at the instruction at pc,
// which the loop then runs (waysOutCounted says whether to call it). The counts by instruction
// are printed when the engine stops.
extern bool waysOutCounted;
void countWayOut(const uint32_t* pc);

// With VORN_COMPILE_LOG: counts a call of method that the loop runs from its first instruction
// (it has no compiled code, or code not worth entering), naming the method the first time.
void countLoopEntry(const MethodCode* method, const codegen::MethodRecord* record);

// Figures for tests: methods compiled since the engine started.
uint32_t compiledMethodCount();

}  // namespace vorn::engine
