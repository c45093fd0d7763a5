// The push registry: entries, their parsing, controls and server-socket workers, the watcher
// thread, the push event source, and "pushlist.txt".
#include "net/push_registry.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/low_memory.h"
#include "kernel/native_text.h"
#include "kernel/ref.h"
#include "kernel/vorn_upcall.h"
#include "net/jpl_socket.h"
#include "net/native_timer.h"
#include "net/native_wait.h"
#include "net/push_filter.h"
#include "net/push_internal.h"
#include "net/push_list_file.h"
#include "net/socket_natives.h"
#include "port/vorn_file_space.h"
#include "port/vorn_os_services.h"
#include "port/vorn_properties.h"
#include "wma/wma.h"

const VornTimerProtocol* Vorn_timerProtocol = nullptr;

namespace push {

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: the watcher may outlive static teardown
  return *r;
}

PushLock::PushLock() : r_(registry()) { r_.lock.lock(); }

PushLock::~PushLock() {
  // Watchers stopped while the lock was held are joined only now: a watcher waiting for the lock
  // could not end otherwise.
  std::vector<Watcher> stopped;
  stopped.swap(r_.stopped);
  r_.lock.unlock();
  for (const Watcher& w : stopped) {
    WaitForSingleObject(w.thread, INFINITE);
    CloseHandle(w.thread);
    CloseHandle(w.stop);
  }
}

namespace {

constexpr char kSocketPrefix[] = "socket://:";
constexpr char kSmsPrefix[] = "sms://:";
constexpr char kAlarmPrefix[] = "alarm://,";
constexpr size_t kAlarmDigits = 16;
constexpr int32_t kEventQueueWords = 81;
constexpr char16_t kListName[] = u"pushlist.txt";
constexpr char16_t kCommittedName[] = u"pushlist.new";
constexpr char16_t kTemporaryName[] = u"pushlist.tmp";

bool startsWith(const char* text, std::string_view prefix) { return std::strncmp(text, prefix.data(), prefix.size()) == 0; }

// A port: decimal digits up to ',' or the end, 0 to 65535; -1 when malformed.
int32_t parsePort(const char* text) {
  int32_t value = 0;
  int digits = 0;
  for (; *text != 0 && *text != ','; ++text) {
    if (*text < '0' || *text > '9' || ++digits > 5) return -1;
    value = value * 10 + (*text - '0');
  }
  return digits == 0 || value > 0xFFFF ? -1 : value;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void writeHex16(int64_t value, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  auto v = static_cast<uint64_t>(value);
  for (int i = 15; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 0xF];
}

bool live(const PushEntry* e) { return e->type != kPushRemoved; }

}  // namespace

const char* fieldAt(const char* text, int32_t n) {
  if (n < 0) return "";
  for (int32_t i = 0; i < n; ++i) {
    text = std::strchr(text, ',');
    if (text == nullptr) return "";
    ++text;
  }
  return text;
}

std::string_view field(const PushEntry* e, int32_t n) {
  const char* f = fieldAt(e->text(), n);
  return std::string_view(f, std::strcspn(f, ","));
}

bool holdsSeparator(std::string_view text) { return text.find_first_of(std::string_view(",\r\n\0", 4)) != text.npos; }

// ---- Watcher ----

namespace {

DWORD WINAPI watcherThread(LPVOID parameter) {
  const HANDLE stop = parameter;
  for (;;) {
    {
      PushLock lock;
      if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
      watchPassLocked(registry());
    }
    // The pause is a wait on the stop event, on the platform's clock.
    if (WaitForSingleObject(stop, kPushWatchIntervalMs) == WAIT_OBJECT_0) break;
  }
  return 0;
}

void startWatcher(Registry& r) {
  if (r.watcher.thread != nullptr) return;
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr) return;
  const HANDLE thread = CreateThread(nullptr, 0, watcherThread, stop, 0, nullptr);
  if (thread == nullptr) {
    CloseHandle(stop);
    return;
  }
  r.watcher = {thread, stop};
}

// Stops the watcher when no entry of a live type is left; it is joined when the lock is released.
void stopWatcherWhenIdle(Registry& r) {
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (live(e)) return;
  }
  if (r.watcher.thread == nullptr) return;
  SetEvent(r.watcher.stop);
  r.stopped.push_back(r.watcher);
  r.watcher = {};
}

}  // namespace

