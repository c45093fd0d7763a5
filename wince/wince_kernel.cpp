// Kernel objects over pthreads: the handle table, threads, events, mutexes, waits, critical
// sections and the per-thread last error.
//
// Every waitable object's state is guarded by one process-wide lock, and every change that may end
// a wait notifies one condition variable. The phone runs a handful of threads, so a shared wake-up
// costs little, and it makes waits on several objects and the fake clock's wake-ups simple.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "wince/wince_check.h"
#include "wince/wince_handles.h"
#include "wince_clock.h"

namespace wince {
namespace {

// ---- Shared state (never destroyed: threads may still wait on it while the process exits) ----

struct KernelState {
  std::mutex lock;
  std::condition_variable changed;
  // Named events and mutexes; an entry whose object has gone is replaced by the next creation.
  std::unordered_map<std::u16string, std::weak_ptr<KernelObject>> names;
};

KernelState& kernel() {
  static KernelState* state = [] {
    auto* s = new KernelState();
    addClockListener([] {
      KernelState& k = kernel();
      { std::lock_guard<std::mutex> guard(k.lock); }
      k.changed.notify_all();
    });
    return s;
  }();
  return *state;
}

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x00100000;  // far from the pseudo-handles and from null
};

HandleTable& handles() {
  static HandleTable* table = new HandleTable();
  return *table;
}

// The pseudo-handle of the calling thread, as the platform numbers it.
const uintptr_t kCurrentThreadPseudoHandle = 0x41;

// ---- Threads ----

std::atomic<DWORD> g_nextThreadId{0x1000};
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;

class ThreadObject final : public WaitableObject {
 public:
  explicit ThreadObject(DWORD id) : id(id) {}
  bool isSignalledFor(DWORD) const override { return finished; }
  void acquire(DWORD) override {}

  const DWORD id;
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // Under the kernel lock:
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

thread_local std::shared_ptr<ThreadObject> t_self;

DWORD currentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

// The calling thread's object; threads not made by CreateThread (the main thread, the timer
// thread) get one on first use, which no handle refers to.
std::shared_ptr<ThreadObject> currentThreadObject() {
  if (!t_self) t_self = std::make_shared<ThreadObject>(currentThreadId());
  return t_self;
}

std::shared_ptr<ThreadObject> threadFromHandle(HANDLE handle) {
  if (reinterpret_cast<uintptr_t>(handle) == kCurrentThreadPseudoHandle) {
    return currentThreadObject();
  }
  return lookupHandleAs<ThreadObject>(handle);
}

void* threadMain(void* arg) {
  auto* start = static_cast<std::shared_ptr<ThreadObject>*>(arg);
  std::shared_ptr<ThreadObject> self = std::move(*start);
  delete start;
  t_threadId = self->id;
  t_self = self;
  DWORD code = self->start(self->parameter);
  {
    std::lock_guard<std::mutex> guard(kernel().lock);
    self->exitCode = code;
    self->finished = true;
  }
  kernel().changed.notify_all();
  return nullptr;
}

size_t pageRoundUp(uint64_t size) {
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (page == 0) page = 4096;
  return static_cast<size_t>((size + page - 1) / page * page);
}

// ---- Events and mutexes ----

class EventObject final : public WaitableObject {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset(manualReset), signalled(signalled) {}
  bool isSignalledFor(DWORD) const override { return signalled; }
  void acquire(DWORD) override {
    if (!manualReset) signalled = false;
  }
  const bool manualReset;
  bool signalled;
};

class MutexObject final : public WaitableObject {
 public:
  ~MutexObject() override {
    if (lockFd >= 0) close(lockFd);
  }
  bool isSignalledFor(DWORD threadId) const override {
    return owner == 0 || owner == threadId;
  }
  void acquire(DWORD threadId) override {
    owner = threadId;
    ++count;
  }
  DWORD owner = 0;
  DWORD count = 0;
  int lockFd = -1;  // the lock file through which other processes see that the name exists
};

// A named mutex is seen by other processes too (the single-instance check of a program): as on the
// platform, its name exists while any process has it open. Each process that has it holds a shared
// lock on the first byte of a file in the shared-object folder for as long as its mutex lives; the
// host drops a process's lock when the process ends (however it ends), as the platform drops its
// handles. True when another process has the name.
bool lockNameAcrossProcesses(LPCWSTR name, MutexObject& mutex) {
  static const char kHex[] = "0123456789abcdef";
  std::string file = sharedObjectFolder() + "/mutex-";
  for (const WCHAR* p = name; *p != 0 && file.size() < 400; ++p) {
    for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(*p >> shift) & 0xF];
  }
  file += ".lock";
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;  // no folder to share through: the name is this process's alone
  // Whoever gets the byte to itself makes the name: nobody else has it. Its lock then becomes a
  // shared one in one step (an open file description's lock is replaced, not dropped and taken
  // again), so no other process can make the name meanwhile; one that found the byte locked waits
  // only for that step to take its shared lock beside.
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = 0;
  byte.l_len = 1;
  const bool made = fcntl(fd, F_OFD_SETLK, &byte) == 0;
  if (!made && errno != EAGAIN && errno != EACCES) {
    close(fd);  // a file system without locks: the name is this process's alone
    return false;
  }
  byte.l_type = F_RDLCK;
  int locked;
  do {
    locked = fcntl(fd, made ? F_OFD_SETLK : F_OFD_SETLKW, &byte);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd);
    return !made;
  }
  mutex.lockFd = fd;
  return !made;
}

