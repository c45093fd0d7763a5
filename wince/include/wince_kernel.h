// Included through <windows.h>.
//
// The platform's core services: error codes, kernel objects (threads, events, mutexes) and their
// waits, critical sections, time, the one-shot multimedia timer and the memory status.
//
// Kernel objects live in one process-wide handle table. A handle is an opaque number that is never
// reused, so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching another object.
// Every time-out, sleep and timer deadline is measured by the stand-in's clock (wince_clock.h),
// which tests may replace with a fake one.
#pragma once

#include <pthread.h>

// ---- Errors (GetLastError, registry results) ----
#define ERROR_SUCCESS 0
#define NO_ERROR 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_NOT_SUPPORTED 50
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_BAD_PATHNAME 161
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_NOT_OWNER 288
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_INDEX 1413
#define ERROR_DATATYPE_MISMATCH 1629

DWORD GetLastError();
void SetLastError(DWORD error);  // the last error is kept per thread

// ---- HRESULT ----
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// A Win32 error code as a failure HRESULT of FACILITY_WIN32 (0 stays 0).
inline HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? (HRESULT)0 : (HRESULT)((error & 0xFFFF) | 0x80070000U);
}

// ---- Handles ----
typedef struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24, "SECURITY_ATTRIBUTES is laid out as on 64-bit Windows");

// Closes a handle of any kernel object kind (thread, event, mutex, and the later families' files).
// The object lives on while another handle or a waiting thread still refers to it.
BOOL CloseHandle(HANDLE handle);

// ---- Threads ----
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004
// The stack size given to CreateThread is the size reserved for the thread's stack. The thread
// gets exactly that much (rounded up to whole pages); without the flag it gets the host's default
// stack, or the given size when that is larger.
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

// The platform's eight thread priorities; a smaller number is more urgent.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define STILL_ACTIVE 0x00000103

// A thread handle is signalled when the thread has returned from its start routine; its exit code
// is the routine's result (STILL_ACTIVE until then). Creation flags other than
// STACK_SIZE_PARAM_IS_A_RESERVATION fail with ERROR_NOT_SUPPORTED.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The pseudo-handle of the calling thread, accepted by the thread functions below; CloseHandle
// ignores it.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
// Priorities are recorded, not applied: the host schedules every thread alike.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// ---- Events and mutexes ----
// Named objects share one name space (names compare exactly, case included). Creating an object
// whose name exists yields a new handle to the existing object, its parameters ignored, with the
// last error ERROR_ALREADY_EXISTS; a name held by an object of the other kind fails with
// ERROR_INVALID_HANDLE. A new object leaves the last error 0. A name lives as long as a handle of
// its object.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
// EVENT_SET and EVENT_RESET; EVENT_PULSE is not supported (FALSE, ERROR_NOT_SUPPORTED).
BOOL EventModify(HANDLE event, DWORD function);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes are recursive: the owner may wait on its mutex again and releases it as often.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);  // FALSE with ERROR_NOT_OWNER unless the caller owns it

// ---- Waits ----
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000
#define WAIT_ABANDONED 0x00000080
#define WAIT_TIMEOUT 258
#define WAIT_FAILED 0xFFFFFFFF
#define MAXIMUM_WAIT_OBJECTS 64

// Waits until the object is signalled (WAIT_OBJECT_0; an auto-reset event is reset and a mutex
// taken by the wait) or the time-out in milliseconds has passed (WAIT_TIMEOUT). A handle that is
// not a waitable object gives WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// As on the platform, only waitAll FALSE: the result is WAIT_OBJECT_0 + the lowest index of a
// signalled object.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds);
// Sleep(0) gives way to other threads; Sleep(INFINITE) never returns.
void Sleep(DWORD milliseconds);

// ---- Critical sections (recursive, owned by one thread at a time) ----
typedef struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
  DWORD OwnerThread;  // id of the owning thread, 0 when free
  DWORD LockCount;    // how often the owner has entered
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section that the calling thread does not own is a fault of the caller and stops the
// process with the assertion report.
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// ---- Time ----
typedef struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 = January
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// 100-nanosecond intervals since 1601-01-01 00:00.
typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;
static_assert(sizeof(FILETIME) == 8 && alignof(FILETIME) == 4, "FILETIME is two 32-bit halves");

// Milliseconds of the clock's monotonic count; wraps after 2^32 ms like the phone's.
DWORD GetTickCount();
void GetLocalTime(LPSYSTEMTIME time);
// Sets the device's local time. With the host's clock this moves the device's time by an offset
// (the host's clock is never changed); with a fake clock it sets the fake wall clock. FALSE with
// ERROR_INVALID_PARAMETER for an impossible date.
BOOL SetLocalTime(const SYSTEMTIME* time);
// The day of the week is ignored on input and computed on output. Years 1601 to 30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);

// ---- Multimedia timer ----
typedef UINT MMRESULT;
typedef void(CALLBACK* LPTIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR dw1,
                                       DWORD_PTR dw2);
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIMERR_NOERROR 0
#define MMSYSERR_INVALPARAM 11

// One-shot timers (TIME_ONESHOT | TIME_CALLBACK_FUNCTION) only; other kinds give 0. The callback
// runs once, on the timer thread (one thread serves every timer), when the clock has reached
// `delay` milliseconds from now; a delay of 0 fires as soon as that thread gets to it. The result
// is the timer id (never 0, never reused).
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
// Cancels a timer that has not fired yet: TIMERR_NOERROR; MMSYSERR_INVALPARAM for an unknown id
// or one that has already fired.
MMRESULT timeKillEvent(UINT timerId);

// ---- Memory status ----
typedef struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
static_assert(sizeof(MEMORYSTATUS) == 56, "MEMORYSTATUS is laid out as on 64-bit Windows");

// Physical memory and swap from the host's /proc/meminfo; the virtual figures are those of a
// 64-bit process of the platform (128 TB, less what this process maps).
void GlobalMemoryStatus(LPMEMORYSTATUS status);

// ---- Heaps ----
// The process's heap: the host's allocator, the one heap there is.
HANDLE GetProcessHeap();
// Gives the heap's free memory back to the system where it can (the host allocator's trim): what a
// large passing allocation left is not kept. Returns the heap's free bytes that remain committed
// (a stand-in for the platform's largest free block), at least 1; 0 for another heap.
UINT HeapCompact(HANDLE heap, DWORD flags);