// ---- Entries ----

PushEntry* newEntry(std::string_view line) {
  auto* e = static_cast<PushEntry*>(Vorn_lowAllocZeroed(sizeof(PushEntry) + line.size() + 1));
  if (e == nullptr) return nullptr;
  line.copy(e->line(), line.size());
  e->line()[line.size()] = 0;
  e->lineLength = static_cast<uint32_t>(line.size());
  e->serverSocket = -1;
  e->acceptedSocket = -1;
  return e;
}

namespace {

void freeQueue(PushEntry* e) {
  MessageRecord* m = e->queue;
  while (m != nullptr) {
    MessageRecord* next = m->next;
    wma_freeMessage(m);
    m = next;
  }
  e->queue = nullptr;
  e->queueLength = 0;
}

}  // namespace

void freeEntry(Registry& r, PushEntry* e) {
  freeQueue(e);
  if (e->worker != nullptr && Vorn_timerProtocol != nullptr) {
    Vorn_timerProtocol->removeTimer(e->worker);
    Vorn_timerProtocol->deleteTimer(e->worker);
  }
  if (r.ready == e) r.ready = nullptr;
  Vorn_lowFree(e);
}

ParseResult parseEntry(Registry& r, PushEntry* e) {
  e->state = kStateClosed;
  e->mark = kMarkNone;
  e->notify = kNotifyNone;
  uint32_t id = 0;
  for (const char* c = fieldAt(e->text(), 4); *c != 0 && *c != ','; ++c) {
    id = (id * 16 + static_cast<uint32_t>(*c >= 'a' ? *c - 'a' + 10 : *c - '0')) & 0xFFFF;
  }
  e->id = static_cast<uint16_t>(id);
  const char* text = e->text();
  if (startsWith(text, kSocketPrefix)) {
    const int32_t port = parsePort(text + std::strlen(kSocketPrefix));
    if (port < 1) return ParseResult::kBadPort;
    e->type = kPushServerSocket;
    e->port = port;
    e->serverSocket = e->acceptedSocket = -1;
    e->worker = nullptr;
    e->paused = e->workerPending = 0;
  } else if (startsWith(text, kSmsPrefix)) {
    const int32_t port = parsePort(text + std::strlen(kSmsPrefix));
    if (port < 0) return ParseResult::kBadPort;
    e->type = kPushSms;
    e->port = port;
  } else if (startsWith(text, kAlarmPrefix)) {
    const char* digits = text + std::strlen(kAlarmPrefix);
    uint64_t time = 0;
    size_t n = 0;
    for (; digits[n] != 0 && digits[n] != ','; ++n) {
      const int v = hexValue(digits[n]);
      if (v < 0 || n >= kAlarmDigits) return ParseResult::kNotEntry;
      time = time << 4 | static_cast<uint64_t>(v);
    }
    if (n != kAlarmDigits || digits[n] != ',') return ParseResult::kNotEntry;
    e->type = kPushAlarm;
    e->state = kStateWaiting;
    e->alarmTime = static_cast<int64_t>(time);
  } else {
    return ParseResult::kNotEntry;
  }
  startWatcher(r);
  return ParseResult::kOk;
}

bool listed(const Registry& r, const PushEntry* entry) {
  for (const PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e == entry) return true;
  }
  return false;
}

PushEntry* entryOfWord(Registry& r, uint32_t word) {
  if (word == 0) return nullptr;
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (vorn::wordFromPointer(e) == word) return e;
  }
  return nullptr;
}

PushEntry* findByConnection(Registry& r, std::string_view connection) {
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->type >= kPushServerSocket && field(e, 0) == connection) return e;
  }
  return nullptr;
}

void insertHead(Registry& r, PushEntry* e) {
  e->next = r.head;
  r.head = e;
}

void unlinkEntry(Registry& r, PushEntry* entry) {
  for (PushEntry** link = &r.head; *link != nullptr; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      entry->next = nullptr;
      return;
    }
  }
}

// ---- Server-socket workers ----