// Creates a new object with `make`, or opens the existing object of the name. `isKind` tells
// whether an existing object is of the kind asked for.
template <class Make, class IsKind>
HANDLE createNamed(LPCWSTR name, Make make, IsKind isKind) {
  KernelState& k = kernel();
  std::shared_ptr<KernelObject> object;
  DWORD error = ERROR_SUCCESS;
  try {
    std::lock_guard<std::mutex> guard(k.lock);
    std::u16string key = (name != nullptr) ? std::u16string(name) : std::u16string();
    if (!key.empty()) {
      auto found = k.names.find(key);
      if (found != k.names.end()) object = found->second.lock();
      if (object) {
        if (!isKind(*object)) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        error = ERROR_ALREADY_EXISTS;
      }
    }
    if (!object) {
      object = make();
      if (!key.empty()) {
        // Forget names whose objects have gone, so the table does not grow without bound.
        if (k.names.size() >= 64 && k.names.size() % 64 == 0) {
          std::erase_if(k.names, [](const auto& entry) { return entry.second.expired(); });
        }
        k.names[key] = object;
      }
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE handle = insertHandle(std::move(object));
  if (handle != nullptr) SetLastError(error);
  return handle;
}

BOOL setEventState(HANDLE handle, bool signalled) {
  std::shared_ptr<EventObject> event = lookupHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(kernel().lock);
    event->signalled = signalled;
  }
  if (signalled) kernel().changed.notify_all();
  return TRUE;
}

}  // namespace

// ---- Handle table ----

std::mutex& kernelLock() { return kernel().lock; }
std::condition_variable& kernelChanged() { return kernel().changed; }

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = handles();
  try {
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value = table.next;
    table.objects.emplace(value, std::move(object));
    table.next += 4;
    return reinterpret_cast<HANDLE>(value);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
  HandleTable& table = handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end()) return nullptr;
  return found->second;
}

}  // namespace wince

using namespace wince;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

BOOL CloseHandle(HANDLE handle) {
  if (reinterpret_cast<uintptr_t>(handle) == kCurrentThreadPseudoHandle) return TRUE;
  std::shared_ptr<KernelObject> object;  // released after the table's lock
  {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(found->second);
    table.objects.erase(found);
  }
  return TRUE;
}

