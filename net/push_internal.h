// The push registry's state and the operations its source files share. Everything here runs with
// the push lock held (a PushLock in scope) unless it says otherwise.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/vorn_upcall.h"
#include "net/push_registry.h"

namespace push {

struct Watcher {
  HANDLE thread = nullptr;
  HANDLE stop = nullptr;  // manual reset: set to end the thread
};

struct Registry {
  std::mutex lock;  // the push lock
  PushEntry* head = nullptr;  // new registrations first
  bool dirty = false;         // the list differs from "pushlist.txt"
  PushEntry* ready = nullptr; // the last entry the watcher found ready
  vorn::UpcallQueue* events = nullptr;  // the push event source while the notifier runs
  Watcher watcher;
  std::vector<Watcher> stopped;  // stopped under the lock, joined when it is released
  std::set<std::string> keeping;  // the suites whose registrations were last told to the file port
};

Registry& registry();

// Takes the push lock; releasing it joins the watchers that were stopped meanwhile.
class PushLock {
 public:
  PushLock();
  ~PushLock();
  PushLock(const PushLock&) = delete;
  PushLock& operator=(const PushLock&) = delete;

 private:
  Registry& r_;
};

inline bool isConnection(const PushEntry* e) { return e->type == kPushServerSocket || e->type == kPushSms; }

// The text after the n-th ',' (an empty text when there are fewer), and field n up to its ','.
const char* fieldAt(const char* text, int32_t n);
std::string_view field(const PushEntry* e, int32_t n);
// Whether the text holds a ',', CR, LF or NUL, which would make extra fields or lines.
bool holdsSeparator(std::string_view text);

// A new entry holding the line (not listed); null when memory is missing.
PushEntry* newEntry(std::string_view line);
// Frees an unlinked, closed entry with its queued messages and worker node.
void freeEntry(Registry& r, PushEntry* e);

enum class ParseResult { kOk, kBadPort, kNotEntry };
// Reads type, port or alarm time and id from the line; starts the watcher for a parsed entry.
ParseResult parseEntry(Registry& r, PushEntry* e);

bool listed(const Registry& r, const PushEntry* entry);
// The listed entry whose address is the word (a Java int), or null.
PushEntry* entryOfWord(Registry& r, uint32_t word);
// The first connection entry (type 2 or 4) of the connection string.
PushEntry* findByConnection(Registry& r, std::string_view connection);
void insertHead(Registry& r, PushEntry* e);
void unlinkEntry(Registry& r, PushEntry* e);

// Release, close, open and remove, in that order (PushControl bits).
void controlEntry(Registry& r, PushEntry* e, uint32_t control);
void postEvent(Registry& r, PushEntry* e);
void watchPassLocked(Registry& r);
// Sets, changes or removes (time 0) the alarm of "MIDlet,suite,0000"; *previous receives the
// previous time (0 when there was none; any value, negative ones too, is a time). False only when
// memory is missing for a new alarm.
bool setAlarm(Registry& r, std::string_view text, int64_t time, int64_t* previous);
// Writes "pushlist.txt": false (the list stays marked changed) when it could not be written whole.
bool save(Registry& r);
bool saveWhenDirty(Registry& r);  // true when nothing is left to save
void loadLocked(Registry& r);
// Releases, closes and frees every entry.
void freeAll(Registry& r);

// Each registration takes one block of its suite's share (port/vorn_file_space.h), so the list is
// bounded by the suites' shares rather than by the number of ports. publishKept tells the file port
// what each suite's registrations take (after every change of the list); an entry of a suite under
// update that the update has not registered again is left out, as the update's commit removes it.
void publishKept(Registry& r);
// Whether the suite's share has room for one more registration.
bool roomForOneMore(std::string_view suite);

// Opens the first entry of the type and port for the running MIDlet (push_openForMidlet): null when
// there is none. Throws IOException when no suite runs or it is another suite's,
// ConnectionNotFoundException when it is in use already. Takes the push lock itself.
PushEntry* openForMidlet(uint8_t type, int32_t port);

}  // namespace push
