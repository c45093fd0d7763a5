// The media port: live players, the media event source and the port operations.
#include "media/jpl_media.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "kernel/low_memory.h"
#include "kernel/ref.h"
#include "kernel/vorn_upcall.h"
#include "media/media_player.h"
#include "media/media_snapshot.h"
#include "media/media_thread.h"

using vorn::media::DirectShowPlayer;
using vorn::media::MediaPlayer;
using vorn::media::WaveOutPlayer;

namespace {

// The media port's state, apart from each player's own.
struct MediaState {
  // Posts into the event source, and its creation and destruction.
  std::mutex eventLock;
  vorn::UpcallQueue* eventSource = nullptr;
  // Events that found the source full, posted again before any later one so that each player's
  // events keep their order. Every player may end at once (a hundred Manager.playTone notes): an
  // end that was dropped would leave its player open for good.
  std::deque<std::array<int32_t, 3>> pending;
  MediaEventObserver observer = nullptr;
  int32_t users = 0;  // VM thread only
  bool spoolsSwept = false;  // VM thread only

  // The live players by word. Lookups take a player's lock while they hold this one.
  std::mutex playersLock;
  std::unordered_set<uint32_t> players;

  std::atomic<HWND> notifyWindow{nullptr};
  std::atomic<HWND> videoParent{nullptr};
};

MediaState& state() {
  static MediaState* s = new MediaState();  // never destroyed: the driver threads may post late
  return *s;
}

int32_t wordOf(MediaPlayer* player) { return static_cast<int32_t>(vorn::wordFromPointer(player)); }

// Room for the ends of 64 players at once before events wait in the pending list: an event is its
// header (four words) and an int[2] (a tag word and two words).
constexpr int32_t kEventQueueWords = 64 * 7;

// While events wait, the notify window's thread tries them again this often.
constexpr UINT_PTR kPendingTimerId = 0x4C8;
constexpr UINT kPendingRetryMs = 10;
constexpr WPARAM kPendingNotice = 1;  // WM_MEDIA_NOTIFY's wParam: events wait (lParam 0)

// Posts what waits, oldest first, while the source takes it. The event lock is held.
void postPending(MediaState& s) {
  while (!s.pending.empty() && s.eventSource != nullptr) {
    const std::array<int32_t, 3>& e = s.pending.front();
    const int32_t pair[2] = {e[1], e[2]};
    if (vorn::Vorn_postEvent(s.eventSource, -1, kMediaEventType, e[0], "I", pair, 2) == 0) return;
    s.pending.pop_front();
  }
}

// On the notify window's thread, which owns its timers: posts what waits and keeps the retry timer
// running exactly while something still does.
void retryPending() {
  MediaState& s = state();
  bool waiting;
  {
    std::lock_guard<std::mutex> guard(s.eventLock);
    postPending(s);
    waiting = !s.pending.empty();
  }
  if (HWND window = s.notifyWindow.load()) {
    if (waiting) {
      SetTimer(window, kPendingTimerId, kPendingRetryMs, nullptr);
    } else {
      KillTimer(window, kPendingTimerId);
    }
  }
}

// A live player with its lock held, or nothing.
class PlayerAccess {
 public:
  explicit PlayerAccess(int32_t word) {
    MediaState& s = state();
    std::lock_guard<std::mutex> guard(s.playersLock);
    if (s.players.count(static_cast<uint32_t>(word)) == 0) return;
    player_ = vorn::pointerFromWord<MediaPlayer>(static_cast<uint32_t>(word));
    lock_ = std::unique_lock<std::mutex>(player_->lock());
  }
  explicit operator bool() const { return player_ != nullptr; }
  MediaPlayer* operator->() const { return player_; }
  MediaPlayer* get() const { return player_; }

 private:
  MediaPlayer* player_ = nullptr;
  std::unique_lock<std::mutex> lock_;
};

// Ends a player: out of the set first, so nothing finds it any more, then its lock once more, so
// whoever found it before has finished with it.
void destroyPlayer(int32_t word) {
  MediaState& s = state();
  {
    std::lock_guard<std::mutex> guard(s.playersLock);
    if (s.players.erase(static_cast<uint32_t>(word)) == 0) return;
  }
  MediaPlayer* player = vorn::pointerFromWord<MediaPlayer>(static_cast<uint32_t>(word));
  { std::lock_guard<std::mutex> wait(player->lock()); }
  vorn::lowDelete(player);
}

int32_t feedPlayer(int32_t player, const uint8_t* data, int32_t length) {
  if (length <= 0) return 0;
  PlayerAccess p(player);
  return p ? p->feedData(data, length, vorn::media::kFeedChunk) : -1;
}

}  // namespace

