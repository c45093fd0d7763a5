#include "port/vorn_os_locale.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "kernel/kni.h"
#include "port/vorn_properties.h"
#include "port/vorn_resources.h"

namespace {

// The locales and the UI language ids mapped to each: first, first + 0x400, ... up to last (the
// sublanguages of one language differ in steps of 0x400).
struct LocaleRow {
  VornLocale locale;
  uint32_t firstMapped;
  uint32_t lastMapped;
};
constexpr LocaleRow kRows[] = {
    {{0x0409, "en-US"}, 0x0409, 0x0409},  // and every id not mapped below
    {{0x040C, "fr-FR"}, 0x040C, 0x180C},
    {{0x0407, "de-DE"}, 0x0407, 0x1407},
    {{0x0410, "it-IT"}, 0x0410, 0x0810},
    {{0x0414, "no-NO"}, 0x0414, 0x0814},
    {{0x0413, "nl-NL"}, 0x0413, 0x0813},
    {{0x041D, "sv-SE"}, 0x041D, 0x081D},
    {{0x0406, "da-DK"}, 0x0406, 0x0406},
    {{0x0C0A, "es-ES"}, 0x040A, 0x500A},
    {{0x0419, "ru-RU"}, 0x0419, 0x0419},
    {{0x0804, "zh-CN"}, 0x0804, 0x1404},
    {{0x0404, "zh-TW"}, 0x0404, 0x0404},
    {{0x0816, "pt-PT"}, 0x0816, 0x0816},
    {{0x0412, "ko-KR"}, 0x0412, 0x0412},
    {{0x0411, "ja-JP"}, 0x0411, 0x0411},
    {{0x0405, "cs-CZ"}, 0x0405, 0x0405},
    {{0x0408, "el-GR"}, 0x0408, 0x0408},
    {{0x0415, "pl-PL"}, 0x0415, 0x0415},
    {{0x040B, "fi-FI"}, 0x040B, 0x040B},
    {{0x040E, "hu-HU"}, 0x040E, 0x040E},
    {{0x0418, "ro-RO"}, 0x0418, 0x0418},
    {{0x041B, "sk-SK"}, 0x041B, 0x041B},
    {{0x041F, "tr-TR"}, 0x041F, 0x041F},
    {{0x0416, "pt-BR"}, 0x0416, 0x0416},
};
static_assert(sizeof kRows / sizeof kRows[0] == kVornLocaleCount, "one row per locale");

constexpr uint32_t kSublanguageStep = 0x400;
constexpr uint32_t kEnglishUnitedStates = 0x0409;
constexpr int kModuleNameUnits = 260;
constexpr int kLocalizedTextUnits = 1024;
constexpr char16_t kUnknown[] = u"<unknown>";
constexpr int32_t kUnknownLength = sizeof kUnknown / sizeof kUnknown[0] - 1;

std::mutex g_moduleLock;
HMODULE g_module = nullptr;  // under g_moduleLock
std::atomic<int32_t> g_localeIndex{0};

// Loads "vorn.exe.<langid>.mui" (four lower-case hexadecimal digits).
HMODULE loadModuleFor(uint32_t langId) {
  char name[kModuleNameUnits];
  const int length = std::snprintf(name, sizeof name, "%s.%04x.mui", "vorn.exe", langId & 0xFFFF);
  char16_t wide[kModuleNameUnits];
  for (int i = 0; i <= length; ++i) wide[i] = static_cast<unsigned char>(name[i]);
  return LoadLibraryW(wide);
}

}  // namespace

const VornLocale* Vorn_localeRow(int32_t index) {
  return index >= 0 && index < kVornLocaleCount ? &kRows[index].locale : nullptr;
}

int32_t Vorn_localeIndexForLangId(uint32_t langId) {
  for (int32_t i = 1; i < kVornLocaleCount; ++i) {
    const LocaleRow& row = kRows[i];
    if (langId >= row.firstMapped && langId <= row.lastMapped && (langId - row.firstMapped) % kSublanguageStep == 0) {
      return i;
    }
  }
  return 0;
}

const char* Vorn_setLocale(const char* unused, int32_t index) {
  if (index < 0 || index >= kVornLocaleCount) return unused;
  g_localeIndex.store(index);
  return Vorn_setProperty("microedition.locale", kRows[index].locale.name);
}

int32_t Vorn_localeIndex() { return g_localeIndex.load(); }

void Vorn_loadResourceModule() {
  std::lock_guard<std::mutex> lock(g_moduleLock);
  if (g_module != nullptr) return;
  const int32_t index = Vorn_localeIndexForLangId(GetUserDefaultUILanguage());
  Vorn_setLocale(nullptr, index);
  HMODULE module = loadModuleFor(kRows[index].locale.langId);
  if (module == nullptr) module = loadModuleFor(kEnglishUnitedStates);
  if (module == nullptr) module = Vorn_programModule();
  g_module = module;
}

HMODULE Vorn_getResourceModule() {
  Vorn_loadResourceModule();
  std::lock_guard<std::mutex> lock(g_moduleLock);
  return g_module;
}

int32_t Vorn_loadLocalizedText(int64_t id, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  char16_t text[kLocalizedTextUnits];
  int length = 0;
  if (id >= 0 && id <= 0xFFFF) length = LoadStringW(Vorn_getResourceModule(), static_cast<UINT>(id), text, kLocalizedTextUnits);
  const char16_t* source = text;
  int32_t count = length - 1;  // the stored NUL is not part of the text
  if (length <= 0) {
    source = kUnknown;
    count = kUnknownLength;
  }
  if (count > capacity - 1) count = capacity - 1;
  for (int32_t i = 0; i < count; ++i) buffer[i] = source[i];
  buffer[count] = 0;
  return count;
}

extern "C" vorn::StringObject* OPL_os_getLocalizedString(vorn::ClassObject*, int32_t kind, int32_t n) {
  char16_t text[kLocalizedTextUnits];
  int32_t count = kUnknownLength;
  const char16_t* source = kUnknown;
  if (kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7) {
    // In 64 bits: kind x 1000 + n must not wrap into another id.
    const int64_t id = static_cast<int64_t>(kind) * 1000 + n;
    count = Vorn_loadLocalizedText(id, text, kLocalizedTextUnits);
    source = text;
  }
  return vorn::VornKNI_NewStringFromChars(source, count);
}

void Vorn_resetLocaleForTesting() {
  std::lock_guard<std::mutex> lock(g_moduleLock);
  if (g_module != nullptr) FreeLibrary(g_module);
  g_module = nullptr;
  g_localeIndex.store(0);
}
