// Start-up of vorn (module vorn_os): the program entry on the main thread, the command line, the
// single instance with its install hand-over, the options, the VM thread, and the small services
// that the class image calls for its fatal errors and its base folder.
//
// The main thread fills the property store and the start-up state before the VM thread exists and
// then only waits on "vornclose"; from then on the VM thread owns both.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kernel/object_model.h"

// At most this many command-line entries, the program name included.
inline constexpr int kMaxCommandLineEntries = 20;
// The name of the single-instance mutex, which is also the form window's class.
inline constexpr const char16_t* kInstanceName = u"Vorn_NativeUI";
// The dwData of the install hand-over record sent with WM_COPYDATA.
inline constexpr ULONG_PTR kInstallHandOver = 0x8002;
// Longest install URL handed over or accepted, in UTF-8 bytes without terminator.
inline constexpr uint32_t kMaxInstallUrlBytes = 2048;
// The Java heap's size bounds that "-heapsize" is clamped to.
inline constexpr uint32_t kMinHeapSize = 307200;
inline constexpr uint32_t kMaxHeapSize = 8388608;
// The VM thread's stack reservation: on the phone the 4 MB heap plus 64 KB for its own frames.
inline constexpr uint32_t kVmThreadStack = 0x410000;

extern "C" {

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showMode);

// The command line start-up uses: on a device that has never run suites (its application
// database has no list: neither "selector.utf" nor a committed "selector.new" is a file) but has
// the pre-install folder, the pre-install line "-preinstall \Windows\JPreinstall\ -manage" in
// place of the given one.
const char16_t* Vorn_startupCommandLine(const char16_t* given);

// Splits the command line (null or empty: only the program name). Entry 0 is a copy of the program
// name; tokens are separated by spaces and line feeds, a token that starts with a double quote runs
// to the next one (without the quotes), an unclosed quote drops the rest; at most 20 entries.
// Null when an allocation fails.
char16_t** jpl_splitCommandLine(const char16_t* commandLine, int* count, const char16_t* programName);
void jpl_freeCommandLine(int count, char16_t** entries);

// -1 the mutex cannot be created; 1 first instance (the mutex stays held; also when the holder let
// the name go during the wait); 0 another instance holds the name: *window is its form window, or
// 0 when none appeared within the wait (see Vorn_setInstanceWindowWait), and this process then goes
// on as the first instance, holding the name beside the stuck holder.
int jpl_singleInstance(const char16_t* name, HWND* window);

// The start-up on the main thread: 0 when it ran (or handed over) as it should; the usage status
// when the command line or an install URL was refused; -1 when the argument array cannot be
// allocated. A VM that ran gives its last exit status instead of 0.
int Vorn_main(int count, char16_t** arguments);

// New UTF-8 text (caller frees with free).
char* Vorn_wideToUtf8(const char16_t* text);
// The install URL as it is handed over: "file:\\" becomes "file:///", "wsp://" becomes "http://",
// every backslash "/", in UTF-8 (caller frees). Null when the result is not an acceptable install
// URL (Vorn_isAcceptableInstallUrl).
char* Vorn_normalizeInstallUrl(const char16_t* url);
// Whether UTF-8 bytes (no terminator needed) are an install URL that the program takes from outside:
// 1 to kMaxInstallUrlBytes bytes, no control characters, and "http://" or "https://" with a host,
// or "file:///" with a path that never climbs above the root ("..").
bool Vorn_isAcceptableInstallUrl(const char* url, size_t length);

// vorn's exit statuses for a command line it does not take: an unknown option, an option without
// its argument or with one of the wrong form (kVornUsageStatus); a -preinstall folder that is not
// a folder of the device (kVornNotInstalledStatus, as for a suite that could not be installed).
constexpr int kVornUsageStatus = 2;
constexpr int kVornNotInstalledStatus = 4;
// Looks at the command line (from index 1) before anything runs: 0 when it can be carried out,
// else the exit status and, in *line, the one line that says why (with its line feed).
int Vorn_checkArguments(int count, char* const* arguments, std::string* line);
// The options vorn takes, one a line, as "-help" prints them after the usage.
extern const char kVornOptionsHelp[];

// Reads the options (from index 1) into properties and settings; returns the arguments passed on to
// the VM (pointers into `arguments`) and their number in *outCount. The array is freed with free.
// "-help" prints the usage and makes Vorn_helpShown true: the program then ends without a run.
const char** Vorn_parseOptions(int count, char** arguments, int* outCount);
bool Vorn_helpShown();
// The heap size that "-heapsize" set (0 until then), as the free-memory check uses it.
uint32_t Vorn_requestedHeapSize();
void Vorn_setRequestedHeapSize(uint32_t bytes);
// Whether "-interpret" asked for every method to run on the interpreter.
bool Vorn_interpretRequested();

// Every REG_SZ value of HKLM "SOFTWARE\Apps\Quendrix Java\Properties\" becomes a property. 1 when
// the key could be opened or created, else 0.
int Vorn_loadRegistryProperties();

// Starts the VM thread over the VM argument list; the handle (not kept by the caller).
HANDLE Vorn_startVmThread(int count, const char** arguments);
DWORD Vorn_vmThread(LPVOID parameter);

void Vorn_initDirProperties();
void Vorn_freeDirProperties();
// An owned path that ends in "/" or "\" (the given one is freed; null or empty gives "/").
char* Vorn_ensureTrailingSlash(char* path);

// Writes "OPL_os_fatalError: " and the message to the debug output; the caller halts.
void OPL_os_fatalError(vorn::StringObject* message);
// The same line for ASCII text (the kernel's fatal halt).
void Vorn_writeFatalLine(const char* ascii);
// "File.basedir".
const char* OPL_os_getBaseDir();

// How long a second instance waits for the first instance's form window (ms, default 10000).
void Vorn_setInstanceWindowWait(uint32_t ms);
// Gives the instance name back and the wait its default: for test fixtures, since a process keeps
// the name until it ends.
void Vorn_resetInstanceForTesting();

}  // extern "C"

// The usage text of "-help".
extern const char kVornUsage[];
