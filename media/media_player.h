// The native players behind the Java players: one object per Java player, driven by control
// codes. WaveOutPlayer plays PCM through waveOut; DirectShowPlayer plays any other content through
// a media graph rendered from the spool file.
//
// Players live in the low-memory region: Java keeps a player's address in an int. Every call
// from outside reaches a player through the set of live players (jpl_media.h) with the player's
// lock held, so the natives' calls, the UI thread's event pump and destruction never overlap
// on one player.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/media_temp_file.h"

namespace vorn::media {

// Feed modes.
inline constexpr int32_t kFeedChunk = 0;
inline constexpr int32_t kFeedEnd = 1;
inline constexpr int32_t kFeedAbort = -1;

// PCM content below this many bytes is kept in memory; from this size on it is spooled.
inline constexpr int32_t kMemoryThreshold = 8192;

// Content type 3: PCM, played by WaveOutPlayer.
inline constexpr int32_t kPcmType = 3;

// Media event 3 with value 0: end of media.
inline constexpr int32_t kEventEndOfMedia = 3;
// Media event 4: the graph paused at its stop position; the value is that media time in ms.
inline constexpr int32_t kEventStoppedAtTime = 4;
// Media event 5 with value 0: the end of the media passed, and the player plays on from the start
// (it has plays left).
inline constexpr int32_t kEventLooped = 5;

// Control codes of every player beyond the shared ones: the plays left (the one under way
// included; -1 for ever) set from a and read back, and read alone.
inline constexpr int32_t kControlSetPlays = 111;
inline constexpr int32_t kControlPlays = 112;
// Why the last realize failed: the media graph's HRESULT (0 when none failed).
inline constexpr int32_t kControlRealizeResult = 113;

class MediaPlayer {
 public:
  explicit MediaPlayer(int32_t contentType) : contentType_(contentType) {}
  virtual ~MediaPlayer() = default;
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  virtual int32_t feedData(const uint8_t* bytes, int32_t length, int32_t mode) = 0;
  virtual int32_t realize() { return 0; }
  virtual int32_t reset() = 0;
  virtual int32_t deallocate() = 0;
  virtual int32_t pause() = 0;
  virtual int32_t start() = 0;
  virtual int32_t stop() = 0;
  virtual int32_t closeDevice() = 0;
  virtual int32_t notSupported() = 0;
  virtual int32_t nop() { return 0; }
  // Codes: 1 reset, 2 deallocate, 3 start, 4 pause, 5 stop, 11 the memory threshold, 12 not
  // supported, 15 close the device, 17 nothing; others -1. Derived players add their own.
  virtual int32_t control(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d);
  // The notification window's thread, for WM_MEDIA_NOTIFY naming this player: takes what the
  // player's device or graph has to say.
  virtual void pumpEvents() {}
  // The picture the player shows now, whole at its own size: width x height pixels of 0x00RRGGBB,
  // row after row from the top. False for a player without one.
  virtual bool currentPicture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    (void)pixels;
    (void)width;
    (void)height;
    return false;
  }

  int32_t contentType() const { return contentType_; }
  // Held by whoever calls the player (see jpl_media.h).
  std::mutex& lock() { return lock_; }

 protected:
  // Posts a media event for this player (end of media: kEventEndOfMedia, 0).
  void post(int32_t event, int32_t value);

 private:
  int32_t contentType_;
  std::mutex lock_;
};

class WaveOutPlayer final : public MediaPlayer {
 public:
  WaveOutPlayer() : MediaPlayer(kPcmType) {}
  ~WaveOutPlayer() override;

  int32_t feedData(const uint8_t* bytes, int32_t length, int32_t mode) override;
  int32_t reset() override { return stop(); }
  int32_t deallocate() override;
  int32_t pause() override;
  int32_t start() override;
  int32_t stop() override;
  int32_t closeDevice() override;
  int32_t notSupported() override { return -2; }
  // Own codes: 7 media time, 8 set the media time (ms: a seek within [0, the duration]; the time
  // set), 9 volume, 10 set volume, 102 set rate, 103 rate, 111 and 112 the plays left.
  int32_t control(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d) override;
  // Writes the buffers of further plays in the place of those the device has played.
  void pumpEvents() override;

  // Opens the device for PCM of the rate (a positive rate replaces the stored one, initially
  // 11025 Hz), bits and channels: 0, or -1.
  int32_t openDevice(int32_t rate, int32_t bits, int32_t channels);

  // For tests.
  int32_t playState() const { return state_.load(); }
  HWAVEOUT deviceForTesting() const { return device_.load(); }
  bool holdsDataInMemory() const { return data_ != nullptr; }
  const MediaTempFile* spool() const { return spool_.get(); }

 private:
  enum State : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

  // The most buffers of the content written at once: each a whole play of it, so a loop's seam
  // lies between two buffers the device holds.
  static constexpr int kMostBuffers = 64;

