// The PIM port: the store connection, the list objects and their tables, and finding items.
#include "pim/jpl_pim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_text.h"
#include "pim/jpl_pim_text.h"

using vorn::ArrayObject;
using vorn::StringObject;

namespace {

// ---- Tables ----

constexpr int32_t kContactFields[] = {100, 106, 105, 103, 109, 115, 116, 101, 108, 118, 117, 110};
// These tables are the field lists that getSupportedFields hands to Java, in this order.
constexpr int32_t kEventFields[] = {107, 108, 103, 104, 101, 106, 102, 100};
constexpr int32_t kToDoFields[] = {107, 108, 101, 104, 100, 103, 105, 102};
// The counts must stay equal to the literal counts 12, 8 and 8 written into kKinds.
static_assert(std::size(kContactFields) == 12 && std::size(kEventFields) == 8 && std::size(kToDoFields) == 8);

// List objects keep a reference to their entry (kind_), so the entries must live in static storage
// as here.
constexpr PimListKind kKinds[] = {
    {kContactList, "Contacts", olFolderContacts, olContactItem, &IID_IContact, kContactFields, 12},
    {kEventList, "Events", olFolderCalendar, olAppointmentItem, &IID_IAppointment, kEventFields, 8},
    {kToDoList, "Tasks", olFolderTasks, olTaskItem, &IID_ITask, kToDoFields, 8},
};

// ---- State (VM thread only) ----

struct PortState {
  IPOutlookApp2* app = nullptr;
  bool comInitialised = false;  // the connection's CoInitializeEx succeeded and awaits its CoUninitialize
  PimResultRecord result{};
  std::vector<PimList*> lists;  // every open list object
};

PortState& port() {
  // Created on first use and never deleted, so no destructor runs at exit.
  static PortState* s = new PortState();
  return *s;
}

template <class T>
void release(T*& object) {
  // Nulling the pointer makes a second release of the same variable do nothing.
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Replaces the result record's data (what nobody took is freed).
void setResult(PimList* list, uint8_t* data, int32_t length) {
  PimResultRecord& r = port().result;
  // The old buffer is freed unless the same buffer is being stored again.
  if (r.data != nullptr && r.data != data) std::free(r.data);
  r.list = list;
  r.data = data;
  r.length = length;
}

// *value is written only when the result is true.
bool isHexDigit(char16_t c, uint32_t* value) {
  if (c >= u'0' && c <= u'9') {
    *value = c - u'0';
  } else if (c >= u'a' && c <= u'f') {
    *value = c - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    *value = c - u'A' + 10;
  } else {
    return false;
  }
  return true;
}

}  // namespace

PimResultRecord& jpl_pim_result() { return port().result; }

const PimListKind* jpl_pim_kind(int32_t type) {
  for (const PimListKind& k : kKinds) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

// ---- The list object ----

int32_t PimList::maxValues(int32_t) const { return 1; }

// A new Java int[] holding a copy of the kind's field table.
ArrayObject* PimList::getSupportedFields() const { return jpl_pim_makeIntArray(kind_.fields, kind_.fieldCount); }

ArrayObject* PimList::getSupportedRepeatRuleFields(int32_t) const { return vorn::VornKNI_NewIntArray(0); }

ArrayObject* PimList::getSupportedAttributes(int32_t) const { return vorn::VornKNI_NewIntArray(0); }

ArrayObject* PimList::getSupportedArrayElements(int32_t) const { return vorn::VornKNI_NewIntArray(0); }

// The default folder and its items are fetched again on every call and released before returning,
// so no store object outlives the call. Any item passed in is released first.
HRESULT PimList::itemAfter(CEOID oid, IDispatch** item) const {
  release(*item);
  IPOutlookApp2* app = jpl_pim_app();
  if (app == nullptr) return E_FAIL;
  IFolder* folder = nullptr;
  IPOutlookItemCollection* items = nullptr;
  if (FAILED(app->GetDefaultFolder(kind_.folder, &folder)) || folder == nullptr) {
    release(folder);
    return E_FAIL;
  }
  HRESULT hr = folder->get_Items(&items);
  release(folder);
  if (FAILED(hr) || items == nullptr) {
    release(items);
    return E_FAIL;
  }
  int count = 0;
  hr = items->get_Count(&count);
  // An empty folder is a failure, not S_OK with a null item.
  if (FAILED(hr) || count < 1) {
    release(items);
    return E_FAIL;
  }
  if (oid == 0) {
    // The collection is one-based, so Item(1) is the first item.
    hr = items->Item(1, item);
  } else {
    int index = -1;
    hr = PimStoreFindItemIndex(items, oid, &index);
    // The position after the item's (one-based: index + 2), when the item is not the last.
    const uint32_t position = static_cast<uint32_t>(index) + 1;
    // A lookup that fails or yields index -1 gives position 0 and is skipped. For count 5, index 3
    // gives position 4, and the call fetches Item(5). The last item, index 4, gives position 5,
    // which is not below 5, so the call returns the lookup's success with a null item.
    if (SUCCEEDED(hr) && position != 0 && position < static_cast<uint32_t>(count)) {
      hr = items->Item(static_cast<int>(position) + 1, item);
    }
  }
  release(items);
  return hr;
}

HRESULT PimList::getOrCreateItem(const StringObject* uid, REFIID iid, void** item) const {
  *item = nullptr;
  IPOutlookApp2* app = jpl_pim_app();
  if (app == nullptr) return E_FAIL;
  IDispatch* found = nullptr;
  HRESULT hr;
  if (uid == nullptr) {
    // A null UID makes a new item. A UID that parses to 0 is rejected as an invalid argument
    // without asking the store.
    hr = app->CreateItem(kind_.itemType, &found);
  } else {
    const CEOID oid = jpl_pim_parseOid(uid);
    hr = oid != 0 ? app->GetItemFromOid(static_cast<LONG>(oid), &found) : E_INVALIDARG;
  }
  if (FAILED(hr) || found == nullptr) {
    release(found);
    // A success that brings no object still counts as failure (E_FAIL).
    return FAILED(hr) ? hr : E_FAIL;
  }
  // An identifier of another list's item (an event's UID given to the contact list) names nothing
  // here: the item must have this list's interface.
  hr = found->QueryInterface(iid, item);
  release(found);
  return hr;
}

int32_t PimList::removeItem(const StringObject* uid) {
  // An empty UID is refused before parsing.
  if (uid == nullptr || uid->count < 1 || jpl_pim_app() == nullptr) return kPimFailed;
  IItem* item = nullptr;
  IUnknown* own = nullptr;
  // Asking for the list's own interface first makes an item of another list fail here; IItem is
  // then needed for Delete.
  if (FAILED(getOrCreateItem(uid, *kind_.iid, reinterpret_cast<void**>(&own))) || own == nullptr) return kPimFailed;
  const HRESULT hr = own->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
  release(own);
  if (FAILED(hr) || item == nullptr) return kPimFailed;
  const HRESULT deleted = item->Delete();
  release(item);
  return SUCCEEDED(deleted) ? 0 : kPimFailed;
}

int32_t PimList::nextItem(CEOID oid, ArrayObject** blob) {
  IDispatch* item = nullptr;
  const HRESULT hr = itemAfter(oid, &item);
  if (FAILED(hr) || item == nullptr) {
    release(item);
    return kPimFailed;
  }
  // The blob allocation may leave by OutOfMemoryError: the item goes back first either way.
  struct Releaser {
    IDispatch*& item;
    ~Releaser() { release(item); }
  } releaser{item};
  *blob = itemText(item);
  return 0;
}

// ---- Port operations ----

IPOutlookApp2* jpl_pim_app() { return port().app; }

int32_t jpl_pim_open() {
  PortState& s = port();
  // An open connection makes this call succeed without a second CoInitializeEx.
  if (s.app != nullptr) return 0;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kPimFailed;
  s.comInitialised = true;
  void* app = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2, &app)) ||
      app == nullptr) {
    // The connection is closed through the comInitialised flag, which pairs CoUninitialize with
    // the successful CoInitializeEx. With the app still null, no Logoff is tried.
    jpl_pim_close();
    return kPimFailed;
  }
  s.app = static_cast<IPOutlookApp2*>(app);
  if (FAILED(s.app->Logon(0))) {
    // Nothing of the half-made connection stays: the object goes, and COM is uninitialised.
    release(s.app);
    jpl_pim_close();
    return kPimFailed;
  }
  return 0;
}

