// The PIM natives of com.vorn.pim: the store connection by use count, list opens one opener at a
// time through the list gates, the supported-field tables, enumeration, commit, removal and the
// category methods (the store has none).
//
// Gates: one waiter registry per list type. An entry stands for (name, mode) from the first
// opener's go-ahead until the list whose handle it records (the one opened last under it) closes;
// while it stands, other Java threads opening the same list in that mode wait, and the thread that
// made it may open further lists under it.
#include "pim/pim_natives.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/native_wait.h"
#include "pim/jpl_pim.h"
#include "port/vorn_file_space.h"
#include "wince_device.h"

using vorn::ArrayObject;
using vorn::ObjectHeader;
using vorn::StringObject;
using vorn::pim::PimItemObject;
using vorn::pim::PimListObject;

namespace {

constexpr int32_t kOpenerTableStep = 16;
constexpr int32_t kPendingClose = -129;

// com/vorn/pim/PIMImpl: whether it holds a use of the store connection.
struct PimImplObject {
  ObjectHeader header;
  int32_t holdsStoreUse;  // 0x0c
};

struct NativeState {
  int32_t useCount = 0;
  NativeWaitRecord** openers = nullptr;  // the pending-opener table (null = free slot)
  int32_t openerCapacity = 0;
  WaiterRegistry* gates[3] = {};
};

NativeState& state() {
  static NativeState* s = new NativeState();
  return *s;
}

[[noreturn]] void throwPimException() {
  vorn::VornKNI_ThrowNamed("javax/microedition/pim/PIMException");
  vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);  // not reached: the class is in the image
}

void freeOpenerTable() {
  NativeState& s = state();
  delete[] s.openers;
  s.openers = nullptr;
  s.openerCapacity = 0;
}

// One holder gives its use back; the last closes the connection.
int32_t lowerUse() {
  NativeState& s = state();
  if (s.useCount <= 0) return 0;
  if (--s.useCount > 0) return 0;
  freeOpenerTable();
  return jpl_pim_close();
}

// One more holder, opening the connection for the first: whether the caller now holds a use.
bool raiseUse() {
  NativeState& s = state();
  if (s.useCount > 0) {
    ++s.useCount;
    return true;
  }
  if (jpl_pim_open() != 0) return false;
  s.useCount = 1;
  return true;
}

int32_t addPendingOpener(NativeWaitRecord* record) {
  NativeState& s = state();
  for (int32_t i = 0; i < s.openerCapacity; ++i) {
    if (s.openers[i] == record) return 0;
  }
  for (int32_t i = 0; i < s.openerCapacity; ++i) {
    if (s.openers[i] == nullptr) {
      s.openers[i] = record;
      return 0;
    }
  }
  const int32_t capacity = s.openerCapacity + kOpenerTableStep;
  auto* larger = new (std::nothrow) NativeWaitRecord*[static_cast<size_t>(capacity)]();
  if (larger == nullptr) return kPimFailed;
  for (int32_t i = 0; i < s.openerCapacity; ++i) larger[i] = s.openers[i];
  larger[s.openerCapacity] = record;
  delete[] s.openers;
  s.openers = larger;
  s.openerCapacity = capacity;
  return 0;
}

void clearPendingOpener(NativeWaitRecord* record) {
  NativeState& s = state();
  for (int32_t i = 0; i < s.openerCapacity; ++i) {
    if (s.openers[i] == record) s.openers[i] = nullptr;
  }
}

WaiterRegistry* listGate(int32_t type) {
  if (type < kContactList || type > kToDoList) return nullptr;
  WaiterRegistry*& gate = state().gates[type - 1];
  if (gate == nullptr) gate = Vorn_newWaiterRegistry();
  return gate;
}

// The gate's name of a list: the mode, whether a name was given, and the name's characters. The
// mode is part of the name so that the result of one mode's entry is never set through another's.
std::u16string gateName(const PimListObject* list) {
  std::u16string name;
  name += static_cast<char16_t>(u'0' + (list->mode & 0xf));
  const StringObject* given = list->name;
  if (given == nullptr) {
    name += u'-';
  } else {
    name += u'=';
    if (given->count > 0) name.append(given->chars(), static_cast<size_t>(given->count));
  }
  return name;
}

// The key of a list's gate entries: its mode.
int32_t gateKey(const PimListObject* list) { return list->mode; }

PimList* listOf(const PimListObject* list) {
  if (list == nullptr || list->handle == 0) return nullptr;
  return vorn::pointerFromWord<PimList>(list->handle);
}