namespace {

int32_t workerCallback(NativeTimer* timer, int32_t argument);

void abortSocket(int32_t* socket) {
  if (*socket != -1) jpl_socket_abort(*socket);
  *socket = -1;
}

// Whether the accepted peer passes the filter: the entry is ready, or the connection is dropped and
// the worker accepts again.
bool acceptChecked(PushEntry* e, uint32_t address, int32_t accepted) {
  const std::string filter(field(e, 1));
  if (push_checkSenderAddress(filter.c_str(), address)) {
    e->acceptedSocket = accepted;
    e->state = kStateReady;
    if (e->acceptWaiter != nullptr) {
      // The running MIDlet waits in acceptAndOpen: it takes the connection.
      NativeWaitRecord* waiter = e->acceptWaiter;
      e->acceptWaiter = nullptr;
      Vorn_waitProtocol->signalWait(waiter);
    } else if (e->inUse == 0) {
      postEvent(registry(), e);
    }
    return true;
  }
  jpl_socket_abort(accepted);
  e->state = kStateListening;
  return false;
}

// One call of the worker, by state: 1 when it is done (its timer goes), 0 when it stays. Lock held.
int32_t workerStep(PushEntry* e) {
  const VornTimerProtocol* timers = Vorn_timerProtocol;
  for (;;) {
    switch (e->state) {
      case kStateStarting: {
        const int32_t started = timers->ensurePortStarted();
        if (started == kSocketPending) {
          e->workerPending = 1;
          return 0;
        }
        if (started != 0) {
          e->state = kStateClosed;
          e->workerPending = 0;
          return 1;
        }
        e->state = kStateListen;
        break;
      }
      case kStateListen:
        if (jpl_socket_listen(e->port & 0xFFFF, &e->serverSocket) != kSocketOk) {
          e->serverSocket = -1;
          e->state = kStateClosed;
          e->workerPending = 0;
          return 1;
        }
        e->state = kStateListening;
        break;
      case kStateListening:
        e->workerRecord = timers->addTimer(e->worker, workerCallback, static_cast<int32_t>(vorn::wordFromPointer(e)));
        e->state = kStateWaiting;
        break;
      case kStateWaiting: {
        uint32_t address = 0;
        uint16_t port = 0;
        int32_t accepted = -1;
        const int32_t result = jpl_socket_accept(e->serverSocket, &address, &port, &accepted);
        if (result == kSocketPending) {
          e->workerPending = 1;
          return 0;
        }
        if (result != kSocketOk) {
          abortSocket(&e->serverSocket);
          e->state = kStateClosed;
          e->workerPending = 0;
          return 1;
        }
        if (acceptChecked(e, address, accepted)) {
          e->workerPending = 0;
          return 1;
        }
        // Rejected: the worker runs again at the next run step and accepts again.
        e->workerPending = 1;
        return 0;
      }
      case kStatePaused:
        // Parked until the entry is reopened, which completes the record.
        e->paused = 1;
        e->workerPending = 1;
        Vorn_waitProtocol->requestWait(e->workerRecord, 0);
        return 0;
      default:
        e->workerPending = 0;
        return 1;
    }
  }
}

int32_t workerCallback(NativeTimer*, int32_t argument) {
  PushLock lock;
  Registry& r = registry();
  PushEntry* e = entryOfWord(r, static_cast<uint32_t>(argument));
  // An entry closed meanwhile has removed its timer; this is a last call that finds nothing to do.
  if (e == nullptr || e->worker == nullptr) return 1;
  return workerStep(e);
}

// Registers the worker and calls it at once with its record as the current one. Lock held.
void startWorker(PushEntry* e) {
  const VornTimerProtocol* timers = Vorn_timerProtocol;
  e->workerRecord = timers->addTimer(e->worker, workerCallback, static_cast<int32_t>(vorn::wordFromPointer(e)));
  NativeWaitRecord* previous = timers->setCurrentRecord(e->workerRecord);
  const int32_t done = workerStep(e);
  timers->setCurrentRecord(previous);
  if (done != 0) timers->removeTimer(e->worker);
}

}  // namespace

// ---- Controls ----