int32_t jpl_pim_close() {
  PortState& s = port();
  if (s.app != nullptr) {
    // Logoff happens while the reference is still held, then the reference is released.
    s.app->Logoff();
    release(s.app);
  }
  if (s.comInitialised) {
    CoUninitialize();
    s.comInitialised = false;
  }
  return 0;
}

int32_t jpl_pim_listNames(int32_t type, ArrayObject** blob) {
  const PimListKind* kind = jpl_pim_kind(type);
  if (kind == nullptr) return kPimFailed;
  const auto length = static_cast<int32_t>(std::strlen(kind->name));
  // The blob is a big-endian name count (always 1), a big-endian name length, and the name bytes
  // without a terminator. "Events" gives 00 00 00 01, 00 00 00 06 and 6 bytes: 14 in all.
  ArrayObject* out = vorn::VornKNI_NewByteArray(8 + length);
  uint8_t* bytes = out->elements<uint8_t>();
  const int32_t words[2] = {1, length};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) bytes[w * 4 + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
  }
  std::memcpy(bytes + 8, kind->name, static_cast<size_t>(length));
  *blob = out;
  return 0;
}

int32_t jpl_pim_openList(int32_t type, const StringObject* name) {
  const PimListKind* kind = jpl_pim_kind(type);
  if (kind == nullptr) return kPimFailed;
  const auto length = static_cast<int32_t>(std::strlen(kind->name));
  if (name != nullptr) {
    // The name as UTF-8, compared byte for byte (case counts).
    char text[64];
    const int32_t n = Vorn_utf16ToUtf8(name->chars(), name->count, text, sizeof text);
    // The converted count must equal the name's length plus one, for example 9 for "Contacts", and
    // the bytes must match exactly.
    if (n != length + 1 || std::memcmp(text, kind->name, static_cast<size_t>(length)) != 0) return kPimFailed;
  }
  // The result data is a separate copy of the name, freed here when making the list fails.
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
  if (data == nullptr) return kPimFailed;
  std::memcpy(data, kind->name, static_cast<size_t>(length));
  PimList* list = nullptr;
  switch (type) {
    case kContactList:
      list = jpl_pim_newContactList();
      break;
    case kEventList:
      list = jpl_pim_newEventList();
      break;
    // Unknown types have already returned, so only kToDoList reaches this default branch.
    default:
      list = jpl_pim_newToDoList();
      break;
  }
  if (list == nullptr) {
    std::free(data);
    return kPimFailed;
  }
  port().lists.push_back(list);
  setResult(list, data, length);
  return 0;
}

