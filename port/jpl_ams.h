// The application manager's platform side: the launcher's soft-key menu layout (kept by the
// command manager), the browser's last download URL, and the scan of the storage cards and the
// Temp folder for suites to install.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kernel/object_model.h"

// ---- Launcher menu ----

// Where the launcher-menu natives pass their values on: the command manager's
// nativeForm_setLauncherMenuCounts and nativeForm_setLauncherMenuEntry. `label` is zero-terminated
// UTF-16 of at most 259 units, valid during the call; setEntry returns 1 when the entry was taken.
struct LauncherMenuSink {
  void (*setCounts)(int32_t total, int32_t first, int32_t second);
  int32_t (*setEntry)(int32_t index, const char16_t* label, int32_t priority, int32_t menu, int32_t separatorAfter);
};
// Installs the command manager's sink (null: none; counts are then dropped and entries refused).
void jpl_ams_setLauncherMenuSink(const LauncherMenuSink* sink);

// ---- Installables ----

// One entry of a folder or storage-card search.
struct AmsFindEntry {
  DWORD attributes = 0;
  std::u16string name;
};

// The searches the scan uses, in the shape of FindFirstFlashCard/FindNextFlashCard and
// FindFirstFileW/FindNextFileW/FindClose: a first call gives a search (null when nothing was found)
// and the first entry, a next call the following entry (false at the end), close ends the search.
struct AmsFindOps {
  void* (*firstCard)(AmsFindEntry* entry);
  bool (*nextCard)(void* search, AmsFindEntry* entry);
  void* (*firstFile)(const char16_t* pattern, AmsFindEntry* entry);
  bool (*nextFile)(void* search, AmsFindEntry* entry);
  void (*close)(void* search);
};
// The searches of the scan (null: the platform's FindFirstFlashCard, FindFirstFileW and theirs).
void jpl_ams_setFindOps(const AmsFindOps* ops);

inline constexpr size_t kAmsListUnits = 6400;    // the installable list with its terminator
inline constexpr size_t kAmsNameUnits = 65;      // .jad names and folder names are shorter
inline constexpr size_t kAmsMaxPathUnits = 260;  // folders are searched only below this length
inline constexpr int kAmsMaxCards = 10;

// A folder the scan descends into: attributes exactly FILE_ATTRIBUTE_DIRECTORY, a name shorter
// than 65 units, not "." or "..".
bool jpl_ams_isSubdirectory(const AmsFindEntry& entry);
// Adds to `list` every installable of the folder and, recursively, of its subfolders, each as
// its path (the folder, "\" when needed, the name) and ";": files whose name ends with ".jar", and
// files whose name ends with ".jad" when they are not hidden (attributes exactly
// FILE_ATTRIBUTE_HIDDEN) and their name is shorter than 65 units (the letters A-Z compared as
// lower case). Entries with the folder bit, and names holding ';' (the list's separator), are never
// listed; folders whose path reaches 260 units are not searched. An entry that would make the list
// reach 6,400 units is left out.
void jpl_ams_scanDirectory(const std::u16string& directory, std::u16string* list);
// The installable list: the storage cards (at most 10, the last found first), then the folder
// "Temp", every "\" turned into "/". Empty when no storage card is found.
std::u16string jpl_ams_findInstallables();

extern "C" {

// Passes the three counts of the launcher menu on to the command manager.
void Manager_setLauncherMenuCounts(vorn::ClassObject* cls, int32_t total, int32_t first, int32_t second);
// Passes one launcher-menu entry on (its label cut to 259 units); whether it was taken.
// NullPointerException for a null label.
int32_t Manager_setLauncherMenuEntry(vorn::ClassObject* cls, int32_t index, vorn::StringObject* label,
                                     int32_t priority, int32_t menu, int32_t separator);

// The default value of HKEY_LOCAL_MACHINE "SOFTWARE\Opera\Downloads\URL\" as a String; null when
// it is missing or empty.
vorn::StringObject* Installer_getBrowserDownloadUrl(vorn::ClassObject* cls);
// The installable list as a String ("" when nothing was found).
vorn::StringObject* Installer_findInstallables(vorn::ClassObject* cls);

}  // extern "C"
