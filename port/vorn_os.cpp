// Start-up (module vorn_os): the program entry, the command line, the single instance, the options,
// the VM thread and the services the class image calls for fatal errors and its base folder.
#include "port/vorn_os.h"

#include <windows.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <filesystem>
#include <system_error>

#include "kernel/exceptions.h"
#include "kernel/low_memory.h"
#include "kernel/native_text.h"
#include "kernel/vorn_assert.h"
#include "net/jpl_tls.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_file.h"
#include "port/vorn_os_heap.h"
#include "port/vorn_os_locale.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"
#include "port/vorn_run_loop.h"
#include "port/vorn_settings.h"
#include "port/wince_utils.h"
#include "wma/wma.h"

#include <wince_desktop.h>
#include <wince_device.h>
#include "wince/wince_utf.h"

const char kVornUsage[] =
    "Usage:\n-tck <url> or -autotest <url>  Start the TCKRunner with the given URL.\n-tck1 <url>         Same as "
    "-tck, but only run 1 test.\n-D<name>=<value>    Set java system property\nOther arguments are passed to the "
    "VM and AMS. See Vorn Ams doumentation.\n";

namespace {

// The start-up state: written by the main thread before the VM thread exists.
// How long a second instance looks for the first instance's window.
constexpr uint32_t kDefaultInstanceWaitMs = 10000;

struct StartupState {
  uint32_t heapSize = 0;          // "-heapsize", then the Java heap's 4 MB
  bool interpret = false;         // "-interpret": no compiled code
  bool helpShown = false;         // "-help": the usage was asked for, not a run
  HANDLE closeEvent = nullptr;    // "vornclose"
  HANDLE instanceMutex = nullptr; // held for the life of the process
  uint32_t instanceWaitMs = kDefaultInstanceWaitMs;
  // The VM thread's parameter: the VM argument count and list.
  struct VmArguments {
    int count = 0;
    const char** list = nullptr;
  } vmArguments;
  // The directories of Vorn_initDirProperties.
  char* rootDir = nullptr;
  char* baseDir = nullptr;
  char* localInstallDir = nullptr;
  char* pendingInstallDir = nullptr;
};
StartupState g_startup;

// The fatal-error line: the prefix, then at most what fits before the terminator.
constexpr int kFatalLine = 1024;
constexpr char16_t kFatalPrefix[] = u"OPL_os_fatalError: ";
constexpr int kFatalPrefixLength = sizeof kFatalPrefix / sizeof kFatalPrefix[0] - 1;
static_assert(kFatalPrefixLength == 19);

size_t wideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

char16_t* copyWide(const char16_t* s, size_t n) {
  auto* copy = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}

char* copyText(std::string_view s) {
  auto* copy = static_cast<char*>(std::malloc(s.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s.data(), s.size());
  copy[s.size()] = 0;
  return copy;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// URL schemes and file name extensions are compared without regard to ASCII case.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// "-heapsize": a decimal number and an optional K/k or M/m; 0 when malformed, below 1 or beyond 32
// signed bits once scaled.
uint32_t parseHeapSize(const char* text) {
  int64_t value = 0;
  const char* p = text;
  if (*p < '0' || *p > '9') return 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return 0;
  }
  int shift = 0;
  if (*p == 'K' || *p == 'k') {
    shift = 10;
    ++p;
  } else if (*p == 'M' || *p == 'm') {
    shift = 20;
    ++p;
  }
  if (*p != 0 || value < 1) return 0;
  value <<= shift;
  if (value > INT32_MAX) return 0;
  return static_cast<uint32_t>(value);
}

// "-D" text: name=value with the "=" neither first nor last.
void defineProperty(const char* text) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr || equals == text || equals[1] == 0) {
    std::printf("vorn: -D%s ignored: a property is set with -D<name>=<value>\n", text);
    std::fflush(stdout);
    return;
  }
  std::string name(text, static_cast<size_t>(equals - text));
  Vorn_setProperty(name.c_str(), equals + 1);
}

// The directory under the root: root + leaf, owned.
char* underRoot(const char* root, const char* leaf) {
  std::string path(root != nullptr ? root : "/");
  path += leaf;
  return copyText(path);
}

