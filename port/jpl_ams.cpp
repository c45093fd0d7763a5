#include "port/jpl_ams.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "kernel/kni.h"
#include "port/jpl_registry.h"

namespace {

constexpr int32_t kLabelUnits = 260;

std::atomic<const LauncherMenuSink*> g_menuSink{nullptr};
std::atomic<const AmsFindOps*> g_findOps{nullptr};

// The platform's searches: storage cards and folder entries.
void entryOf(const WIN32_FIND_DATAW& data, AmsFindEntry* entry) {
  entry->attributes = data.dwFileAttributes;
  entry->name.assign(data.cFileName);
}
void* searchOrNull(HANDLE search) { return search == INVALID_HANDLE_VALUE ? nullptr : search; }
void* platformFirstCard(AmsFindEntry* entry) {
  WIN32_FIND_DATAW data{};
  void* search = searchOrNull(FindFirstFlashCard(&data));
  if (search != nullptr) entryOf(data, entry);
  return search;
}
bool platformNextCard(void* search, AmsFindEntry* entry) {
  WIN32_FIND_DATAW data{};
  if (!FindNextFlashCard(static_cast<HANDLE>(search), &data)) return false;
  entryOf(data, entry);
  return true;
}
void* platformFirstFile(const char16_t* pattern, AmsFindEntry* entry) {
  WIN32_FIND_DATAW data{};
  void* search = searchOrNull(FindFirstFileW(pattern, &data));
  if (search != nullptr) entryOf(data, entry);
  return search;
}
bool platformNextFile(void* search, AmsFindEntry* entry) {
  WIN32_FIND_DATAW data{};
  if (!FindNextFileW(static_cast<HANDLE>(search), &data)) return false;
  entryOf(data, entry);
  return true;
}
void platformClose(void* search) { FindClose(static_cast<HANDLE>(search)); }
constexpr AmsFindOps kPlatformSearches = {platformFirstCard, platformNextCard, platformFirstFile, platformNextFile,
                                          platformClose};

const AmsFindOps& findOps() {
  const AmsFindOps* ops = g_findOps.load();
  return ops != nullptr ? *ops : kPlatformSearches;
}

// Whether the name ends with the lower-case suffix, the letters A-Z of the name taken as lower case.
bool endsWith(const std::u16string& name, std::u16string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = name[name.size() - suffix.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

bool isInstallable(const AmsFindEntry& entry) {
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || entry.name.find(u';') != std::u16string::npos) return false;
  if (endsWith(entry.name, u".jar")) return true;
  return entry.attributes != FILE_ATTRIBUTE_HIDDEN && entry.name.size() < kAmsNameUnits && endsWith(entry.name, u".jad");
}

std::u16string withSeparator(const std::u16string& directory) {
  return !directory.empty() && directory.back() == u'\\' ? directory : directory + u"\\";
}

vorn::StringObject* newString(const std::u16string& text) {
  return vorn::VornKNI_NewStringFromChars(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

void jpl_ams_setLauncherMenuSink(const LauncherMenuSink* sink) { g_menuSink.store(sink); }

void jpl_ams_setFindOps(const AmsFindOps* ops) { g_findOps.store(ops); }

bool jpl_ams_isSubdirectory(const AmsFindEntry& entry) {
  return entry.attributes == FILE_ATTRIBUTE_DIRECTORY && entry.name.size() < kAmsNameUnits && entry.name != u"." &&
         entry.name != u"..";
}

void jpl_ams_scanDirectory(const std::u16string& directory, std::u16string* list) {
  const AmsFindOps& ops = findOps();
  const std::u16string prefix = withSeparator(directory);
  const std::u16string pattern = prefix + u"*";
  AmsFindEntry entry;
  void* search = ops.firstFile(pattern.c_str(), &entry);
  if (search == nullptr) return;
  do {
    if (jpl_ams_isSubdirectory(entry)) {
      const std::u16string path = prefix + entry.name;
      if (path.size() < kAmsMaxPathUnits) jpl_ams_scanDirectory(path, list);
    } else if (isInstallable(entry)) {
      const std::u16string item = prefix + entry.name + u";";
      if (list->size() + item.size() < kAmsListUnits) *list += item;
    }
  } while (ops.nextFile(search, &entry));
  ops.close(search);
}

std::u16string jpl_ams_findInstallables() {
  const AmsFindOps& ops = findOps();
  std::u16string list;
  std::vector<std::u16string> cards;
  AmsFindEntry entry;
  // Temp is searched whether or not a card is in: the browser and other programs leave downloads
  // there on a phone without a card too.
  if (void* search = ops.firstCard(&entry); search != nullptr) {
    do {
      cards.push_back(entry.name);
    } while (cards.size() < static_cast<size_t>(kAmsMaxCards) && ops.nextCard(search, &entry));
    ops.close(search);
  }
  for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
    jpl_ams_scanDirectory(card->empty() ? u"\\" : *card, &list);
  }
  jpl_ams_scanDirectory(u"Temp", &list);
  std::replace(list.begin(), list.end(), u'\\', u'/');
  return list;
}

extern "C" {

void Manager_setLauncherMenuCounts(vorn::ClassObject*, int32_t total, int32_t first, int32_t second) {
  if (const LauncherMenuSink* sink = g_menuSink.load()) sink->setCounts(total, first, second);
}

int32_t Manager_setLauncherMenuEntry(vorn::ClassObject*, int32_t index, vorn::StringObject* label, int32_t priority,
                                     int32_t menu, int32_t separator) {
  if (label == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  char16_t text[kLabelUnits];
  const int32_t count = std::min(label->count, kLabelUnits - 1);
  std::copy(label->chars(), label->chars() + count, text);
  text[count] = 0;
  const LauncherMenuSink* sink = g_menuSink.load();
  if (sink == nullptr) return 0;
  return sink->setEntry(index, text, priority, menu, separator == 1 ? 1 : 0) != 0 ? 1 : 0;
}

vorn::StringObject* Installer_getBrowserDownloadUrl(vorn::ClassObject*) {
  WCHAR* url = jpl_registryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Opera\\Downloads\\URL\\", nullptr);
  if (url == nullptr) return nullptr;
  const std::u16string text(url);
  std::free(url);
  return text.empty() ? nullptr : newString(text);
}

vorn::StringObject* Installer_findInstallables(vorn::ClassObject*) { return newString(jpl_ams_findInstallables()); }

}  // extern "C"