// A String of the result record's data (UTF-8, `length` bytes from `offset`); the data is freed.
StringObject* takeResultString(int32_t offset) {
  PimResultRecord& r = jpl_pim_result();
  uint8_t* data = r.data;
  const int32_t length = r.length;
  r.data = nullptr;
  r.length = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> owned(data, std::free);
  if (data == nullptr || length < offset) throwPimException();
  return vorn::VornKNI_NewStringUtf8Len(data + offset, length - offset);
}

// The close shared by close() and the finalizer; `record` is the wait record the close runs on.
int32_t closeList(PimListObject* self, NativeWaitRecord* record) {
  if (self->open == 0) return 0;
  Vorn_removeWaiter(listGate(self->type), static_cast<int32_t>(self->handle), gateKey(self));
  PimList* list = listOf(self);
  int32_t result = 0;
  bool heldUse = false;
  if (record != nullptr && record->state != kWaitRunning && record->state != kWaitIdle) {
    result = *static_cast<int32_t*>(Vorn_waitScratch(record));
    if (result == kPendingClose) return result;
  } else if (list != nullptr) {
    heldUse = list->holdsStoreUse;
    jpl_pim_closeList(list);
  }
  self->open = 0;
  self->handle = 0;
  return heldUse ? lowerUse() : 0;
}

int32_t finalizeDone(NativeTimer* timer, int32_t) {
  Vorn_removeTimer(timer);
  vorn::lowDelete(timer);
  lowerUse();
  return 0;  // already off the list
}

}  // namespace

int32_t jpl_pim_useCount() { return state().useCount; }

int32_t jpl_pim_pendingOpenerCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < state().openerCapacity; ++i) n += state().openers[i] != nullptr ? 1 : 0;
  return n;
}

void jpl_pim_cleanupAfterRun() {
  NativeState& s = state();
  for (WaiterRegistry*& gate : s.gates) {
    Vorn_deleteWaiterRegistry(gate);
    gate = nullptr;
  }
  freeOpenerTable();
  jpl_pim_closeAllLists();
  s.useCount = 0;
  jpl_pim_close();
}

extern "C" {

int32_t pim_init(ObjectHeader* self) {
  auto* pim = reinterpret_cast<PimImplObject*>(self);
  if (pim->holdsStoreUse != 0) return 0;
  if (!raiseUse()) return kPimFailed;
  pim->holdsStoreUse = 1;
  return 0;
}

void pim_release(ObjectHeader* self) {
  auto* pim = reinterpret_cast<PimImplObject*>(self);
  if (pim->holdsStoreUse == 0) return;
  pim->holdsStoreUse = 0;
  lowerUse();
}

ArrayObject* pim_listPIMLists(ObjectHeader*, int32_t type) {
  ArrayObject* blob = nullptr;
  if (jpl_pim_listNames(type, &blob) != 0) throwPimException();
  return blob;
}

StringObject* pim_openPIMList(ObjectHeader* receiver) {
  auto* self = reinterpret_cast<PimListObject*>(receiver);
  const int32_t type = self->type;
  WaiterRegistry* gate = listGate(type);
  if (gate == nullptr) throwPimException();
  const std::u16string name = gateName(self);
  const auto nameLength = static_cast<int32_t>(name.size());
  NativeWaitRecord* record = Vorn_currentWaitRecord();
  const int32_t r = Vorn_addWaiter(gate, name.data(), nameLength, gateKey(self));
  if (r == 0) {
    // Another thread holds an open list of this type, name and mode: wait until it is closed.
    if (addPendingOpener(record) != 0) throwPimException();
    Vorn_requestWait(record, 0);
    return nullptr;
  }
  if (r != 1) throwPimException();
  clearPendingOpener(record);
  if (jpl_pim_openList(type, self->name) != 0) {
    Vorn_removeWaiter(gate, 0, gateKey(self));
    throwPimException();
  }
  PimList* list = jpl_pim_result().list;
  self->handle = vorn::wordFromPointer(list);
  self->open = 1;
  Vorn_setWaiterResult(gate, name.data(), nameLength, static_cast<int32_t>(self->handle));
  // The list holds a use of the connection only when it got one.
  list->holdsStoreUse = raiseUse();
  return takeResultString(0);
}

ArrayObject* pim_getSupportedFields(ObjectHeader* self) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(self));
  return list != nullptr ? list->getSupportedFields() : nullptr;
}

int32_t pim_maxValues(ObjectHeader* self, int32_t field) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(self));
  return list != nullptr ? list->maxValues(field) : 0;
}