// An install-directory property: a copy with a trailing slash when set, else root + leaf, stored.
char* installDir(const char* name, const char* root, const char* leaf) {
  if (const char* value = Vorn_getProperty(name)) return Vorn_ensureTrailingSlash(copyText(value));
  char* dir = underRoot(root, leaf);
  if (dir != nullptr) Vorn_setProperty(name, dir);
  return dir;
}

}  // namespace

// The line keeps its terminator inside: at most 1024 - 19 - 1 characters of the message.
void Vorn_writeFatalLine(const char* ascii) {
  char16_t line[kFatalLine];
  std::memcpy(line, kFatalPrefix, sizeof kFatalPrefix);
  int n = 0;
  for (; n < kFatalLine - kFatalPrefixLength - 1 && ascii[n] != 0; ++n) {
    line[kFatalPrefixLength + n] = static_cast<unsigned char>(ascii[n]);
  }
  line[kFatalPrefixLength + n] = 0;
  OutputDebugStringW(line);
}

extern "C" {

// ---------------------------------------------------------------------------------------------
// The command line.

char16_t** jpl_splitCommandLine(const char16_t* commandLine, int* count, const char16_t* programName) {
  auto** entries = static_cast<char16_t**>(std::calloc(kMaxCommandLineEntries, sizeof(char16_t*)));
  if (entries == nullptr) return nullptr;
  entries[0] = copyWide(programName, wideLength(programName));
  if (entries[0] == nullptr) {
    std::free(entries);
    return nullptr;
  }
  int n = 1;
  const char16_t* p = commandLine;
  while (p != nullptr) {
    while (*p == u' ' || *p == u'\n') ++p;
    if (*p == 0) break;
    const char16_t* start = p;
    const char16_t* end = nullptr;
    if (*p == u'"') {
      start = p + 1;
      end = start;
      while (*end != 0 && *end != u'"') ++end;
      if (*end == 0) break;  // unclosed: the rest is dropped
      p = end + 1;
    } else {
      while (*p != 0 && *p != u' ' && *p != u'\n') ++p;
      end = p;
    }
    if (n < kMaxCommandLineEntries) {
      entries[n] = copyWide(start, static_cast<size_t>(end - start));
      if (entries[n] == nullptr) {
        jpl_freeCommandLine(n, entries);
        return nullptr;
      }
      ++n;
    }
  }
  *count = n;
  return entries;
}

void jpl_freeCommandLine(int count, char16_t** entries) {
  if (entries == nullptr) return;
  for (int i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
}

// ---------------------------------------------------------------------------------------------
// The single instance.

void Vorn_setInstanceWindowWait(uint32_t ms) { g_startup.instanceWaitMs = ms; }

void Vorn_resetInstanceForTesting() {
  if (g_startup.instanceMutex != nullptr) CloseHandle(g_startup.instanceMutex);
  g_startup.instanceMutex = nullptr;
  g_startup.instanceWaitMs = kDefaultInstanceWaitMs;
}

int jpl_singleInstance(const char16_t* name, HWND* window) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return -1;
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    g_startup.instanceMutex = mutex;
    return 1;
  }
  CloseHandle(mutex);
  // The other instance creates its form window soon after the name; while its VM thread and UI
  // thread start that can take a while, so it is looked for until the wait has passed (a look at
  // a process that does not answer takes time of its own: the wait counts the clock, not the
  // looks). A holder that lets the name go meanwhile (it ended, or was killed) leaves it to this
  // process, which is then the first instance.
  constexpr uint32_t kLookInterval = 250;
  const DWORD lookedFrom = GetTickCount();
  HWND found = FindWindowW(name, nullptr);
  while (found == nullptr && GetTickCount() - lookedFrom < g_startup.instanceWaitMs) {
    Sleep(kLookInterval);
    mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) {
      g_startup.instanceMutex = mutex;
      return 1;
    }
    if (mutex != nullptr) CloseHandle(mutex);
    found = FindWindowW(name, nullptr);
  }
  if (found != nullptr) {
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1));
  } else {
    // A holder that has shown no window for the whole wait is stuck, not starting: this process
    // goes on as the first instance, and keeps the name open, so that the next one finds this one
    // (and its window) even after the stuck one has gone.
    g_startup.instanceMutex = CreateMutexW(nullptr, FALSE, name);
  }
  if (window != nullptr) *window = found;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Text.

