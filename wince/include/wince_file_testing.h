// Test hooks of the stand-in's file family: volume sizes, and inserting and removing storage
// cards. Only tests (and a user's tooling) use this header; the system itself never does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace wince {

// From now on GetDiskFreeSpaceExW reports these figures for every volume (free bytes available to
// the caller and total free bytes are both `freeBytes`), until cleared.
void setDiskSpaceForTesting(uint64_t freeBytes, uint64_t totalBytes);
void clearDiskSpaceForTesting();

// Inserts a storage card whose folder is "\<name>": the folder kept from the card's last removal
// comes back (else an empty one is made, or an existing plain folder of that name becomes the
// card), is marked as a card, and every window registered for SHCNE_DRIVEADD receives
// WM_FILECHANGEINFO with the path "\<name>". FALSE (nothing sent) when the name is not a single
// valid name or a card of that name is already inserted.
BOOL insertStorageCard(std::u16string_view name);
// Removes the card "\<name>": its folder is put aside and every window registered for
// SHCNE_DRIVEREMOVED receives WM_FILECHANGEINFO with the path "\<name>". FALSE (nothing sent) when
// no such card is inserted.
BOOL removeStorageCard(std::u16string_view name);

// The host path of a device path (for tests that look at the host's files); empty when the path
// is not a valid device path. The entry need not exist.
std::string hostPathForTesting(LPCWSTR devicePath);

}  // namespace wince
