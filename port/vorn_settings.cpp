// The check of the device's file and install settings (port/vorn_settings.h).
#include "port/vorn_settings.h"

#include <climits>
#include <cstdio>
#include <string>

#include "port/vorn_file.h"
#include "port/vorn_properties.h"

namespace {

enum class Kind {
  kSize,     // Vorn_parseSize
  kSeconds,  // a whole number of at most 9 digits, as the installer reads it
  kFolder,   // an absolute device path that the file port converts
};

struct Setting {
  const char* name;
  Kind kind;
  const char* fallback;  // what holds in its place, as the line names it
};

// Every "File.*" and "Ams.*" setting vorn reads, one row each.
constexpr Setting kSettings[] = {
    {"File.basedir", Kind::kFolder, "/Windows/appdb/"},
    {"File.rootdir", Kind::kFolder, "/Windows/"},
    {"File.localroots", Kind::kFolder, "/"},
    {"File.maxStorageSize", Kind::kSize, "no quota"},
    {"File.suiteStorageSize", Kind::kSize, "4M"},
    {"File.sharedStorageSize", Kind::kSize, "32M"},
    {"File.cardStorageSize", Kind::kSize, "256M"},
    {"File.pimStorageSize", Kind::kSize, "2M"},
    {"Ams.local-install-dir", Kind::kFolder, "LocalInstall/ of File.rootdir"},
    {"Ams.pending-install-dir", Kind::kFolder, "PendingInstall/ of File.rootdir"},
    {"Ams.ota-connect-timeout", Kind::kSeconds, "30"},
    {"Ams.ota-read-timeout", Kind::kSeconds, "30"},
    {"Ams.ota-download-time", Kind::kSeconds, "60"},
    {"Ams.ota-download-rate", Kind::kSeconds, "1024"},
};
static_assert(sizeof kSettings / sizeof kSettings[0] == 14, "one row per setting");

// What a value of the kind must be, for the line that refuses one.
const char* expected(Kind kind) {
  switch (kind) {
    case Kind::kSize:
      return "give bytes or a number with K or M, at most 2047 MB (0: none)";
    case Kind::kSeconds:
      return "a whole number is expected";
    case Kind::kFolder:
      return "give a folder of the device, such as /Windows/";
  }
  return "";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Installer.setting reads the digits between spaces, nine at most.
bool isSeconds(const std::string& value) {
  size_t start = 0;
  size_t end = value.size();
  while (start < end && isSpace(value[start])) ++start;
  while (end > start && isSpace(value[end - 1])) --end;
  if (end == start || end - start > 9) return false;
  for (size_t i = start; i < end; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
  }
  return true;
}

// A folder the file port can name: absolute, and converting as a device path does (no "." or ".."
// names, no wildcard, shorter than a native path).
bool isFolder(const std::string& value) {
  if (value.empty() || (value[0] != '/' && value[0] != '\\')) return false;
  std::u16string units;
  for (unsigned char c : value) {
    // The port converts the UTF-8 text; only ASCII matters for the checks, others pass as one unit.
    if (c < 0x80 || c >= 0xC0) units.push_back(static_cast<char16_t>(c));
  }
  char16_t converted[kJplNativePathUnits];
  return jpl_file_toNativePath(units.data(), static_cast<int>(units.size()), converted) >= 1;
}

bool usable(Kind kind, const std::string& value) {
  int64_t bytes = 0;
  switch (kind) {
    case Kind::kSize:
      return Vorn_parseSize(value.c_str(), &bytes);
    case Kind::kSeconds:
      return isSeconds(value);
    case Kind::kFolder:
      return isFolder(value);
  }
  return false;
}

}  // namespace

bool Vorn_parseSize(const char* text, int64_t* bytes) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  int64_t number = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    if (number > INT32_MAX) return false;
  }
  int64_t multiplier = 1;
  if (*p == 'K' || *p == 'k') multiplier = 1024;
  if (*p == 'M' || *p == 'm') multiplier = 1048576;
  if (multiplier == 1 && *p != 0) return false;
  if (number > INT32_MAX / multiplier) return false;
  *bytes = number * multiplier;
  return true;
}

int Vorn_checkSettings() {
  int named = 0;
  for (const Setting& s : kSettings) {
    std::string value;
    bool present = false;
    struct Read {
      std::string* value;
      bool* present;
    } read{&value, &present};
    Vorn_withProperty(
        s.name,
        [](const char* text, void* context) {
          auto* r = static_cast<Read*>(context);
          *r->present = text != nullptr;
          if (text != nullptr) *r->value = text;
          return 0;
        },
        &read);
    if (!present || usable(s.kind, value)) continue;
    std::printf("vorn: -D%s=%s ignored: %s; %s holds\n", s.name, value.c_str(), expected(s.kind), s.fallback);
    std::fflush(stdout);
    Vorn_removeProperty(s.name);
    ++named;
  }
  return named;
}