char* Vorn_wideToUtf8(const char16_t* text) {
  const auto count = static_cast<int32_t>(wideLength(text));
  const int32_t size = Vorn_utf16ToUtf8(text, count, nullptr, 0);
  auto* d = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  VORN_ASSERT(d != (0));
  Vorn_utf16ToUtf8(text, count, d, size);
  return d;
}

bool Vorn_isAcceptableInstallUrl(const char* url, size_t length) {
  if (url == nullptr || length == 0 || length > kMaxInstallUrlBytes) return false;
  const std::string_view text(url, length);
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  const std::string head = asciiLower(text.substr(0, 8));
  std::string_view rest;
  if (head.starts_with("http://")) {
    rest = text.substr(7);
  } else if (head.starts_with("https://")) {
    rest = text.substr(8);
  } else if (head.starts_with("file:///")) {
    // A device path: no segment may climb above the root.
    std::string_view path = text.substr(8);
    while (!path.empty()) {
      const size_t slash = path.find('/');
      const std::string_view segment = path.substr(0, slash);
      if (segment == "..") return false;
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
    return true;
  } else {
    return false;
  }
  // A web URL names a host.
  return !rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#';
}

char* Vorn_normalizeInstallUrl(const char16_t* url) {
  std::u16string_view text(url, wideLength(url));
  std::u16string normal;
  // "file:\\" is seven characters, all replaced, so no backslash of the prefix survives as a
  // fourth slash.
  if (startsWith(text, u"file:\\\\")) {
    normal = u"file:///";
    normal += text.substr(7);
  } else if (startsWith(text, u"wsp://")) {
    normal = u"http://";
    normal += text.substr(6);
  } else {
    normal = text;
  }
  char* utf8 = Vorn_wideToUtf8(normal.c_str());
  for (char* p = utf8; *p != 0; ++p) {
    if (*p == '\\') *p = '/';
  }
  if (!Vorn_isAcceptableInstallUrl(utf8, std::strlen(utf8))) {
    std::free(utf8);
    return nullptr;
  }
  return utf8;
}

// ---------------------------------------------------------------------------------------------
// Options.

uint32_t Vorn_requestedHeapSize() { return g_startup.heapSize; }
bool Vorn_helpShown() { return g_startup.helpShown; }
void Vorn_setRequestedHeapSize(uint32_t bytes) { g_startup.heapSize = bytes; }
bool Vorn_interpretRequested() { return g_startup.interpret; }

}  // extern "C"

namespace {

// The options and what each takes after it (null: nothing); "-D<name>=<value>" besides.
struct OptionSpec {
  const char* name;
  const char* argument;
};
constexpr OptionSpec kOptions[] = {
    {"-tck", "a URL"},     {"-autotest", "a URL"},         {"-tck1", "a URL"},
    {"-heapsize", "a size"}, {"-help", nullptr},           {"-orientation", "0, 90, 180 or 270"},
    {"-ginstall", "a URL"}, {"-preinstall", "a folder of the device"}, {"-manage", nullptr},
    {"-downgrade", nullptr}, {"-interpret", nullptr},
};

const OptionSpec* optionNamed(const char* a) {
  for (const OptionSpec& o : kOptions) {
    if (std::strcmp(a, o.name) == 0) return &o;
  }
  return nullptr;
}

// What a device path of the command line names, as the file port reads it: 1 a file, 2 a folder.
int deviceEntryKind(const char* path) {
  std::u16string wide;
  if (!wince::utf8ToUtf16(path, &wide)) return 0;
  return jpl_file_exists(wide.c_str(), static_cast<int>(wide.size()), 0);
}

// "-preinstall": the folder must be one of the device; a folder of this machine is named as such,
// since that is the likeliest mistake.
int checkPreinstallFolder(const char* folder, std::string* line) {
  const int kind = deviceEntryKind(folder);
  if (kind == 2) return 0;
  std::error_code error;
  if (kind != 1 && std::filesystem::is_directory(folder, error)) {
    *line = std::string("vorn: -preinstall ") + folder + ": that is a folder of this machine; -preinstall takes a " +
            "folder of the device (" + wince::deviceRoot() + "); a suite of this machine installs with vorn " +
            "path/to/suite.jar\n";
  } else {
    *line = std::string("vorn: -preinstall ") + folder + ": " +
            (kind == 1 ? "a file, not a folder" : "no such folder on the device") + " (the device is " +
            wince::deviceRoot() + "); nothing installed\n";
  }
  return kVornNotInstalledStatus;
}

}  // namespace

