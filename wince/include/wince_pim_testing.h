// Test hooks of the stand-in's contact, calendar and task store. Only tests use this header; the
// system never does.
#pragma once

#include <pimstore.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wince {

// Store calls that a test can make fail.
enum class PimFailure { kLogon, kSave, kOpenProperty };

// The `skip`-th next call of that kind (0: the next one) fails once with E_FAIL.
void pimFailCall(PimFailure call, int skip = 0);

// Forgets the store held in memory, every injected failure and its limit, as a new process would:
// the next Logon reads "pim.vol" of the device root again. Objects made before stay valid but see
// an empty store until then.
void pimStoreReset();

// Live application objects, items, collections, folders, patterns and streams of the store.
long pimLiveObjectCount();
// Logged-on application objects.
int pimLogonCount();

// The file the store is kept in, as a host path.
std::string pimStoreFile();

// The items of a folder (9 calendar, 10 contacts, 13 tasks) in collection order.
std::vector<CEOID> pimFolderItems(int folder);
// A stored item's property by its name in the store's tables ("FirstName", "Start", "Complete",
// "RecurrenceType", ...); strings as they are, numbers and dates as "%.17g". Empty for no item.
std::u16string pimProperty(CEOID oid, const char* name);
// The picture bytes of a stored contact.
std::vector<uint8_t> pimPicture(CEOID oid);

// Parses a store file's content into a store of its own (the loader's path with every check): true
// when the whole text is a well-formed store. Nothing of the process's store changes.
bool pimParseStore(const std::string& content);

}  // namespace wince
