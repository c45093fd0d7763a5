// The FileConnection roots and root events.
#include "port/jpl_fc_roots.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include "port/jpl_fileconn_dirprops.h"
#include "port/jpl_text.h"
#include "port/vorn_file.h"

namespace {

// The shared roots are the table's folders after the first one (the private folder, which is every
// suite's own and which the class library maps): the five media folders, the pictograms and the
// memory card.
constexpr int kFirstShared = 1;
constexpr int kCardFolder = 7;
static_assert(kCardFolder == kJplFileconnFolderCount - 1, "the memory card is the table's last folder");

// The dynamic texts live in buffers of this many bytes: a text is cut so that the "/" that
// normalising may append and the terminator still fit.
constexpr size_t kTextBuffer = 264;
constexpr size_t kCardNameBytes = 259;        // the card's folder name, after its leading "/"
constexpr size_t kNotificationPathBytes = 260;  // a notification's folder path

// Folders that live in "My Documents" (photos, videos, tones, music, recordings); the others
// (graphics, the memory card) are directly under the root.
constexpr std::array<bool, kJplFileconnFolderCount> kInMyDocuments = {false, true, true, false,
                                                                      true,  true, true, false};
constexpr char kMyDocuments[] = "/My Documents/";
constexpr char kDefaultCard[] = "/Storage Card/";

// One representative UI language per table.
constexpr unsigned short kEnglish = 0x0409;

struct RootsState {
  std::mutex lock;  // the roots lock
  // The English table's card: the folder "Storage Card" until a card is found or reported, and
  // no value after the card was removed. It is a root only while its folder is there.
  std::optional<std::string> cardPath = std::string(kDefaultCard);
  // The root-event queue and its users.
  void* queue = nullptr;
  int users = 0;
  const JplFcEventQueueOps* ops = nullptr;
};

RootsState& roots() {
  static auto* state = new RootsState();  // lives as long as the process
  return *state;
}

// Read without the roots lock by the VM thread's space accounting (port/vorn_file_space.h).
std::atomic<uint32_t> g_cardChanges{0};

// Normalises a text of at most kTextBuffer - 2 bytes.
std::string normalized(std::string text) {
  char buffer[kTextBuffer];
  const size_t length = jpl_utf8CutLength(text, kTextBuffer - 2);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  Vorn_normalizeDirPath(buffer);
  return buffer;
}

int existence(const std::string& path) {
  const std::u16string units = jpl_utf8ToUtf16(path, kJplNativePathUnits);
  return jpl_file_exists(units.data(), static_cast<int>(units.size()), kJplFsNative);
}

bool isFolder(const std::string& path) { return existence(path) == kJplFileIsFolder; }

// Makes the folder ("/a/b/") and those above it that are missing; true when it is a folder now.
bool makeFolder(const std::string& path) {
  for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (existence(level) == kJplFileIsFolder) continue;
    const std::u16string units = jpl_utf8ToUtf16(level, kJplNativePathUnits);
    jpl_file_mkdir(units.data(), static_cast<int>(units.size()), kJplFsNative);
  }
  return isFolder(path);
}

// Finds the first storage card (the English table's card) when the roots are built.
void findCard(RootsState& state) {
  WIN32_FIND_DATAW card;
  HANDLE search = FindFirstFlashCard(&card);
  if (search != INVALID_HANDLE_VALUE) {
    if (card.cFileName[0] != 0) {
      state.cardPath = normalized("/" + jpl_utf16ToUtf8(card.cFileName, kCardNameBytes));
      g_cardChanges.fetch_add(1);
    }
    FindClose(search);
  }
}

// The table's folder `index` (kFirstShared to kCardFolder) as a root: its name and device path;
// false for the English card while none is known.
bool rootFolder(const RootsState& state, const char* const* folders, bool english, int index, std::string* name,
                std::string* path) {
  *name = std::string(folders[index]) + "/";
  *path = (kInMyDocuments[index] ? kMyDocuments : "/") + *name;
  if (index == kCardFolder && english) {
    if (!state.cardPath) return false;
    *path = *state.cardPath;
    *name = path->substr(1);
  }
  return true;
}

int openQueue(RootsState& state, int words, int priority) {
  if (state.users == 0 && state.queue == nullptr) {
    state.queue = state.ops != nullptr ? state.ops->create(words, priority) : nullptr;
    if (state.queue == nullptr) return -1;
  }
  ++state.users;
  return 0;
}

int closeQueue(RootsState& state) {
  if (state.users == 0) return 0;
  if (--state.users == 0 && state.queue != nullptr) {
    state.ops->destroy(state.queue);
    state.queue = nullptr;
  }
  return 0;
}

int post(RootsState& state, int subCode, const std::string& name, const std::string& path) {
  if (state.queue == nullptr || state.ops == nullptr) return -1;
  const std::u16string name16 = jpl_utf8ToUtf16(name, kTextBuffer);
  const std::u16string path16 = jpl_utf8ToUtf16(path, kTextBuffer);
  return state.ops->postRootEvent(state.queue, subCode, name16.data(), static_cast<int>(name16.size()),
                                  path16.data(), static_cast<int>(path16.size()));
}

}  // namespace