extern "C" {

const char kVornOptionsHelp[] =
    "Options:\n"
    "  <suite> [<MIDlet>]     install a suite (a .jad or .jar file of this machine, or an http:, https: or\n"
    "                         file:/// URL) and run its MIDlet, the suite's only one or the launcher\n"
    "  <MIDlet>               run a MIDlet of an installed suite (its name or class) or of vorn itself\n"
    "  -ginstall <url>        install the suite at an http:, https: or file:/// URL, then show the launcher\n"
    "  -preinstall <folder>   install every suite of a folder of the device, then show the launcher\n"
    "  -manage                show the launcher (the installed suites' MIDlets)\n"
    "  -downgrade             let an install replace a suite with a lower MIDlet-Version\n"
    "  -heapsize <size>       the memory the start-up's free-memory check asks for (the Java heap is 4 MB\n"
    "                         whatever it says): bytes, or a number with K or M, 1 byte to under 2 GB,\n"
    "                         clamped to 307,200 to 8,388,608 bytes\n"
    "  -orientation <deg>     turn the screen: 0, 90, 180 or 270\n"
    "  -interpret             run every method on the interpreter, none as compiled code (by default,\n"
    "                         the class library and each suite run as machine code compiled when vorn\n"
    "                         was built and when the suite was installed)\n"
    "  -D<name>=<value>       set a system property; among them the deadlines of an install over the air,\n"
    "                         in seconds (0: none): Ams.ota-connect-timeout (30) to connect,\n"
    "                         Ams.ota-read-timeout (30) for each wait for bytes, and for the whole download\n"
    "                         Ams.ota-download-time (60) plus 1 s for every Ams.ota-download-rate (1024) bytes\n"
    "  -tck <url>, -autotest <url>  run the test suites the server at the URL hands out, one after another\n"
    "  -tck1 <url>            run one test suite from the URL\n"
    "  -help                  print this text\n"
    "Exit status: 0 ended, 2 a command line vorn does not take, 3 no such MIDlet or it could not run,\n"
    "  4 not installed, 96 a key script gave up, 255 the UI did not start.\n";

int Vorn_checkArguments(int count, char* const* arguments, std::string* line) {
  for (int i = 1; i < count; ++i) {
    const char* a = arguments[i];
    if (a[0] != '-' || std::strncmp(a, "-D", 2) == 0) continue;
    const OptionSpec* option = optionNamed(a);
    if (option == nullptr) {
      *line = std::string("vorn: unknown option ") + a + " (vorn -help lists the options)\n";
      return kVornUsageStatus;
    }
    if (option->argument == nullptr) continue;
    // An option in the argument's place means the argument was left out.
    const char* value = i + 1 < count ? arguments[i + 1] : nullptr;
    if (value == nullptr || optionNamed(value) != nullptr || std::strncmp(value, "-D", 2) == 0) {
      *line = std::string("vorn: ") + a + " needs " + option->argument + " after it (vorn -help lists the options)\n";
      return kVornUsageStatus;
    }
    ++i;
    if (std::strcmp(a, "-preinstall") == 0) {
      if (const int status = checkPreinstallFolder(value, line); status != 0) return status;
    }
  }
  return 0;
}

const char** Vorn_parseOptions(int count, char** arguments, int* outCount) {
  VORN_ASSERT(arguments != (0));
  auto** passed = static_cast<const char**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  VORN_ASSERT(passed != (0));
  Vorn_setProperty("com.vorn.ams.Main.manager", "com.vorn.ams.Manager");
  g_startup.helpShown = false;
  g_startup.interpret = false;
  int n = 0;
  for (int i = 1; i < count; ++i) {
    const char* a = arguments[i];
    const bool hasValue = i + 1 < count;
    if (std::strcmp(a, "-tck") == 0 || std::strcmp(a, "-autotest") == 0 || std::strcmp(a, "-tck1") == 0) {
      if (hasValue) {
        Vorn_setProperty("TCKRunnerMIDP.URL", arguments[++i]);
        Vorn_setProperty("com.vorn.ams.Main.manager", "com.vorn.ams.TCKRunner");
      }
      if (std::strcmp(a, "-tck1") == 0) Vorn_setProperty("TCKRunnerMIDP.single", "1");
    } else if (std::strncmp(a, "-D", 2) == 0) {
      defineProperty(a + 2);
    } else if (std::strcmp(a, "-heapsize") == 0) {
      if (!hasValue) continue;
      const uint32_t size = parseHeapSize(arguments[++i]);
      if (size != 0) {
        g_startup.heapSize = size < kMinHeapSize ? kMinHeapSize : size > kMaxHeapSize ? kMaxHeapSize : size;
      } else {
        std::printf("vorn: -heapsize %s ignored: give bytes, or a number with K or M, 1 byte to under 2 GB (it is "
                    "clamped to 307,200 to 8,388,608 bytes)\n",
                    arguments[i]);
        std::fflush(stdout);
      }
    } else if (std::strcmp(a, "-interpret") == 0) {
      g_startup.interpret = true;
    } else if (std::strcmp(a, "-help") == 0) {
      std::printf("%s%s%s", kVornUsage, kVornOptionsHelp, WinceDesktop_Help().c_str());
      std::fflush(stdout);
      g_startup.helpShown = true;
    } else if (std::strcmp(a, "-orientation") == 0) {
      if (!hasValue) continue;
      const char* degrees = arguments[++i];
      int value = -1;
      for (const int allowed : {0, 90, 180, 270}) {
        if (std::to_string(allowed) == degrees) value = allowed;
      }
      if (value < 0) {
        std::printf("vorn: -orientation %s ignored: use 0, 90, 180 or 270\n", degrees);
        std::fflush(stdout);
      } else {
        jpl_setScreenRotation(value);
      }
    } else {
      passed[n++] = a;
    }
  }
  *outCount = n;
  return passed;
}

int Vorn_loadRegistryProperties() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Quendrix Java\\Properties\\", 0, nullptr, 0, 0, nullptr,
                      &key, &disposition) != ERROR_SUCCESS) {
    return 0;
  }
  if (disposition == REG_CREATED_NEW_KEY) {
    RegCloseKey(key);
    return 1;
  }
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    BYTE data[256];
    DWORD nameLength = 256;
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    const LONG r = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ || nameLength == 0) continue;
    // The data as UTF-16 units, up to its terminator or its end.
    std::u16string value;
    for (DWORD i = 0; i + 1 < dataSize; i += 2) {
      const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
      if (unit == 0) break;
      value += unit;
    }
    name[nameLength < 256 ? nameLength : 255] = 0;
    char* name8 = Vorn_wideToUtf8(name);
    char* value8 = Vorn_wideToUtf8(value.c_str());
    Vorn_setProperty(name8, value8);
    std::free(name8);
    std::free(value8);
  }
  RegCloseKey(key);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The VM thread.