int32_t jpl_media_comInit() {
  MediaState& s = state();
  // The spool files an earlier process could not delete go before this one makes its own.
  if (!s.spoolsSwept && jpl_media_livePlayerCount() == 0) {
    s.spoolsSwept = true;
    vorn::media::removeSpoolFiles();
  }
  if (s.users++ == 0) {
    {
      std::lock_guard<std::mutex> guard(s.eventLock);
      if (s.eventSource == nullptr) s.eventSource = vorn::Vorn_createEventQueue(kEventQueueWords, 10);
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  return 0;
}

int32_t jpl_media_comUninit() {
  MediaState& s = state();
  if (s.users == 0) return 0;
  if (--s.users == 0) {
    CoUninitialize();
    std::lock_guard<std::mutex> guard(s.eventLock);
    vorn::Vorn_destroyEventQueue(s.eventSource);
    s.eventSource = nullptr;
    s.pending.clear();  // for players that are all closed
  }
  return 0;
}

int32_t jpl_media_createPlayer(int32_t type, int32_t, const uint8_t* data, int32_t length) {
  MediaPlayer* player = nullptr;
  if (type == vorn::media::kPcmType) {
    player = vorn::lowNew<WaveOutPlayer>();
  } else {
    player = vorn::lowNew<DirectShowPlayer>(type, jpl_media_notifyWindow(), WM_MEDIA_NOTIFY);
  }
  if (player == nullptr) return -1;
  const int32_t word = wordOf(player);
  {
    MediaState& s = state();
    std::lock_guard<std::mutex> guard(s.playersLock);
    s.players.insert(static_cast<uint32_t>(word));
  }
  if (feedPlayer(word, data, length) == -1) {
    destroyPlayer(word);
    return -1;
  }
  return word;
}

int32_t jpl_media_realize(int32_t, int32_t, int32_t player, const uint8_t* data, int32_t length) {
  if (feedPlayer(player, data, length) == -1) return 0;
  PlayerAccess p(player);
  if (!p || p->realize() != 0) return 0;
  return player;
}

int32_t jpl_media_openPcm(int32_t, int32_t rate, int32_t bits, int32_t channels, int32_t, int32_t, int32_t player,
                          const uint8_t* data, int32_t length) {
  if (feedPlayer(player, data, length) == -1) return 0;
  PlayerAccess p(player);
  auto* pcm = p ? dynamic_cast<WaveOutPlayer*>(p.get()) : nullptr;
  if (pcm == nullptr || pcm->openDevice(rate, bits, channels) != 0) return 0;
  return player;
}

int32_t jpl_media_feed(int32_t player, const uint8_t* data, int32_t length, int32_t mode) {
  PlayerAccess p(player);
  return p ? p->feedData(data, length, mode) : -1;
}

int32_t jpl_media_control(int32_t player, int32_t, int32_t code, int32_t a, int32_t b, int32_t c, int32_t d) {
  int32_t result;
  {
    PlayerAccess p(player);
    if (!p) return -1;
    result = p->control(code, a, b, c, d);
  }
  if (code == 2) destroyPlayer(player);
  return result;
}

int32_t jpl_media_getProperty(int32_t type, int32_t property) {
  switch (property) {
    case 202:
      return 1000000;
    case 203:
      return 10000;
    case 204:
      return type == vorn::media::kPcmType ? 1 : 0;
    case 205:
      return vorn::media::kMemoryThreshold;
    default:
      return 0;
  }
}

int32_t jpl_media_getMetadataSize(int32_t, const char*) { return -1; }

int32_t jpl_media_getMetadata(int32_t, const char*, char*, int32_t) { return -1; }

void jpl_media_close(int32_t) {}

int32_t jpl_media_snapshot(int32_t player, int32_t width, int32_t height, std::vector<uint8_t>* png) {
  std::vector<uint32_t> pixels;
  int32_t ownWidth = 0;
  int32_t ownHeight = 0;
  {
    PlayerAccess p(player);
    if (!p || !p->currentPicture(&pixels, &ownWidth, &ownHeight)) return -1;
  }
  // One side given: the other in the picture's proportions (at least a pixel).
  int64_t w = width;
  int64_t h = height;
  if (w <= 0 && h <= 0) {
    w = ownWidth;
    h = ownHeight;
  } else if (w <= 0) {
    w = std::max<int64_t>(1, (h * ownWidth + ownHeight / 2) / ownHeight);
  } else if (h <= 0) {
    h = std::max<int64_t>(1, (w * ownHeight + ownWidth / 2) / ownWidth);
  }
  if (w > vorn::media::kMaxSnapshotSide || h > vorn::media::kMaxSnapshotSide) return -1;
  std::vector<uint32_t> scaled;
  const std::vector<uint32_t>* picture = &pixels;
  if (w != ownWidth || h != ownHeight) {
    if (!vorn::media::scalePicture(pixels, ownWidth, ownHeight, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                   &scaled)) {
      return -1;
    }
    picture = &scaled;
  }
  return vorn::media::encodePng(*picture, static_cast<int32_t>(w), static_cast<int32_t>(h), png) ? 0 : -1;
}

int32_t jpl_media_unsupported(int32_t, int32_t, int32_t, int32_t) { return -1; }

int32_t jpl_media_onNotify(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_TIMER && wParam == kPendingTimerId) ||
      (message == WM_MEDIA_NOTIFY && wParam == kPendingNotice && lParam == 0)) {
    retryPending();
    return 1;
  }
  if (message != WM_MEDIA_NOTIFY || lParam == 0) return 0;
  retryPending();
  // A word that no live player has is a notification for a player that is gone.
  if (lParam < 0 || static_cast<uint64_t>(lParam) >= vorn::kLowAddressLimit) return 1;
  PlayerAccess p(static_cast<int32_t>(lParam));
  if (p) p->pumpEvents();
  return 1;
}

