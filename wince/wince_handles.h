// The stand-in's kernel objects and their handle table, shared by the families that hand out
// handles closed with CloseHandle (threads, events and mutexes here; files later).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace wince {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// An object that the wait functions accept. Both methods run under kernelLock(); acquire is
// called once a wait has chosen the object (an auto-reset event resets, a mutex is taken).
class WaitableObject : public KernelObject {
 public:
  virtual bool isSignalledFor(DWORD threadId) const = 0;
  virtual void acquire(DWORD threadId) = 0;
};

// Adds an object to the table and returns its new handle (never 0, never reused).
HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// The lock under which every waitable object's state changes, and the condition variable that is
// notified (notify_all) after every change that may end a wait. Waits follow the clock protocol
// of wince_clock.h on this pair.
std::mutex& kernelLock();
std::condition_variable& kernelChanged();

// The folder through which processes share window lookups and named mutexes (made when missing):
// the IPC folder of wince_ui_testing.h.
std::string sharedObjectFolder();

}  // namespace wince