ArrayObject* pim_getSupportedAttributes(ObjectHeader* self, int32_t field) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(self));
  return list != nullptr ? list->getSupportedAttributes(field) : nullptr;
}

ArrayObject* pim_getSupportedArrayElements(ObjectHeader* self, int32_t field) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(self));
  return list != nullptr ? list->getSupportedArrayElements(field) : nullptr;
}

ArrayObject* pim_getSupportedRepeatRuleFields(ObjectHeader* self, int32_t frequency) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(self));
  return list != nullptr ? list->getSupportedRepeatRuleFields(frequency) : nullptr;
}

int32_t pim_close(ObjectHeader* self) { return closeList(reinterpret_cast<PimListObject*>(self), nullptr); }

void pim_finalize(ObjectHeader* receiver) {
  auto* self = reinterpret_cast<PimListObject*>(receiver);
  if (self->open == 0) return;
  // The close runs as a fresh call on a record of its own, whatever the state of the wait record
  // of the thread that runs finalizers; a close the port left pending finishes in the timer.
  auto* timer = vorn::lowNew<NativeTimer>();
  if (timer == nullptr) {
    closeList(self, nullptr);
    self->open = 0;
    return;
  }
  NativeWaitRecord* record = Vorn_addTimer(timer, finalizeDone, 0);
  const int32_t result = closeList(self, record);
  self->open = 0;
  if (result != kPendingClose) {
    Vorn_removeTimer(timer);
    vorn::lowDelete(timer);
  }
}

ArrayObject* pim_nextItem(ObjectHeader*, ObjectHeader* previous, ObjectHeader* listObject) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(listObject));
  if (list == nullptr) return nullptr;
  CEOID oid = 0;
  if (previous != nullptr) {
    // A previous item without an identifier, or with one that names nothing, ends the
    // enumeration (it must not start it over).
    oid = jpl_pim_parseOid(reinterpret_cast<PimItemObject*>(previous)->uid);
    if (oid == 0) return nullptr;
  }
  ArrayObject* blob = nullptr;
  return list->nextItem(oid, &blob) == 0 ? blob : nullptr;
}

StringObject* pim_commitItem(ObjectHeader* receiver) {
  auto* item = reinterpret_cast<PimItemObject*>(receiver);
  PimList* list = listOf(item->list);
  // The store is the device's, held in its memory: it grows no further than its capacity and the
  // memory's room allow (a commit past them is refused whole), and what it holds counts there.
  wince::pimSetStoreLimit(jpl_space_pimLimit());
  const bool committed = list != nullptr && list->commitItem(item) == 0;
  jpl_space_pimChanged();
  if (!committed) throwPimException();
  PimResultRecord& r = jpl_pim_result();
  if (r.data == nullptr || r.length < 9) throwPimException();
  std::memcpy(&item->revision, r.data, 8);
  // The UID text and its zero byte follow the revision.
  r.length -= 1;
  return takeResultString(8);
}

static int32_t removeItem(ObjectHeader* listObject, ObjectHeader* itemObject) {
  PimList* list = listOf(reinterpret_cast<PimListObject*>(listObject));
  const StringObject* uid = itemObject != nullptr ? static_cast<const StringObject*>(reinterpret_cast<PimItemObject*>(itemObject)->uid) : nullptr;
  const bool removed = list != nullptr && list->removeItem(uid) == 0;
  jpl_space_pimChanged();
  if (!removed) throwPimException();
  return 0;
}

int32_t pim_removeItem1(ObjectHeader* self, ObjectHeader* item) { return removeItem(self, item); }
int32_t pim_removeItem2(ObjectHeader* self, ObjectHeader* item) { return removeItem(self, item); }
int32_t pim_removeItem3(ObjectHeader* self, ObjectHeader* item) { return removeItem(self, item); }

// Categories: the store has none.
int32_t pim_unsupported1(ObjectHeader*, StringObject*) { throwPimException(); }
int32_t pim_unsupported2(ObjectHeader*, StringObject*, int32_t) { throwPimException(); }
int32_t pim_unsupported3(ObjectHeader*, StringObject*, StringObject*) { throwPimException(); }
int32_t pim_returnZero1(ObjectHeader*) { return 0; }
int32_t pim_returnZero2(ObjectHeader*) { return 0; }
ArrayObject* pim_emptyBytes1(ObjectHeader*) { return vorn::VornKNI_NewByteArray(0); }
ArrayObject* pim_emptyBytes2(ObjectHeader*) { return vorn::VornKNI_NewByteArray(0); }

}  // extern "C"