void media_postEvent(MediaPlayer* player, int32_t event, int32_t value) {
  MediaState& s = state();
  const int32_t pair[2] = {event, value};
  std::lock_guard<std::mutex> guard(s.eventLock);
  if (s.observer != nullptr) s.observer(wordOf(player), event, value);
  if (s.eventSource == nullptr) return;
  postPending(s);
  if (s.pending.empty() && vorn::Vorn_postEvent(s.eventSource, -1, kMediaEventType, wordOf(player), "I", pair, 2) != 0) {
    return;
  }
  // The first to wait asks the notify window's thread to retry (this may be a driver's thread).
  if (s.pending.empty()) {
    if (HWND window = s.notifyWindow.load()) PostMessageW(window, WM_MEDIA_NOTIFY, kPendingNotice, 0);
  }
  s.pending.push_back({wordOf(player), event, value});
}

void jpl_media_setWindows(HWND notifyWindow, HWND videoParent) {
  state().notifyWindow.store(notifyWindow);
  state().videoParent.store(videoParent);
}

HWND jpl_media_notifyWindow() { return state().notifyWindow.load(); }

HWND jpl_media_videoParent() { return state().videoParent.load(); }

void jpl_media_setEventObserver(MediaEventObserver observer) {
  MediaState& s = state();
  std::lock_guard<std::mutex> guard(s.eventLock);
  s.observer = observer;
}

void jpl_media_cleanupAfterRun() {
  MediaState& s = state();
  // On the media thread, once the operations that the run's threads left there have finished
  // (their waits were given up when the run ended): each player's end stops its sound, releases
  // its graph and deletes its spool file.
  vorn::media::finishOnMediaThread([&s] {
    std::vector<uint32_t> words;
    {
      std::lock_guard<std::mutex> guard(s.playersLock);
      words.assign(s.players.begin(), s.players.end());
    }
    for (uint32_t word : words) destroyPlayer(static_cast<int32_t>(word));
  });
  while (s.users > 0) jpl_media_comUninit();
}

int32_t jpl_media_livePlayerCount() {
  MediaState& s = state();
  std::lock_guard<std::mutex> guard(s.playersLock);
  return static_cast<int32_t>(s.players.size());
}

int32_t jpl_media_userCount() { return state().users; }

MediaPlayer* jpl_media_playerForTesting(int32_t player) {
  PlayerAccess p(player);
  return p.get();
}
