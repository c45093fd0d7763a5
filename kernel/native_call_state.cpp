#include "kernel/native_call_state.h"

NativeCallWord* Vorn_nativeCallStateAdr = nullptr;
NativeCallWord* Vorn_nativeCallStateLimit = nullptr;
NativeCallWord* Vorn_nativeCallStateBase = nullptr;
NativeCallWord* Vorn_nativeFrameRecord = nullptr;

namespace {

NativeContext* g_currentContext = nullptr;
NativeContext* g_liveContexts = nullptr;

void loadGlobals(const NativeContext* context) {
  Vorn_nativeCallStateBase = context->base;
  Vorn_nativeCallStateLimit = context->limit;
  Vorn_nativeCallStateAdr = context->savedTop;
  Vorn_nativeFrameRecord = context->savedFrameRecord;
}

void clearGlobals() {
  Vorn_nativeCallStateBase = nullptr;
  Vorn_nativeCallStateLimit = nullptr;
  Vorn_nativeCallStateAdr = nullptr;
  Vorn_nativeFrameRecord = nullptr;
}

}  // namespace

void Vorn_contextInitRegion(NativeContext* context, void* region, uint32_t sizeBytes, void* byteArray) {
  // The base frame record and at least one entry must fit.
  VORN_ASSERT((reinterpret_cast<uintptr_t>(region) & (sizeof(NativeCallWord) - 1)) == 0);
  VORN_ASSERT(sizeBytes >= (kNativeFrameRecordWords + 3) * sizeof(NativeCallWord));
  context->base = static_cast<NativeCallWord*>(region);
  context->limit = context->base + sizeBytes / sizeof(NativeCallWord);
  context->savedTop = context->base + 1;
  context->savedFrameRecord = context->base + 1;
  context->byteArray = byteArray;
  context->nextLive = g_liveContexts;
  g_liveContexts = context;
}

void Vorn_contextRelease(NativeContext* context) {
  for (NativeContext** link = &g_liveContexts; *link != nullptr; link = &(*link)->nextLive) {
    if (*link == context) {
      *link = context->nextLive;
      break;
    }
  }
  context->nextLive = nullptr;
  if (g_currentContext == context) {
    g_currentContext = nullptr;
    clearGlobals();
  }
}

NativeContext* Vorn_currentContext() {
  if (g_currentContext != nullptr) Vorn_contextSave(g_currentContext);
  return g_currentContext;
}

void Vorn_contextSave(NativeContext* context) {
  context->savedTop = Vorn_nativeCallStateAdr;
  context->savedFrameRecord = Vorn_nativeFrameRecord;
}

void Vorn_contextRestore(NativeContext* context) { loadGlobals(context); }

void Vorn_contextSwitch(NativeContext* context) {
  if (g_currentContext != nullptr) Vorn_contextSave(g_currentContext);
  g_currentContext = context;
  if (context != nullptr) {
    loadGlobals(context);
  } else {
    clearGlobals();
  }
}

int32_t Vorn_contextPopFrame(NativeContext* context) {
  NativeCallWord* record = context->savedFrameRecord;
  if (record == context->base || record == context->base + 1) return 0;
  NativeCallWord* link = record - kEntryLinkWords;
  context->savedTop = link;
  context->savedFrameRecord = reinterpret_cast<NativeCallWord*>(*link);
  loadGlobals(context);
  return 1;
}

NativeContext* Vorn_liveContexts() { return g_liveContexts; }

void VornRT_saveJavaContext(const NativeFrameRegisters& registers) {
  NativeCallWord* record = Vorn_nativeFrameRecord;
  if (record == nullptr) return;
  for (uint32_t i = 0; i < kNativeFrameRecordWords; ++i) record[i] = registers.words[i];
  Vorn_nativeCallStateAdr = record + kNativeFrameRecordWords;
}

void VornRT_enterJava() {
  // The link and the frame record that Java fills when it calls the next native must fit.
  VORN_ASSERT(Vorn_nativeCallStateAdr + kEntryLinkWords + kNativeFrameRecordWords <
              Vorn_nativeCallStateLimit);
  Vorn_nativeCallStateAdr[0] = reinterpret_cast<NativeCallWord>(Vorn_nativeFrameRecord);
  Vorn_nativeCallStateAdr[1] = 0;
  Vorn_nativeFrameRecord = Vorn_nativeCallStateAdr + kEntryLinkWords;
  Vorn_nativeCallStateAdr = Vorn_nativeFrameRecord;
}

void VornRT_leaveJava() {
  NativeCallWord* link = Vorn_nativeFrameRecord - kEntryLinkWords;
  Vorn_nativeCallStateAdr = link;
  Vorn_nativeFrameRecord = reinterpret_cast<NativeCallWord*>(*link);
}
