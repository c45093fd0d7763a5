// The FileConnection roots the device shares between suites: for each root its name (the text
// after "file:///", with a trailing "/") and the device folder it stands for (with a leading and a
// trailing "/"), in the user's UI language; and the root events (upcall type 300) that report
// storage cards inserted or removed while the program runs.
//
// Five fixed tables, one per language, named after the fileconn.dir folders: the five media folders
// (in "My Documents"), the pictograms and the memory card. The private folder, the first of the
// fileconn.dir folders, is no root of the port: each suite has its own, which the class library
// maps (com.vorn.file.FileRoots). Every root handed over works: the media folders and the
// pictograms are made when missing, and the card is handed over only while its folder is there.
// Only the English table follows the storage cards: its card is the folder "Storage Card" until one
// is found when the roots are built, then the one the shell's drive notifications report (none
// after a removal until the next card comes).
// No root stands for the device's own folders (the application database, the certificate stores,
// the registry, the program's folder).
//
// Threads: the VM thread takes and releases the roots (the natives of port/vorn_os_fc_roots.h);
// the UI thread reports drive changes and posts the events. One lock, the roots lock, guards the
// English card and the root-event queue's users; the UI thread never creates Java objects, and the
// VM thread copies the roots under the lock and makes Java objects after it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kJplFcRootEventType = 300;
constexpr int kJplFcRootAdded = 0;    // sub-code of a root event
constexpr int kJplFcRootRemoved = 1;
constexpr int kJplFcEventQueueWords = 1031;
constexpr int kJplFcEventQueuePriority = 0;
constexpr int kJplFcKindNoRoots = 2;  // the kind of jpl_fc_initRoots that gets no roots

// What the roots need of the upcall queues: the root-event queue's creation and destruction, and
// the post of one root event (type 300, target -1, format "ss": the root's name and path as
// UTF-16), which commits the whole event or drops it and wakes the VM thread. Installed by the
// upcall glue; without it the queue cannot be created, so no drive change is reported.
struct JplFcEventQueueOps {
  void* (*create)(int words, int priority);  // the queue, or null
  void (*destroy)(void* queue);
  int (*postRootEvent)(void* queue, int subCode, const char16_t* name, int nameUnits, const char16_t* path,
                       int pathUnits);  // the post's result
};
void jpl_fc_setEventQueueOps(const JplFcEventQueueOps* ops);
// Installs ops only when none are installed (the upcall glue's default; a test's own stay).
void jpl_fc_setDefaultEventQueueOps(const JplFcEventQueueOps* ops);

// The roots as handed to Java: UTF-8 names and paths, as many of each.
struct JplFcRoots {
  std::vector<std::string> names;
  std::vector<std::string> paths;
};

// What jpl_fc_initRoots does below Java, under the roots lock: looks for the English table's card
// when the root-event queue does not exist yet (the first user, or the first after the last one
// left), opens the queue once more, and copies the roots of `kind` (none for kJplFcKindNoRoots,
// else the UI language's table, each root whose folder is there or could be made).
void jpl_fc_takeRoots(int kind, JplFcRoots* roots);
// What jpl_fc_shutdownRoots does: closes the queue once (the last user destroys it).
void jpl_fc_releaseRoots();

// The reference-counted open and close of the root-event queue. Only a successful open counts; a
// close without an open user does nothing. 0, or -1 when the queue cannot be created.
int jpl_fc_openEventQueue(int words, int priority);
int jpl_fc_closeEventQueue();

// A drive notification from the shell, on the UI thread: removed 1 removed, 0 added; the card's
// folder as UTF-16 ("\Storage Card"). Nothing happens while the root-event queue does not exist.
void jpl_fc_onDriveChange(int removed, const char16_t* folderPath);
// Posts a root event with UTF-8 texts (converted to UTF-16 here, on the caller's thread).
int jpl_fc_postRootEvent(int subCode, const char* name, const char* path);

// The main window's handling of WM_FILECHANGEINFO: a drive added or removed goes to
// jpl_fc_onDriveChange, and the shell's record is freed (whatever its event).
void jpl_fc_onFileChangeMessage(LPARAM lParam);

// The folders of the shared roots as device paths ("/My Documents/My Pictures/") in the UI
// language's table, by where they lie: the device's memory (the media folders and the
// pictograms) and the memory card (empty while the English table knows no card).
struct JplFcSharedFolders {
  std::vector<std::string> memory;
  std::string card;
};
void jpl_fc_sharedFolders(JplFcSharedFolders* out);
// A number that changes whenever a storage card may have come or gone (a drive notification, or a
// card found when the roots are built), so that what counts the card's contents counts again.
uint32_t jpl_fc_cardChanges();

// Makes a folder text the roots' form in place: every '\' becomes '/', a '/' is appended unless
// the text ends with one, an empty text becomes "/". The buffer has room for one more character.
// Returns the length before the change.
int Vorn_normalizeDirPath(char* text);

// Forgets the queue, its users and the English table's card (tests).
void jpl_fc_resetForTesting();