int32_t jpl_pim_closeList(PimList* list) {
  if (list == nullptr) return kPimFailed;
  auto& lists = port().lists;
  // Erase-remove drops every copy of the pointer; a list missing from the vector is still deleted.
  lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
  // Clearing the pointer keeps the result record from naming a deleted list.
  if (port().result.list == list) port().result.list = nullptr;
  vorn::lowDelete(list);
  return 0;
}

int32_t jpl_pim_openListCount() { return static_cast<int32_t>(port().lists.size()); }

void jpl_pim_closeAllLists() {
  while (!port().lists.empty()) jpl_pim_closeList(port().lists.back());
}

// ---- Shared routines ----

CEOID jpl_pim_parseOidChars(const char16_t* chars, int32_t count) {
  int32_t i = 0;
  while (i < count && (chars[i] == u' ' || (chars[i] >= u'\t' && chars[i] <= u'\r'))) ++i;
  // The sign is skipped and ignored, so "-1A" gives 0x1A.
  if (i < count && (chars[i] == u'+' || chars[i] == u'-')) ++i;
  if (i + 1 < count && chars[i] == u'0' && (chars[i + 1] == u'x' || chars[i + 1] == u'X')) {
    uint32_t digit;
    // "0x" is skipped only when a hex digit follows. In "0xg" the 0 is read as a digit and parsing
    // stops at the x, giving 0.
    if (i + 2 < count && isHexDigit(chars[i + 2], &digit)) i += 2;
  }
  uint64_t value = 0;
  bool any = false;
  for (uint32_t digit; i < count && isHexDigit(chars[i], &digit); ++i) {
    value = value * 16 + digit;
    // Checking after each digit keeps the 64-bit value from overflowing: it is at most UINT32_MAX
    // * 16 + 15 before the test.
    if (value > UINT32_MAX) return 0;  // no identifier is that large
    any = true;
  }
  // No digits, or a value of 0 such as "0", both return 0, which names no item.
  return any ? static_cast<CEOID>(value) : 0;
}

CEOID jpl_pim_parseOid(const StringObject* uid) {
  if (uid == nullptr) return 0;
  return jpl_pim_parseOidChars(uid->chars(), uid->count);
}

int32_t jpl_pim_formatOid(CEOID oid, int32_t high, int32_t low) {
  char text[16];
  // Lower-case hexadecimal of a 32-bit value has at most 8 digits. The data is 8 revision bytes,
  // the digits and a zero byte: oid 0x1f2 gives "1f2", n 3, a length of 12.
  const int n = std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(oid));
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 9));
  if (data == nullptr) return kPimFailed;
  // The revision words are copied in host byte order.
  std::memcpy(data, &high, 4);
  std::memcpy(data + 4, &low, 4);
  std::memcpy(data + 8, text, static_cast<size_t>(n) + 1);
  // The record keeps the list it already names; only the data and length change.
  setResult(port().result.list, data, n + 9);
  return 0;
}

ArrayObject* jpl_pim_makeIntArray(const int32_t* table, int32_t n) {
  if (table == nullptr) return nullptr;
  ArrayObject* out = vorn::VornKNI_NewIntArray(n);
  // The table must have at least n entries.
  std::memcpy(out->elements<int32_t>(), table, static_cast<size_t>(n) * sizeof(int32_t));
  return out;
}

BSTR jpl_pim_bstrOf(const StringObject* text) {
  if (text == nullptr) return nullptr;
  // An empty or negative count gives an empty BSTR, not null.
  if (text->count <= 0) return SysAllocStringLen(u"", 0);
  return SysAllocStringLen(text->chars(), static_cast<UINT>(text->count));
}

BSTR jpl_pim_dateText(DATE date) {
  // The empty-date value and dates the conversion rejects both give null.
  if (date == kPimEmptyDate) return nullptr;
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(date, &time)) return nullptr;
  return jpl_pim_formatDateTime(&time);
}