HANDLE Vorn_startVmThread(int count, const char** arguments) {
  g_startup.heapSize = kJavaHeapSize;
  g_startup.vmArguments.count = count;
  g_startup.vmArguments.list = arguments;
  return CreateThread(nullptr, kVmThreadStack, Vorn_vmThread, &g_startup.vmArguments,
                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

DWORD Vorn_vmThread(LPVOID parameter) {
  auto* vm = static_cast<StartupState::VmArguments*>(parameter);
  // The heap: on the phone taken from this thread's stack; here from the low region, where every
  // address a Java word holds must lie.
  const uint32_t heapSize = (g_startup.heapSize + 3) & ~3u;
  void* heap = Vorn_lowAllocAligned(heapSize, 32);
  if (heap != nullptr) Vorn_setJavaHeapRegion(heap, heapSize);
  // The device maker's text names the platform for MIDlets.
  WCHAR oem[100] = {};
  if (SystemParametersInfoW(SPI_GETOEMINFO, 100, oem, 0)) {
    char text[101] = {};
    bool convertible = true;
    for (int i = 0; i < 100 && oem[i] != 0; ++i) {
      convertible = convertible && oem[i] < 0x80;
      text[i] = static_cast<char>(oem[i]);
    }
    if (convertible && text[0] != 0) Vorn_setProperty("microedition.platform", text);
  }
  if (const char* smsc = wma_getSmsc()) Vorn_setProperty("wireless.messaging.sms.smsc", smsc);
  // Settings of the device's files and of installs that vorn cannot use are named and go before
  // anything reads them.
  Vorn_checkSettings();
  Vorn_initDirProperties();
  // The kernel's fatal halt reports through the fatal-error line.
  vorn::setFatalHandler([](const char* text, vorn::ObjectHeader*) { Vorn_writeFatalLine(text != nullptr ? text : ""); });
  Vorn_vmRunLoop(vm->count, vm->list);
  Vorn_freeDirProperties();
  if (heap != nullptr) {
    Vorn_setJavaHeapRegion(nullptr, 0);
    Vorn_lowFree(heap);
  }
  // The program may end as soon as the close event is set, before this thread has ended: what the
  // TLS library keeps for the thread is given back first.
  jpl_tls_threadEnd();
  if (g_startup.closeEvent != nullptr) SetEvent(g_startup.closeEvent);
  return 0;
}

char* Vorn_ensureTrailingSlash(char* path) {
  const size_t n = path != nullptr ? std::strlen(path) : 0;
  std::string fixed = n == 0 ? std::string("/") : std::string(path, n);
  if (fixed.back() != '/' && fixed.back() != '\\') fixed += '/';
  char* copy = copyText(fixed);
  if (copy == nullptr) return path;
  std::free(path);
  return copy;
}

void Vorn_initDirProperties() {
  const char* root = Vorn_getProperty("File.rootdir");
  if (root != nullptr && std::strcmp(root, "/") == 0) root = "/Windows";
  g_startup.rootDir = Vorn_ensureTrailingSlash(root != nullptr ? copyText(root) : nullptr);
  if (g_startup.rootDir != nullptr) Vorn_setProperty("File.rootdir", g_startup.rootDir);
  const char* base = Vorn_getProperty("File.basedir");
  if (base != nullptr && std::strcmp(base, "/Installed/") == 0) {
    g_startup.baseDir = underRoot(g_startup.rootDir, "appdb/");
    if (g_startup.baseDir != nullptr) Vorn_setProperty("File.basedir", g_startup.baseDir);
  } else {
    g_startup.baseDir = Vorn_ensureTrailingSlash(base != nullptr ? copyText(base) : nullptr);
  }
  g_startup.localInstallDir = installDir("Ams.local-install-dir", g_startup.rootDir, "LocalInstall/");
  g_startup.pendingInstallDir = installDir("Ams.pending-install-dir", g_startup.rootDir, "PendingInstall/");
}

void Vorn_freeDirProperties() {
  for (char** dir : {&g_startup.rootDir, &g_startup.baseDir, &g_startup.localInstallDir, &g_startup.pendingInstallDir}) {
    std::free(*dir);
    *dir = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The main thread.

}  // extern "C"

namespace {

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// The suite the command line names for the application manager to install (a JAD or JAR: a URL,
// or a path ending in .jad or .jar), as the manager picks it: the first argument that is neither
// an option nor an option's value. -1 when there is none.
int suiteArgument(int count, char* const* arguments) {
  for (int i = 1; i < count; ++i) {
    const char* a = arguments[i];
    if (a[0] == '-') {
      const OptionSpec* option = optionNamed(a);
      if (option != nullptr && option->argument != nullptr) ++i;
      continue;
    }
    const std::string lower = asciiLower(a);
    const std::string_view path = std::string_view(lower).substr(0, lower.find('?'));
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("file:") ||
        path.ends_with(".jad") || path.ends_with(".jar")) {
      return i;
    }
    return -1;  // a MIDlet's name
  }
  return -1;
}

bool isUrl(std::string_view text) { return text.find("://") != std::string_view::npos || text.starts_with("file:"); }

// A second vorn: what the command line asks of the one that runs. An install (-ginstall URL, or a
// suite URL in place of a MIDlet) is handed over and that vorn installs it as -ginstall does; a
// file of this machine is not (the running vorn reads only the device's files). The exit status.
int handOver(HWND other, int count, char16_t* const* wide, char* const* utf8, int urlIndex) {
  char* url = nullptr;
  if (urlIndex >= 0) {
    url = copyText(utf8[urlIndex]);
  } else if (const int suite = suiteArgument(count, utf8); suite >= 0) {
    if (!isUrl(utf8[suite])) {
      say(std::string("vorn: vorn runs already and takes only URLs from another vorn; ") + utf8[suite] +
          " was not installed (end the running vorn first, or copy the file into the device's Temp folder and "
          "choose it in the launcher's Install)\n");
      return kVornNotInstalledStatus;
    }
    url = Vorn_normalizeInstallUrl(wide[suite]);
    if (url == nullptr) {
      say(std::string("vorn: ") + utf8[suite] + " was not handed to the vorn that runs already: not an http:, " +
          "https: or file:/// URL\n");
      return kVornUsageStatus;
    }
  }
  if (url == nullptr) {
    say("vorn: vorn runs already; brought it to the front\n");
    return 0;
  }
  COPYDATASTRUCT record{};
  record.dwData = kInstallHandOver;
  record.cbData = static_cast<DWORD>(std::strlen(url));
  record.lpData = url;
  SendMessageW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
  say(std::string("vorn: handed ") + url + " to the vorn that runs already\n");
  std::free(url);
  return 0;
}

// Waits for `object` until the ending's deadline (from now while no ending has begun); false when
// the deadline came first. (A deadline that comes earlier meanwhile, once the last run has ended,
// is not waited for: the later one bounds the wait as well.)
bool waitWithinEnding(HANDLE object) {
  const int64_t deadline = Vorn_endingDeadline();
  const int64_t left = deadline < 0 ? kVornTeardownMs : deadline - OPL_os_monotonicMillis();
  return WaitForSingleObject(object, static_cast<DWORD>(std::clamp<int64_t>(left, 0, INT32_MAX))) == WAIT_OBJECT_0;
}

// Waits for the VM thread to finish: as long as the run lasts, then until the ending's deadline.
// Past it, whatever still runs (a native that waits for a thread that never answers) does not
// keep the program from ending: the process ends here (Vorn_endingStatus).
void awaitVmThread(HANDLE thread) {
  const HANDLE waits[2] = {g_startup.closeEvent, Vorn_endingEvent()};
  const bool closed = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 ||
                      waitWithinEnding(g_startup.closeEvent);
  // The thread sets "vornclose" as its last step; its end is awaited so that nothing of it runs
  // while the process ends.
  if (closed && waitWithinEnding(thread)) return;
  std::fprintf(stderr, "vorn: the VM thread did not finish ending in time; vorn ends it now\n");
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(Vorn_endingStatus() & 0xFF);
}

// The first instance: the options, the free-memory check and the VM thread; the exit status.
int runFirstInstance(int count, char** utf8) {
  int result = 0;
  int vmCount = 0;
  const char** vmArguments = Vorn_parseOptions(count, utf8, &vmCount);
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  const uint64_t need = static_cast<uint64_t>(g_startup.heapSize) + 65536;
  if (Vorn_helpShown()) {
    // Whoever asks for the usage reads it: no run follows.
  } else if (memory.dwAvailPhys > need) {
    g_startup.closeEvent = CreateEventW(nullptr, FALSE, FALSE, u"vornclose");
    HANDLE thread = Vorn_startVmThread(vmCount, vmArguments);
    if (thread != nullptr) {
      awaitVmThread(thread);
      CloseHandle(thread);
      result = Vorn_lastExitStatus();
    }
    CloseHandle(g_startup.closeEvent);
    g_startup.closeEvent = nullptr;
  } else {
    std::printf("vorn: Memory not enough : avil %llu, need %llu\n", static_cast<unsigned long long>(memory.dwAvailPhys),
                static_cast<unsigned long long>(need));
    std::fflush(stdout);
  }
  std::free(vmArguments);
  return result;
}

}  // namespace

extern "C" {

int Vorn_main(int count, char16_t** arguments) {
  HWND other = nullptr;
  const int instance = jpl_singleInstance(kInstanceName, &other);
  if (instance < 0) return 0;
  auto** utf8 = static_cast<char**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  if (utf8 == nullptr) return -1;
  for (int i = 0; i < count; ++i) utf8[i] = Vorn_wideToUtf8(arguments[i]);
  // A command line that cannot be carried out is answered before anything runs or is handed over.
  std::string problem;
  int result = Vorn_checkArguments(count, utf8, &problem);
  // The install URL goes on normalised; one that is neither a web nor a device file URL is neither
  // handed on nor run. The last -ginstall counts.
  int urlIndex = -1;
  for (int i = 2; result == 0 && i < count; ++i) {
    if (std::strcmp(utf8[i - 1], "-ginstall") != 0) continue;
    char* url = Vorn_normalizeInstallUrl(arguments[i]);
    if (url == nullptr) {
      problem = std::string("vorn: -ginstall ") + utf8[i] + ": not an http:, https: or file:/// URL (a suite file " +
                "of this machine installs with vorn " + utf8[i] + ")\n";
      result = kVornUsageStatus;
      break;
    }
    std::free(utf8[i]);
    utf8[i] = url;
    urlIndex = i;
  }
  if (result != 0) {
    say(problem);
  } else if (instance == 0 && other != nullptr) {
    result = handOver(other, count, arguments, utf8, urlIndex);
  } else {
    if (instance == 0) {
      say("vorn: another vorn holds \"Vorn_NativeUI\" but has shown no window for " +
          std::to_string(g_startup.instanceWaitMs / 1000) + " s; this one starts in its place\n");
    }
    result = runFirstInstance(count, utf8);
  }
  for (int i = 0; i < count; ++i) std::free(utf8[i]);
  std::free(utf8);
  return result;
}

const char16_t* Vorn_startupCommandLine(const char16_t* given) {
  // Both paths are fixed: they do not follow "File.basedir". The database's list is read as its
  // recovery reads it, which runs only later, in Java: a change stopped while it replaced
  // selector.utf leaves the committed list in selector.new (or, from earlier builds,
  // selector.utf.new) and no selector.utf, and that device has run suites all the same.
  static constexpr const char16_t* kLists[] = {u"\\Windows\\appdb\\selector.utf",
                                               u"\\Windows\\appdb\\selector.new",
                                               u"\\Windows\\appdb\\selector.utf.new"};
  static constexpr char16_t kPreinstall[] = u"\\Windows\\JPreinstall\\";
  for (const char16_t* list : kLists) {
    if (jpl_file_exists(list, static_cast<int>(wideLength(list)), 0) == 1) return given;
  }
  if (jpl_file_exists(kPreinstall, static_cast<int>(wideLength(kPreinstall)), 0) == 2) {
    return u"-preinstall \\Windows\\JPreinstall\\ -manage";
  }
  return given;
}

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  jpl_deviceinfo_load();
  Vorn_loadRegistryProperties();
  // The UI language gives "microedition.locale" before the first MIDlet can read it (a -D option
  // still overrides it); the language module it loads stays for the menus and prompts.
  Vorn_loadResourceModule();
  const char16_t* line = Vorn_startupCommandLine(commandLine);
  int count = 0;
  char16_t** wArgv = jpl_splitCommandLine(line, &count, u"vorn.exe");
  VORN_ASSERT(wArgv != (0));
  const int result = Vorn_main(count, wArgv);
  jpl_freeCommandLine(count, wArgv);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Services of the class image.

void OPL_os_fatalError(vorn::StringObject* message) {
  char ascii[kFatalLine] = {};
  if (message != nullptr) Vorn_utf16ToAscii(message->chars(), message->count, ascii, kFatalLine);
  Vorn_writeFatalLine(ascii);
}

const char* OPL_os_getBaseDir() { return Vorn_getProperty("File.basedir"); }

}  // extern "C"
