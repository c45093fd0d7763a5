// The PIM port: the one connection to the contact, calendar and task store, the native list
// objects (one per open Java list) with the tables of what each list supports, and the way items
// are found, enumerated, committed and removed. The natives of pim_natives.cpp call it; the item
// conversions live in jpl_pim_contact.cpp and jpl_pim_calendar.cpp.
//
// Every operation runs on the VM thread and completes at once: 0 or a result, or kPimFailed.
#pragma once

#include <pimstore.h>
#include <windows.h>

#include <cstdint>

#include "pim/pim_objects.h"

inline constexpr int32_t kPimFailed = -128;

// JSR-75 list types.
inline constexpr int32_t kContactList = 1;
inline constexpr int32_t kEventList = 2;
inline constexpr int32_t kToDoList = 3;

class PimList;

// The record through which the port hands text back: the list opened last, the data (malloc; who
// turns the record into a Java array frees it) and its length in bytes.
struct PimResultRecord {
  PimList* list;
  uint8_t* data;
  int32_t length;
};
PimResultRecord& jpl_pim_result();

// What a list type is: its name, store folder, item type and tables.
struct PimListKind {
  int32_t type;
  const char* name;
  int folder;
  int itemType;
  const IID* iid;  // the interface of its items
  const int32_t* fields;
  int32_t fieldCount;
};
const PimListKind* jpl_pim_kind(int32_t type);

// The native list object of an open Java list. It lives in low memory (the Java list keeps its
// address) from jpl_pim_openList to jpl_pim_closeList and keeps no store objects between calls.
class PimList {
 public:
  explicit PimList(const PimListKind& kind) : kind_(kind) {}
  virtual ~PimList() = default;
  PimList(const PimList&) = delete;
  PimList& operator=(const PimList&) = delete;

  const PimListKind& kind() const { return kind_; }
  const char* name() const { return kind_.name; }

  // The item's fields into a new or stored store item: 0 with the result record filled (the
  // revision and the UID), or kPimFailed.
  virtual int32_t commitItem(vorn::pim::PimItemObject* item) = 0;
  virtual int32_t maxValues(int32_t field) const;
  // New Java int[]s of the tables (the allocator's OutOfMemoryError leaves through them).
  vorn::ArrayObject* getSupportedFields() const;
  virtual vorn::ArrayObject* getSupportedRepeatRuleFields(int32_t frequency) const;
  virtual vorn::ArrayObject* getSupportedAttributes(int32_t field) const;
  virtual vorn::ArrayObject* getSupportedArrayElements(int32_t field) const;
  // Deletes the stored item the UID names when it is one of this list's items: 0 or kPimFailed.
  int32_t removeItem(const vorn::StringObject* uid);
  // The item blob of the item after `oid` (the first for 0), or kPimFailed when none follows.
  int32_t nextItem(CEOID oid, vorn::ArrayObject** blob);

  // Whether this list holds a use of the store connection (see pim_natives.cpp).
  bool holdsStoreUse = false;

 protected:
  // The item's text as an item blob (the item reference stays the caller's).
  virtual vorn::ArrayObject* itemText(IDispatch* item) = 0;
  // The item of this list after `oid` in the store's order; S_OK with null when none follows.
  HRESULT itemAfter(CEOID oid, IDispatch** item) const;
  // A new item (null UID) or the stored item the UID names, as this list's interface `iid`; the
  // stored item must belong to this list's folder. Failure or none: a failed HRESULT.
  HRESULT getOrCreateItem(const vorn::StringObject* uid, REFIID iid, void** item) const;

 private:
  const PimListKind& kind_;
};

// ---- Port operations ----
int32_t jpl_pim_open();
int32_t jpl_pim_close();
// The application object while the connection is open (null while closed).
IPOutlookApp2* jpl_pim_app();
// The list-name blob of a type (kPimFailed for another type): *blob a new byte[].
int32_t jpl_pim_listNames(int32_t type, vorn::ArrayObject** blob);
// A new list object of the type in the result record (its data the name's bytes).
int32_t jpl_pim_openList(int32_t type, const vorn::StringObject* name);
int32_t jpl_pim_closeList(PimList* list);
// Every list object still open (lists a VM run left open), for the end of a run.
int32_t jpl_pim_openListCount();
void jpl_pim_closeAllLists();

// ---- Shared routines of the item conversions ----
// The store identifier a UID names: its characters as a hexadecimal number (leading white space
// and a sign skipped, an optional "0x", up to the first non-digit); 0 when there is no digit or
// the number does not fit 32 bits, which names no item.
CEOID jpl_pim_parseOid(const vorn::StringObject* uid);
CEOID jpl_pim_parseOidChars(const char16_t* chars, int32_t count);
// Fills the result record: the two revision words, the identifier in lower-case hexadecimal and a
// zero byte. kPimFailed when memory runs out.
int32_t jpl_pim_formatOid(CEOID oid, int32_t high, int32_t low);
// A new Java int[] of the table (null for a null table).
vorn::ArrayObject* jpl_pim_makeIntArray(const int32_t* table, int32_t n);
// A BSTR copy of a Java String (null for null or when memory runs out).
BSTR jpl_pim_bstrOf(const vorn::StringObject* text);
// The store date as the text YYYYMMDDTHHMMSS, or null for the empty date and dates out of range.
BSTR jpl_pim_dateText(DATE date);

// The item conversions of the three lists (jpl_pim_contact.cpp, jpl_pim_calendar.cpp).
PimList* jpl_pim_newContactList();
PimList* jpl_pim_newEventList();
PimList* jpl_pim_newToDoList();