void controlEntry(Registry& r, PushEntry* e, uint32_t control) {
  if (isConnection(e)) {
    e->inUse = 0;
    if ((control & kControlRelease) != 0 && e->state == kStateReady) {
      if (e->type == kPushServerSocket) {
        abortSocket(&e->acceptedSocket);
        e->state = kStateListening;
        if (e->worker != nullptr && Vorn_timerProtocol != nullptr) startWorker(e);
      } else {
        freeQueue(e);
        e->state = kStateWaiting;
      }
    }
    if ((control & kControlClose) != 0 && e->state != kStateClosed) {
      if (e->type == kPushSms) {
        wma_closePort(e->port, e->id + kPortOwnedByPush);
      } else {
        abortSocket(&e->serverSocket);
        abortSocket(&e->acceptedSocket);
        if (e->worker != nullptr && Vorn_timerProtocol != nullptr) {
          // Out of the run step's list before its node goes (unlisted already when it was done).
          Vorn_timerProtocol->removeTimer(e->worker);
          Vorn_timerProtocol->deleteTimer(e->worker);
        }
        e->worker = nullptr;
        e->workerRecord = nullptr;
        e->workerPending = e->paused = 0;
      }
      e->state = kStateClosed;
    }
    if ((control & kControlOpen) != 0) {
      if (e->state == kStateClosed) {
        if (e->type == kPushSms) {
          if (wma_openPort(e->port, e->id + kPortOwnedByPush) == 0) e->state = kStateWaiting;
        } else if (Vorn_timerProtocol != nullptr && Vorn_waitProtocol != nullptr) {
          // Without the run glue no worker can run: the entry stays closed until the next reopen.
          // A worker that ended without listening (its port taken) is unlisted but kept: it is
          // the one that tries again.
          e->state = kStateStarting;
          if (e->worker == nullptr) e->worker = Vorn_timerProtocol->newTimer();
          if (e->worker == nullptr) {
            e->state = kStateClosed;
          } else {
            startWorker(e);
          }
        }
      } else if (e->state == kStatePaused) {
        e->state = kStateWaiting;
        if (e->type == kPushServerSocket && e->paused != 0) {
          e->paused = 0;
          Vorn_waitProtocol->signalWait(e->workerRecord);
        }
      }
    }
  }
  if ((control & kControlRemove) != 0) {
    e->type = kPushRemoved;
    r.dirty = true;
  }
  stopWatcherWhenIdle(r);
}

// ---- Push events ----

void postEvent(Registry& r, PushEntry* e) {
  if (r.events == nullptr) {
    if (e->notify != kNotifyLaunched) e->notify = kNotifyNone;
    return;
  }
  if (e->notify != kNotifyNone) return;
  // A full queue drops the event; the entry counts as announced all the same.
  vorn::Vorn_postSimpleEvent(r.events, -1, kPushEventType, static_cast<int32_t>(vorn::wordFromPointer(e)));
  e->notify = kNotifyPosted;
}

// ---- Watcher pass ----

namespace {

void queueMessage(PushEntry* e, MessageRecord* m) {
  if (e->queueLength >= kPushQueueLimit) {
    MessageRecord* oldest = e->queue;
    e->queue = oldest->next;
    wma_freeMessage(oldest);
    --e->queueLength;
  }
  MessageRecord** tail = &e->queue;
  while (*tail != nullptr) tail = &(*tail)->next;
  m->next = nullptr;
  *tail = m;
  ++e->queueLength;
}

void pollMessages(Registry& r) {
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->type != kPushSms || (e->state != kStateWaiting && e->state != kStateReady)) continue;
    // Taken out of the port's queue under the messaging lock: the record is the registry's now.
    MessageRecord* m = wma_pollTake(e->port);
    if (m == nullptr) continue;
    if (e->inUse == 0) {
      const std::string filter(field(e, 1));
      if (!push_matchFilter(filter.c_str(), wma_messageAddress(m))) {
        wma_freeMessage(m);
        continue;
      }
    }
    queueMessage(e, m);
    e->notify = kNotifyNone;
    if (e->inUse != 0) wma_wakeReceiver();
    e->state = kStateReady;
    postEvent(r, e);
  }
}

}  // namespace

void watchPassLocked(Registry& r) {
  if (r.head == nullptr) return;
  pollMessages(r);
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (isConnection(e) && e->state == kStateReady && e->inUse == 0 && e->notify == kNotifyNone) {
      r.ready = e;
      return;
    }
  }
  const int64_t now = OPL_os_currentTimeMillis();
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->type == kPushAlarm && e->notify == kNotifyNone && e->alarmTime <= now) {
      r.ready = e;
      postEvent(r, e);
      return;
    }
  }
}

