// Device information: registry values to properties, typed readers, the pre-destination flag.
#include "port/jpl_deviceinfo.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "port/vorn_properties.h"

namespace {

// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER): the value does not fit the buffer.
constexpr HRESULT kBufferTooSmall = static_cast<HRESULT>(0x8007007A);
constexpr UINT kFirstCapacity = 1000;  // UTF-16 units
constexpr int kMaxAttempts = 10;

struct DeviceInfoValue {
  const WCHAR* key;
  const WCHAR* valueName;
  const char* property;
};

#define DEVICE_INFO_KEY u"SOFTWARE\\Apps\\Quendrix Java\\Device Info\\"

// In the order they are read.
constexpr DeviceInfoValue kDeviceInfoValues[] = {
    {DEVICE_INFO_KEY, u"Default Browser", "deviceinfo.defaultbrowser"},
    {DEVICE_INFO_KEY, u"Name", "deviceinfo.name"},
    {DEVICE_INFO_KEY, u"Java Scope", "deviceinfo.javascope"},
    {DEVICE_INFO_KEY, u"SupportSoftKey", "deviceinfo.supportsoftkey"},
    {DEVICE_INFO_KEY, u"Resolution", "deviceinfo.resolution"},
    {DEVICE_INFO_KEY, u"Operator", "deviceinfo.operator"},
    {DEVICE_INFO_KEY u"Font\\", u"Face", "deviceinfo.font.face"},
    {DEVICE_INFO_KEY u"Font\\", u"Size", "deviceinfo.font.size"},
    {DEVICE_INFO_KEY u"Font\\", u"Style", "deviceinfo.font.style"},
    {DEVICE_INFO_KEY u"Java Font\\", u"Size Small", "deviceinfo.javafont.sizesmall"},
    {DEVICE_INFO_KEY u"Java Font\\", u"Size Medium", "deviceinfo.javafont.sizemedium"},
    {DEVICE_INFO_KEY u"Java Font\\", u"Size Large", "deviceinfo.javafont.sizelarge"},
    {DEVICE_INFO_KEY, u"Dest Net GUID", "deviceinfo.destnetguid"},
    {DEVICE_INFO_KEY, u"Pre Dest Net GUID", "deviceinfo.predestnetguid"},
};
static_assert(std::size(kDeviceInfoValues) == 14);

#undef DEVICE_INFO_KEY

// The use-pre-destination-network flag; written and read on the VM thread only.
int g_usePreDestNet = 0;

// One typed reader: its property, its accepted values (an inclusive range, or a list) and default.
struct IntReader {
  const char* property;
  int low;
  int high;
  const int* accepted;  // when set, only these values (count entries)
  int count;
  int fallback;
};

bool isAtoiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the value as atoi does: blanks, an optional sign, then digits up to the first other
// character (none: 0). Saturates instead of overflowing, which keeps huge values out of range.
int64_t atoiValue(const char* text) {
  while (isAtoiBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT64_C(1) << 40) break;
  }
  return negative ? -value : value;
}

// Called with the value under the store's lock: the value pointer never leaves the lock.
int readInt(const char* value, void* context) {
  const IntReader& reader = *static_cast<const IntReader*>(context);
  if (value == nullptr || value[0] == '\0') return reader.fallback;
  const int64_t v = atoiValue(value);
  if (v < reader.low || v > reader.high) return reader.fallback;
  if (reader.accepted == nullptr) return static_cast<int>(v);
  for (int i = 0; i < reader.count; ++i) {
    if (reader.accepted[i] == v) return static_cast<int>(v);
  }
  return reader.fallback;
}

int readProperty(const IntReader& reader) {
  return Vorn_withProperty(reader.property, readInt, const_cast<IntReader*>(&reader));
}

int isNotOpera(const char* value, void*) {
  return value != nullptr && std::strcmp(value, "Opera") == 0 ? 0 : 1;
}

}  // namespace

char* jpl_deviceinfo_readRegistryString(HKEY root, LPCWSTR keyPath, LPCWSTR valueName) {
  UINT capacity = kFirstCapacity;
  WCHAR* wide = nullptr;
  HRESULT result = kBufferTooSmall;
  for (int attempt = 0; attempt < kMaxAttempts && result == kBufferTooSmall; ++attempt) {
    if (attempt > 0) {
      std::free(wide);
      wide = nullptr;
      capacity *= 2;
    }
    wide = static_cast<WCHAR*>(std::calloc(capacity, sizeof(WCHAR)));
    if (wide == nullptr) return nullptr;
    result = RegistryGetString(root, keyPath, valueName, wide, capacity);
  }
  if (result != 0) {
    std::free(wide);
    return nullptr;
  }
  // The reader terminates what it writes; the last unit is zero in any case (zeroed buffer).
  wide[capacity - 1] = 0;
  size_t units = 0;
  while (wide[units] != 0) ++units;

  char* text = static_cast<char*>(std::calloc(units + 1, 1));
  if (text == nullptr) {
    std::free(wide);
    return nullptr;
  }
  // A character without a single-byte form stops the conversion ((size_t)-1), and a multi-byte
  // form would make the text longer: either way the lengths differ.
  const size_t converted = wcstombs(text, wide, units + 1);
  std::free(wide);
  if (converted != units || std::strlen(text) != units) {
    std::free(text);
    return nullptr;
  }
  return text;
}

void jpl_deviceinfo_load() {
  for (const DeviceInfoValue& row : kDeviceInfoValues) {
    char* value = jpl_deviceinfo_readRegistryString(HKEY_LOCAL_MACHINE, row.key, row.valueName);
    if (value == nullptr) continue;
    Vorn_setProperty(row.property, value);
    std::free(value);
  }
}

int jpl_deviceinfo_supportSoftKey() {
  const int value = readProperty({"deviceinfo.supportsoftkey", INT_MIN, INT_MAX, nullptr, 0, 0});
  return value < 0 ? 0 : value;
}

int jpl_deviceinfo_fontSize() { return readProperty({"deviceinfo.font.size", 10, 72, nullptr, 0, 14}); }

int jpl_deviceinfo_fontStyle() {
  static constexpr int kStyles[] = {0, 1, 2, 4};
  return readProperty({"deviceinfo.font.style", 0, 4, kStyles, 4, 0});
}

int jpl_deviceinfo_fontFace() {
  static constexpr int kFaces[] = {0, 32, 64};
  return readProperty({"deviceinfo.font.face", 0, 64, kFaces, 3, 0});
}

int jpl_deviceinfo_javaFontSize(int midpSize) {
  const char* property = midpSize == 8    ? "deviceinfo.javafont.sizesmall"
                         : midpSize == 16 ? "deviceinfo.javafont.sizelarge"
                                          : "deviceinfo.javafont.sizemedium";
  return readProperty({property, 1, 72, nullptr, 0, 13});
}

int jpl_deviceinfo_useIexplore() {
  return Vorn_withProperty("deviceinfo.defaultbrowser", isNotOpera, nullptr);
}

int jpl_deviceinfo_getUsePreDestNet() { return g_usePreDestNet; }

void jpl_deviceinfo_setUsePreDestNet(int use) { g_usePreDestNet = use; }