void jpl_fc_setEventQueueOps(const JplFcEventQueueOps* ops) {
  std::lock_guard<std::mutex> guard(roots().lock);
  roots().ops = ops;
}

void jpl_fc_setDefaultEventQueueOps(const JplFcEventQueueOps* ops) {
  std::lock_guard<std::mutex> guard(roots().lock);
  if (roots().ops == nullptr) roots().ops = ops;
}

void jpl_fc_takeRoots(int kind, JplFcRoots* out) {
  out->names.clear();
  out->paths.clear();
  RootsState& state = roots();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.queue == nullptr) findCard(state);
  openQueue(state, kJplFcEventQueueWords, kJplFcEventQueuePriority);  // a failure is not reported
  if (kind == kJplFcKindNoRoots) return;
  const unsigned short language = GetUserDefaultUILanguage();
  const char* const* folders = jpl_fileconn_folderNames(language);
  const bool english = folders == jpl_fileconn_folderNames(kEnglish);
  for (int i = kFirstShared; i < kJplFileconnFolderCount; ++i) {
    std::string name, path;
    if (!rootFolder(state, folders, english, i, &name, &path)) continue;
    if (i == kCardFolder) {
      // A card is there or not; its folder is never made.
      if (!isFolder(path)) continue;
    } else if (!makeFolder(path)) {
      continue;  // the device's standard folder cannot be made: no root that fails every call
    }
    out->names.push_back(std::move(name));
    out->paths.push_back(std::move(path));
  }
}

void jpl_fc_releaseRoots() { jpl_fc_closeEventQueue(); }

int jpl_fc_openEventQueue(int words, int priority) {
  std::lock_guard<std::mutex> guard(roots().lock);
  return openQueue(roots(), words, priority);
}

int jpl_fc_closeEventQueue() {
  std::lock_guard<std::mutex> guard(roots().lock);
  return closeQueue(roots());
}

void jpl_fc_onDriveChange(int removed, const char16_t* folderPath) {
  RootsState& state = roots();
  std::lock_guard<std::mutex> guard(state.lock);
  // The card's folder may have come or gone, whether or not the roots hear of it.
  g_cardChanges.fetch_add(1);
  if (state.queue == nullptr || folderPath == nullptr) return;
  const std::string path = normalized(jpl_utf16ToUtf8(folderPath, kNotificationPathBytes));
  // Another card while the known one is in is not heard; the known card's folder coming (the
  // default "Storage Card" at first) or the first card after none is.
  if (!removed && state.cardPath && *state.cardPath != path && isFolder(*state.cardPath)) return;
  if (removed) {
    // Only the known card's removal counts; without a known card there is nothing to remove.
    if (!state.cardPath || *state.cardPath != path) return;
    const std::string name = state.cardPath->substr(1);
    state.cardPath.reset();
    post(state, kJplFcRootRemoved, name, path);
  } else {
    state.cardPath = path;
    post(state, kJplFcRootAdded, path.substr(1), path);
  }
}

void jpl_fc_sharedFolders(JplFcSharedFolders* out) {
  out->memory.clear();
  out->card.clear();
  RootsState& state = roots();
  const unsigned short language = GetUserDefaultUILanguage();
  const char* const* folders = jpl_fileconn_folderNames(language);
  const bool english = folders == jpl_fileconn_folderNames(kEnglish);
  std::lock_guard<std::mutex> guard(state.lock);
  for (int i = kFirstShared; i < kJplFileconnFolderCount; ++i) {
    std::string name, path;
    if (!rootFolder(state, folders, english, i, &name, &path)) continue;
    if (i == kCardFolder) {
      out->card = std::move(path);
    } else {
      out->memory.push_back(std::move(path));
    }
  }
}

uint32_t jpl_fc_cardChanges() { return g_cardChanges.load(); }

int jpl_fc_postRootEvent(int subCode, const char* name, const char* path) {
  std::lock_guard<std::mutex> guard(roots().lock);
  return post(roots(), subCode, name != nullptr ? name : "", path != nullptr ? path : "");
}

void jpl_fc_onFileChangeMessage(LPARAM lParam) {
  auto* notify = reinterpret_cast<FILECHANGENOTIFY*>(lParam);
  if (notify == nullptr) return;
  const LONG event = notify->fci.wEventId;
  if (event == SHCNE_DRIVEADD || event == SHCNE_DRIVEREMOVED) {
    jpl_fc_onDriveChange(event == SHCNE_DRIVEREMOVED ? 1 : 0, reinterpret_cast<const char16_t*>(notify->fci.dwItem1));
  }
  SHChangeNotifyFree(notify);
}

int Vorn_normalizeDirPath(char* text) {
  const int length = static_cast<int>(std::strlen(text));
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\\') text[i] = '/';
  }
  if (length == 0 || text[length - 1] != '/') {
    text[length] = '/';
    text[length + 1] = '\0';
  }
  return length;
}

void jpl_fc_resetForTesting() {
  RootsState& state = roots();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.queue != nullptr && state.ops != nullptr) state.ops->destroy(state.queue);
  state.queue = nullptr;
  state.users = 0;
  state.cardPath = std::string(kDefaultCard);
  g_cardChanges.fetch_add(1);
}