// ---- Alarms ----

bool setAlarm(Registry& r, std::string_view text, int64_t time, int64_t* previous) {
  const size_t first = text.find(',');
  const std::string_view midlet = text.substr(0, first);
  const std::string_view rest = text.substr(first + 1);
  const std::string_view suite = rest.substr(0, rest.find(','));
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->type != kPushAlarm || field(e, 2) != midlet || field(e, 3) != suite) continue;
    *previous = e->alarmTime;
    if (time == 0) {
      e->type = kPushRemoved;
    } else {
      writeHex16(time, e->line() + 1 + std::strlen(kAlarmPrefix));
      parseEntry(r, e);
    }
    r.dirty = true;
    stopWatcherWhenIdle(r);
    return true;
  }
  *previous = 0;
  if (time == 0) return true;
  std::string line = std::string("P") + kAlarmPrefix + std::string(kAlarmDigits, '0') + ",";
  writeHex16(time, line.data() + 1 + std::strlen(kAlarmPrefix));
  line.append(text);
  PushEntry* e = newEntry(line);
  if (e == nullptr) return false;
  if (parseEntry(r, e) != ParseResult::kOk) {
    Vorn_lowFree(e);
    return true;
  }
  insertHead(r, e);
  r.dirty = true;
  return true;
}

// ---- What the suites keep ----

namespace {

std::u16string wide(std::string_view text) {
  std::u16string units;
  for (char c : text) units.push_back(static_cast<unsigned char>(c));
  return units;
}

}  // namespace

void publishKept(Registry& r) {
  std::map<std::string, int64_t> kept;
  for (const PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (live(e) && e->mark != kMarkUpdating) kept[std::string(field(e, 3))] += kJplBlock;
  }
  for (const std::string& suite : r.keeping) kept.emplace(suite, 0);
  r.keeping.clear();
  for (const auto& [suite, bytes] : kept) {
    jpl_space_setKept(wide(suite), bytes);
    if (bytes > 0) r.keeping.insert(suite);
  }
}

bool roomForOneMore(std::string_view suite) {
  const int64_t room = jpl_space_suiteRoom(wide(suite));
  return room < 0 || room >= kJplBlock;
}

// ---- pushlist.txt ----

