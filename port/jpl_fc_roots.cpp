// The FileConnection roots and root events.
#include "port/jpl_fc_roots.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>

#include "port/jpl_fileconn_dirprops.h"
#include "port/jpl_text.h"
#include "port/vorn_properties.h"

namespace {

constexpr int kRootCount = kJplFileconnFolderCount;
constexpr int kLocalRoot = 0;
constexpr int kCardRoot = 7;

// The dynamic texts live in buffers of this many bytes: a text is cut so that the "/" that
// normalising may append and the terminator still fit.
constexpr size_t kTextBuffer = 264;
constexpr size_t kCardNameBytes = 259;        // the card's folder name, after its leading "/"
constexpr size_t kNotificationPathBytes = 260;  // a notification's folder path

// Folders that live in "My Documents" (photos, videos, tones, music, recordings); the others
// (graphics, the memory card) are directly under the root.
constexpr std::array<bool, kRootCount> kInMyDocuments = {false, true, true, false, true, true, true, false};

struct RootTable {
  std::array<std::string, kRootCount> names;
  std::array<std::string, kRootCount> paths;
};

// A language's fixed table: "/" for "/", then every folder's name + "/" and its folder.
RootTable makeTable(unsigned short language) {
  const char* const* folders = jpl_fileconn_folderNames(language);
  RootTable table;
  table.names[0] = table.paths[0] = "/";
  for (int i = 1; i < kRootCount; ++i) {
    table.names[i] = std::string(folders[i]) + "/";
    table.paths[i] = std::string(kInMyDocuments[i] ? "/My Documents/" : "/") + folders[i] + "/";
  }
  return table;
}

// One representative UI language per table.
constexpr unsigned short kEnglish = 0x0409;

struct RootsState {
  std::mutex lock;  // the roots lock
  // The English table's dynamic entries: the local root's folder, and the card (no value while
  // a card is out).
  std::string localRootPath = "/";
  std::optional<std::string> cardPath = std::string("/Storage Card/");
  // The root-event queue and its users.
  void* queue = nullptr;
  int users = 0;
  const JplFcEventQueueOps* ops = nullptr;
};

RootsState& roots() {
  static auto* state = new RootsState();  // lives as long as the process
  return *state;
}

// Normalises a text of at most kTextBuffer - 2 bytes.
std::string normalized(std::string text) {
  char buffer[kTextBuffer];
  const size_t length = jpl_utf8CutLength(text, kTextBuffer - 2);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  Vorn_normalizeDirPath(buffer);
  return buffer;
}

// Builds the English table's dynamic entries: the first storage card, and "File.localroots".
void buildDynamicEntries(RootsState& state) {
  WIN32_FIND_DATAW card;
  HANDLE search = FindFirstFlashCard(&card);
  if (search != INVALID_HANDLE_VALUE) {
    if (card.cFileName[0] != 0) {
      state.cardPath = normalized("/" + jpl_utf16ToUtf8(card.cFileName, kCardNameBytes));
    }
    FindClose(search);
  }
  Vorn_withProperty(
      "File.localroots",
      [](const char* value, void* context) {
        if (value != nullptr) static_cast<RootsState*>(context)->localRootPath = normalized(value);
        return 0;
      },
      &state);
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
  if (state.queue == nullptr) buildDynamicEntries(state);
  openQueue(state, kJplFcEventQueueWords, kJplFcEventQueuePriority);  // a failure is not reported
  if (kind == kJplFcKindNoRoots) return;
  const unsigned short language = GetUserDefaultUILanguage();
  const bool english = jpl_fileconn_folderNames(language) == jpl_fileconn_folderNames(kEnglish);
  const RootTable table = makeTable(language);
  for (int i = 0; i < kRootCount; ++i) {
    std::string name = table.names[i];
    std::string path = table.paths[i];
    if (english && i == kLocalRoot) path = state.localRootPath;
    if (english && i == kCardRoot) {
      if (!state.cardPath) break;  // the list ends while the card is out
      path = *state.cardPath;
      name = path.substr(1);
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
  if (state.queue == nullptr || folderPath == nullptr) return;
  if (!removed && state.cardPath) return;  // a card is known already
  const std::string path = normalized(jpl_utf16ToUtf8(folderPath, kNotificationPathBytes));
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
  state.localRootPath = "/";
  state.cardPath = std::string("/Storage Card/");
}