  static void CALLBACK waveOutCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                       DWORD_PTR param2);
  int32_t prepareHeader();
  void unprepareHeaders();
  bool prepared() const { return headers_[0].dwFlags & WHDR_PREPARED; }
  // Writes buffers while plays are left and buffers free, the rest of the play a seek landed in
  // first: false when a write fails.
  bool writePlays();
  // Writes one buffer, which is a play: false when the device refuses it.
  bool writePlay(WAVEHDR& h);
  // Moves the player to `ms` (clamped to the content) in whatever state it is: the time set.
  int32_t seek(int32_t ms);
  // Where the player is in its content: the media time in ms (-1 without content).
  int32_t mediaTime();
  // Frames of the content, and a frame's time in ms.
  uint64_t framesPerPlay() const;
  int32_t msOf(uint64_t frame) const;
  int32_t volume();
  int32_t rate();

  std::atomic<HWAVEOUT> device_{nullptr};
  // Written by the VM thread and by the driver thread's callback (playing -> stopped at the end).
  std::atomic<int32_t> state_{kStopped};
  std::unique_ptr<MediaTempFile> spool_;
  int32_t rate_ = 11025;
  // Buffers over the whole content, all alike; as many are prepared as fit in about two seconds
  // (at least two, at most kMostBuffers), so that the next play is queued long before this one
  // ends whatever the notification window's thread is doing.
  WAVEHDR headers_[kMostBuffers] = {};
  int buffers_ = 0;  // how many are prepared
  // The plays: the callback counts off those the device has played, the writing thread (under the
  // player's lock) those it writes.
  std::atomic<int32_t> toWrite_{1};  // plays not yet written; -1 for ever
  std::atomic<int32_t> queued_{0};   // buffers written and not yet played
  uint32_t bytesPerSecond_ = 0;
  uint32_t blockAlign_ = 0;  // bytes of a frame
  uint8_t* data_ = nullptr;
  int32_t dataLength_ = 0;
  // A seek: the device counts its position from its last reset, at which the player was at frame
  // originFrame_ of its content; the first play written after it is only the rest of the content
  // from there (part_, over the content from byte partFrom_), and whole plays follow it.
  uint64_t originFrame_ = 0;
  bool partPending_ = false;
  uint32_t partFrom_ = 0;
  WAVEHDR part_ = {};
};

class DirectShowPlayer final : public MediaPlayer {
 public:
  // Graph events are announced to `notifyWindow` with `notifyMessage` and the player as lParam.
  DirectShowPlayer(int32_t contentType, HWND notifyWindow, UINT notifyMessage);
  ~DirectShowPlayer() override;

  int32_t feedData(const uint8_t* bytes, int32_t length, int32_t mode) override;
  int32_t realize() override;
  int32_t reset() override { return stop(); }
  int32_t deallocate() override;
  int32_t pause() override;
  int32_t start() override;
  int32_t stop() override;
  int32_t closeDevice() override { return releaseGraph(); }
  int32_t notSupported() override { return -2; }
  // Own codes beyond the shared ones: 111 to 113 the plays left and why the last realize failed; 6
  // to 10 and 102, 103 the media time, volume and rate; 20 the
  // video flag; 100 and 104, 400 and 401 the picture's size; 110 the stop time: a in ms (within
  // the duration), a negative a for none; 402 and 403 the source rectangle; 404 and 405 the display
  // rectangle (in the owner's client area); 406 shown (a = 1) or hidden; 407 the owner: a = a
  // window's handle, 0 for the form window (-1 for a handle of no window).
  int32_t control(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d) override;
  // The graph's current frame (its GetCurrentImage).
  bool currentPicture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override;

  int32_t releaseGraph();
  // UI thread: takes every queued graph event. When the running graph completes at a stop time
  // before the end of the media, it pauses there (the media time stays), the stop time goes and
  // event 4 is posted with the media time; at the end of the media it stops the player there
  // (the next start plays from the beginning) and posts end of media. Each end the graph plays on
  // from (it has plays left) is event 5.
  void pumpEvents() override;

  // For tests.
  bool hasGraph() const { return graph_ != nullptr; }
  const MediaTempFile* spool() const { return spool_.get(); }

 private:
  struct Rect {
    int32_t x, y, width, height;
  };
  bool running();
  // Back to the start of the media.
  void rewind();
  // The stop position in ms, or -1 for none (the end of the media); true when it is set.
  int32_t setStopTime(int32_t ms);
  bool stopsBeforeTheEnd();
  static LONG attenuationOf(int32_t level);
  static int32_t levelOf(LONG attenuation);
  int32_t volume();
  int32_t setVolume(int32_t level);
  int32_t rate();
  int32_t videoSize(bool height);

  // The window the video window is a child of: the form window (jpl_media_videoParent) unless a
  // form item's window was given (control 407).
  HWND owner() const;
  // Puts the video window into its owner at the display rectangle.
  void placeVideoWindow();

  Rect display_;
  Rect source_{-1, -1, -1, -1};
  HWND owner_ = nullptr;
  int32_t volume_ = 100;
  HWND notifyWindow_;
  UINT notifyMessage_;
  int32_t videoFlag_ = -1;
  int32_t shownState_ = -1;  // the last visibility set by code 406, -1 before the first
  std::unique_ptr<MediaTempFile> spool_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEventEx* events_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IBasicAudio* audio_ = nullptr;
  IVideoWindow* window_ = nullptr;
  IBasicVideo* video_ = nullptr;
  IMediaLooping* looping_ = nullptr;
  HRESULT renderResult_ = S_OK;  // of the last render
  bool atEnd_ = false;  // stopped at the end of the media: the next start rewinds
};

}  // namespace vorn::media