// ---- Threads ----

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (startAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((creationFlags & ~static_cast<DWORD>(STACK_SIZE_PARAM_IS_A_RESERVATION)) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::shared_ptr<ThreadObject> object;
  try {
    object = std::make_shared<ThreadObject>(g_nextThreadId.fetch_add(1));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->start = startAddress;
  object->parameter = parameter;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t hostDefault = 0;
  pthread_attr_getstacksize(&attr, &hostDefault);
  uint64_t wanted = hostDefault;
  if ((creationFlags & STACK_SIZE_PARAM_IS_A_RESERVATION) != 0 && stackSize != 0) {
    wanted = stackSize;  // the reservation is the whole stack
  } else if (stackSize > hostDefault) {
    wanted = stackSize;
  }
  if (wanted < static_cast<uint64_t>(PTHREAD_STACK_MIN)) wanted = PTHREAD_STACK_MIN;
  int status = pthread_attr_setstacksize(&attr, pageRoundUp(wanted));
  HANDLE handle = nullptr;
  if (status == 0) handle = insertHandle(object);
  if (handle != nullptr) {
    auto* start = new (std::nothrow) std::shared_ptr<ThreadObject>(object);
    pthread_t thread;
    status = (start == nullptr) ? ENOMEM : pthread_create(&thread, &attr, threadMain, start);
    if (status != 0) {
      delete start;
      CloseHandle(handle);
      handle = nullptr;
    }
  }
  pthread_attr_destroy(&attr);
  if (handle == nullptr) {
    SetLastError(status == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = object->id;
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::shared_ptr<ThreadObject> object = threadFromHandle(thread);
  if (!object || exitCode == nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(kernel().lock);
  *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThreadPseudoHandle); }

DWORD GetCurrentThreadId() { return currentThreadId(); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  std::shared_ptr<ThreadObject> object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->priority.store(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  std::shared_ptr<ThreadObject> object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return object->priority.load();
}

// ---- Events and mutexes ----

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return createNamed(
      name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); },
      [](KernelObject& o) { return dynamic_cast<EventObject*>(&o) != nullptr; });
}

BOOL EventModify(HANDLE event, DWORD function) {
  switch (function) {
    case EVENT_SET:
      return setEventState(event, true);
    case EVENT_RESET:
      return setEventState(event, false);
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
  }
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  DWORD me = currentThreadId();
  bool heldElsewhere = false;
  HANDLE handle = createNamed(
      name,
      [&] {
        auto mutex = std::make_shared<MutexObject>();
        if (initialOwner) mutex->acquire(me);
        if (name != nullptr && name[0] != 0) heldElsewhere = lockNameAcrossProcesses(name, *mutex);
        return mutex;
      },
      [](KernelObject& o) { return dynamic_cast<MutexObject*>(&o) != nullptr; });
  if (handle != nullptr && heldElsewhere) SetLastError(ERROR_ALREADY_EXISTS);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  std::shared_ptr<MutexObject> object = lookupHandleAs<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool freed = false;
  {
    std::lock_guard<std::mutex> guard(kernel().lock);
    if (object->owner != currentThreadId() || object->count == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--object->count == 0) {
      object->owner = 0;
      freed = true;
    }
  }
  if (freed) kernel().changed.notify_all();
  return TRUE;
}

// ---- Waits ----

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<WaitableObject> objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    if (reinterpret_cast<uintptr_t>(handles[i]) == kCurrentThreadPseudoHandle) {
      objects[i] = currentThreadObject();
    } else {
      objects[i] = lookupHandleAs<WaitableObject>(handles[i]);
    }
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  DWORD me = currentThreadId();
  KernelState& k = kernel();
  uint64_t deadline =
      milliseconds == INFINITE ? kNoDeadline : currentClock().monotonicMs() + milliseconds;
  std::unique_lock<std::mutex> lock(k.lock);
  for (;;) {
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->isSignalledFor(me)) {
        objects[i]->acquire(me);
        return WAIT_OBJECT_0 + i;
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    WinceClock& clock = currentClock();
    if (deadline != kNoDeadline && clock.monotonicMs() >= deadline) return WAIT_TIMEOUT;
    clock.waitUntil(lock, k.changed, deadline);
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) currentClock().sleep(0x7FFFFFFF);
  }
  currentClock().sleep(milliseconds);
}

// ---- Critical sections ----
//
// A plain mutex plus the owner's id and entry count. Only the owner writes OwnerThread while it
// holds the mutex, and it reads back its own id; other threads' reads only need to see some value
// other than their own id, so relaxed atomic accesses suffice.

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  int status = pthread_mutex_init(&section->mutex, nullptr);
  WINCE_CHECK(status == 0);
  section->OwnerThread = 0;
  section->LockCount = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  DWORD me = currentThreadId();
  std::atomic_ref<DWORD> owner(section->OwnerThread);
  if (owner.load(std::memory_order_relaxed) == me) {
    ++section->LockCount;
    return;
  }
  int status = pthread_mutex_lock(&section->mutex);
  WINCE_CHECK(status == 0);
  owner.store(me, std::memory_order_relaxed);
  section->LockCount = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  DWORD me = currentThreadId();
  std::atomic_ref<DWORD> owner(section->OwnerThread);
  if (owner.load(std::memory_order_relaxed) == me) {
    ++section->LockCount;
    return TRUE;
  }
  if (pthread_mutex_trylock(&section->mutex) != 0) return FALSE;
  owner.store(me, std::memory_order_relaxed);
  section->LockCount = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  std::atomic_ref<DWORD> owner(section->OwnerThread);
  WINCE_CHECK(owner.load(std::memory_order_relaxed) == currentThreadId() && section->LockCount > 0);
  if (--section->LockCount == 0) {
    owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&section->mutex);
  }
}
