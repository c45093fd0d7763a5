// Start-up (module vorn_os): the program entry, the command line, the single instance, the options,
// the VM thread and the services the class image calls for fatal errors and its base folder.
#include "port/vorn_os.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/exceptions.h"
#include "kernel/low_memory.h"
#include "kernel/native_text.h"
#include "kernel/vorn_assert.h"
#include "net/jpl_tls.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_file.h"
#include "port/vorn_os_heap.h"
#include "port/vorn_os_locale.h"
#include "port/vorn_properties.h"
#include "port/vorn_run_loop.h"
#include "port/wince_utils.h"
#include "wma/wma.h"

#include <wince_desktop.h>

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
  if (equals == nullptr || equals == text || equals[1] == 0) return;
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
  // The other instance creates its form window soon after the mutex; while its VM thread and UI
  // thread start that can take a while, so it is looked for until the wait has passed. Running a
  // second full instance beside it would share the application database, so that never happens.
  constexpr uint32_t kLookInterval = 250;
  HWND found = FindWindowW(name, nullptr);
  for (uint32_t waited = 0; found == nullptr && waited < g_startup.instanceWaitMs; waited += kLookInterval) {
    Sleep(kLookInterval);
    found = FindWindowW(name, nullptr);
  }
  if (found != nullptr) SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1));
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
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
  };
  const std::string head = lower(text.substr(0, 8));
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

const char* Vorn_unknownOption(int count, char* const* arguments) {
  // The options and whether each takes a value; "-D<name>=<value>" besides.
  static const std::pair<const char*, bool> kOptions[] = {
      {"-tck", true},      {"-autotest", true},     {"-tck1", true},     {"-heapsize", true}, {"-help", false},
      {"-orientation", true}, {"-ginstall", true}, {"-preinstall", true}, {"-manage", false},
      {"-downgrade", false},
  };
  for (int i = 1; i < count; ++i) {
    const char* a = arguments[i];
    if (a[0] != '-' || std::strncmp(a, "-D", 2) == 0) continue;
    bool known = false;
    for (const auto& [name, takesValue] : kOptions) {
      if (std::strcmp(a, name) != 0) continue;
      known = true;
      if (takesValue) ++i;
      break;
    }
    if (!known) return a;
  }
  return nullptr;
}

const char** Vorn_parseOptions(int count, char** arguments, int* outCount) {
  VORN_ASSERT(arguments != (0));
  auto** passed = static_cast<const char**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  VORN_ASSERT(passed != (0));
  Vorn_setProperty("com.vorn.ams.Main.manager", "com.vorn.ams.Manager");
  g_startup.helpShown = false;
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
      if (size != 0) g_startup.heapSize = size < kMinHeapSize ? kMinHeapSize : size > kMaxHeapSize ? kMaxHeapSize : size;
    } else if (std::strcmp(a, "-help") == 0) {
      std::printf("%s%s", kVornUsage, WinceDesktop_Help().c_str());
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
        std::printf("-orientation %s ignored: use 0, 90, 180 or 270\n", degrees);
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

int Vorn_main(int count, char16_t** arguments) {
  HWND other = nullptr;
  const int instance = jpl_singleInstance(kInstanceName, &other);
  if (instance < 0) return 0;
  auto** utf8 = static_cast<char**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  if (utf8 == nullptr) return -1;
  int urlIndex = -1;
  bool refused = false;
  for (int i = 0; i < count; ++i) {
    const bool isUrl = i > 0 && std::u16string_view(arguments[i - 1]) == u"-ginstall";
    if (isUrl) {
      utf8[i] = Vorn_normalizeInstallUrl(arguments[i]);
      if (utf8[i] != nullptr) {
        urlIndex = i;
        continue;
      }
      // An install URL that is neither a web nor a device file URL is not handed on.
      char* shown = Vorn_wideToUtf8(arguments[i]);
      std::printf("vorn: install URL refused: %s\n", shown);
      std::fflush(stdout);
      std::free(shown);
      refused = true;
      utf8[i] = copyText("");
      continue;
    }
    utf8[i] = Vorn_wideToUtf8(arguments[i]);
  }
  int result = refused ? 1 : 0;
  const char* unknown = refused ? nullptr : Vorn_unknownOption(count, utf8);
  if (unknown != nullptr) {
    std::printf("vorn: unknown option %s (vorn -help lists the options)\n", unknown);
    std::fflush(stdout);
    result = kVornUsageStatus;
  } else if (instance == 0) {
    if (other == nullptr) {
      std::printf("vorn: another instance holds \"Vorn_NativeUI\" but shows no window; not starting a second one\n");
      std::fflush(stdout);
      result = 1;
    } else if (urlIndex >= 0) {
      COPYDATASTRUCT record{};
      record.dwData = kInstallHandOver;
      record.cbData = static_cast<DWORD>(std::strlen(utf8[urlIndex]));
      record.lpData = utf8[urlIndex];
      SendMessageW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
      std::printf("vorn: handed %s to the vorn that runs already\n", utf8[urlIndex]);
      std::fflush(stdout);
    } else {
      std::printf("vorn: vorn runs already; brought it to the front\n");
      std::fflush(stdout);
    }
  } else if (!refused) {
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
        WaitForSingleObject(g_startup.closeEvent, INFINITE);
        // The thread sets "vornclose" as its last step; its end is awaited so that nothing of it
        // runs while the process ends.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        result = Vorn_lastExitStatus();
      }
      CloseHandle(g_startup.closeEvent);
      g_startup.closeEvent = nullptr;
    } else {
      std::printf("Memory not enough : avil %llu, need %llu\n", static_cast<unsigned long long>(memory.dwAvailPhys),
                  static_cast<unsigned long long>(need));
      std::fflush(stdout);
    }
    std::free(vmArguments);
  }
  for (int i = 0; i < count; ++i) std::free(utf8[i]);
  std::free(utf8);
  return result;
}

const char16_t* Vorn_startupCommandLine(const char16_t* given) {
  // Both paths are fixed: they do not follow "File.basedir".
  static constexpr char16_t kSelector[] = u"\\Windows\\appdb\\selector.utf";
  static constexpr char16_t kPreinstall[] = u"\\Windows\\JPreinstall\\";
  if (jpl_file_exists(kSelector, static_cast<int>(wideLength(kSelector)), 0) != 1 &&
      jpl_file_exists(kPreinstall, static_cast<int>(wideLength(kPreinstall)), 0) == 2) {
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