namespace {

// "File.basedir" as UTF-16 followed by `name`; empty when the folder is not set.
std::u16string listPath(const char16_t* name) {
  char base[260];
  if (Vorn_copyProperty("File.basedir", base, sizeof base) <= 0) return {};
  std::u16string path;
  for (const char* c = base; *c != 0; ++c) path.push_back(static_cast<unsigned char>(*c));
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path.push_back(u'/');
  return path + name;
}

int32_t length(const std::u16string& s) { return static_cast<int32_t>(s.size()); }

// The list's lines, each ended by a line feed, as the file holds them.
std::string listText(const Registry& r) {
  std::string text;
  for (const PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (!live(e)) continue;
    text.append(e->line(), e->lineLength);
    text.push_back('\n');
  }
  return text;
}

// The folder part of `file` ("" when it has none).
std::u16string folderOf(const std::u16string& file) {
  const size_t at = file.find_last_of(u"/\\");
  return at == std::u16string::npos ? std::u16string() : file.substr(0, at == 0 ? 1 : at);
}

// Makes the folder that holds `file` and each missing one above it, each on the disk (flushed into
// the folder above it) before anything is made in it: on a new phone the application folder does
// not exist until something is saved there.
bool makeFoldersFor(const PushFileSystem& files, const std::u16string& file) {
  for (size_t at = file.find_first_of(u"/\\", 1); at != std::u16string::npos; at = file.find_first_of(u"/\\", at + 1)) {
    const std::u16string folder = file.substr(0, at);
    if (files.exists(folder.data(), length(folder)) == 2) continue;
    const std::u16string parent = folderOf(folder);
    if (files.makeFolder(folder.data(), length(folder)) != 0 ||
        (!parent.empty() && files.flushFolder(parent.data(), length(parent)) != 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The list is written again whole at each save by the file port's replace (jpl_file_replace:
// "pushlist.tmp", committed as "pushlist.new", then put in place of "pushlist.txt"), which says
// what a stop at each step leaves: the old list or the new one, whole, and the new one once the
// save has returned. A failed save leaves the old list and the changes to save again; loading
// settles a committed "pushlist.new" first.
bool save(Registry& r) {
  const std::u16string file = listPath(kListName);
  if (file.empty()) return false;
  const PushFileSystem& files = push_fileSystem();
  if (!makeFoldersFor(files, file)) return false;
  const std::string text = listText(r);
  if (jpl_file_replace(files, file, listPath(kCommittedName), listPath(kTemporaryName), text.data(), text.size()) !=
      kJplFileOk) {
    return false;
  }
  r.dirty = false;
  return true;
}

bool saveWhenDirty(Registry& r) { return !r.dirty || save(r); }

void loadLocked(Registry& r) {
  std::u16string path = listPath(kListName);
  if (path.empty()) return;
  const PushFileSystem& files = push_fileSystem();
  // A save that stopped after its commit left the new list as "pushlist.new": it becomes the list
  // now, or is read where it is when that cannot be done.
  const std::u16string committed = listPath(kCommittedName);
  if (jpl_file_settle(files, path, committed) != kJplFileOk) path = committed;
  PushListFile list;
  if (jpl_pushlist_open(&list, path.data(), length(path), kPushListRead) != 0) return;
  char line[kPushListLineMax + 1];
  PushEntry** tail = &r.head;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (int32_t n; (n = jpl_pushlist_readLine(&list, line)) >= 0;) {
    if (n <= 8 || line[0] != 'P') continue;  // comments ('#'), short lines, other lines
    // Line text with a NUL is not an entry of ours.
    if (std::memchr(line, 0, static_cast<size_t>(n)) != nullptr) continue;
    PushEntry* e = newEntry(std::string_view(line, static_cast<size_t>(n)));
    if (e == nullptr) break;
    if (parseEntry(r, e) != ParseResult::kOk) {
      Vorn_lowFree(e);
      continue;
    }
    // The list keeps the file's order, so that saving writes the file as it was.
    *tail = e;
    tail = &e->next;
  }
  jpl_pushlist_close(&list);
}

void freeAll(Registry& r) {
  while (r.head != nullptr) {
    PushEntry* e = r.head;
    controlEntry(r, e, kControlRelease | kControlClose);
    r.head = e->next;
    freeEntry(r, e);
  }
  r.ready = nullptr;
  stopWatcherWhenIdle(r);
}

}  // namespace push

using push::PushLock;
using push::Registry;

void push_load(bool openAll) {
  Vorn_pushLocalAddressHook = [](uint32_t word, uint32_t* address, uint16_t* port) {
    PushEntry* e;
    {
      PushLock lock;
      e = push::entryOfWord(push::registry(), word);
    }
    return e == nullptr ? kSocketFailed : push_getLocalAddress(e, address, port);
  };
  PushLock lock;
  Registry& r = push::registry();
  push::freeAll(r);
  push::loadLocked(r);
  push::publishKept(r);
  if (openAll) {
    for (PushEntry* e = r.head; e != nullptr; e = e->next) push::controlEntry(r, e, kControlOpen);
  }
  r.ready = nullptr;
}

void push_reopenAll() {
  PushLock lock;
  Registry& r = push::registry();
  for (PushEntry* e = r.head; e != nullptr; e = e->next) push::controlEntry(r, e, kControlOpen);
  r.ready = nullptr;
}

void push_cleanupAfterRun() {
  PushLock lock;
  Registry& r = push::registry();
  for (PushEntry** link = &r.head; *link != nullptr;) {
    PushEntry* e = *link;
    if (e->type == kPushRemoved || e->mark == kMarkNew || e->mark == kMarkRunTime) {
      // Only a closed entry is freed: its socket, timer and port go first.
      push::controlEntry(r, e, kControlRelease | kControlClose);
      *link = e->next;
      push::freeEntry(r, e);
      continue;
    }
    e->mark = kMarkNone;
    push::controlEntry(r, e, kControlOpen);
    if (push::isConnection(e) && e->notify == kNotifyTaken) {
      e->notify = kNotifyLaunched;
    } else if (e->notify == kNotifyTaken) {
      e->notify = kNotifyPosted;
    } else if (e->notify != kNotifyLaunched) {
      e->notify = kNotifyNone;
    }
    link = &e->next;
  }
  push::saveWhenDirty(r);
  push::publishKept(r);
  r.ready = nullptr;
  push::stopWatcherWhenIdle(r);
}

void push_shutdown() {
  PushLock lock;
  Registry& r = push::registry();
  push::saveWhenDirty(r);
  push::freeAll(r);
}

MessageRecord* push_dequeueMessage(PushEntry* entry) {
  PushLock lock;
  Registry& r = push::registry();
  if (!push::listed(r, entry) || entry->inUse == 0 || entry->state != kStateReady || entry->queue == nullptr) {
    return nullptr;
  }
  MessageRecord* m = entry->queue;
  entry->queue = m->next;
  m->next = nullptr;
  if (--entry->queueLength == 0) entry->state = kStateWaiting;
  return m;
}

int32_t push_detachEntry(PushEntry* entry) {
  PushLock lock;
  Registry& r = push::registry();
  if (!push::listed(r, entry) || entry->inUse == 0) return 0;
  push::controlEntry(r, entry, 0);
  if (entry->state == kStateWaiting) entry->state = kStatePaused;
  return 1;
}

void push_unbindSmsPort(PushEntry* entry) {
  PushLock lock;
  Registry& r = push::registry();
  if (push::listed(r, entry) && entry->type == kPushSms) push::controlEntry(r, entry, 0);
}

int32_t push_getLocalAddress(PushEntry* entry, uint32_t* address, uint16_t* port) {
  int32_t socket;
  {
    PushLock lock;
    if (!push::listed(push::registry(), entry) || entry->serverSocket == -1) return kSocketFailed;
    socket = entry->serverSocket;
  }
  return jpl_socket_getLocalAddress(socket, address, port);
}

PushEntry* push_firstEntry() {
  PushLock lock;
  return push::registry().head;
}

int32_t push_isDirty() {
  PushLock lock;
  return push::registry().dirty ? 1 : 0;
}

int32_t push_watcherRunning() {
  PushLock lock;
  return push::registry().watcher.thread != nullptr ? 1 : 0;
}

void push_watchPass() {
  PushLock lock;
  push::watchPassLocked(push::registry());
}

// ---- Server sockets handed to the running MIDlet ----

namespace {

// The cancellation of an acceptAndOpen parked on a registration (its thread gave up, the run ended).
void forgetAcceptWaiter(NativeWaitRecord* record) {
  PushLock lock;
  for (PushEntry* e = push::registry().head; e != nullptr; e = e->next) {
    if (e->acceptWaiter == record) e->acceptWaiter = nullptr;
  }
}

}  // namespace

PushEntry* push_checkServerSocketPort(int32_t port) { return push::openForMidlet(kPushServerSocket, port); }

int32_t push_takeAccepted(PushEntry* entry, int32_t* socket) {
  PushLock lock;
  Registry& r = push::registry();
  if (!push::listed(r, entry) || entry->type != kPushServerSocket || entry->inUse == 0) return kSocketIoFailure;
  if (entry->state == kStateReady && entry->acceptedSocket != -1) {
    *socket = entry->acceptedSocket;
    entry->acceptedSocket = -1;
    // The release restarts the worker, which accepts the next connection; the MIDlet keeps the entry.
    push::controlEntry(r, entry, kControlRelease);
    entry->inUse = 1;
    entry->notify = kNotifyNone;
    return kSocketOk;
  }
  if (entry->state == kStateClosed || entry->worker == nullptr || Vorn_waitProtocol == nullptr) return kSocketIoFailure;
  NativeWaitRecord* record = Vorn_waitProtocol->currentRecord();
  if (record == nullptr) return kSocketIoFailure;
  entry->acceptWaiter = record;
  Vorn_waitProtocol->setCancel(record, &forgetAcceptWaiter);
  Vorn_waitProtocol->requestWait(record, 0);
  return kSocketPending;
}

void push_unbindServerSocket(PushEntry* entry) {
  PushLock lock;
  Registry& r = push::registry();
  if (!push::listed(r, entry) || entry->type != kPushServerSocket) return;
  push::controlEntry(r, entry, 0);
  // An acceptAndOpen parked on the registration wakes and finds it no longer in use.
  if (NativeWaitRecord* waiter = std::exchange(entry->acceptWaiter, nullptr)) Vorn_waitProtocol->signalWait(waiter);
}
