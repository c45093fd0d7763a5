// The media graph: a filter graph manager that knows the media of one file (wince_media_sniff),
// keeps its position on the stand-in's clock, queues and announces its events, and shows a video
// window for media with pictures.
//
// Audio is decoded (wince_media_decode: MIDI, tone sequences, MP3, AMR, AAC, the sound of 3GP/MP4)
// and played through a waveOut device of the graph's own, a few buffers ahead of what is heard:
// the device's samples go where every waveOut device's go (the host's speaker, the WAV sink), at
// the graph's rate and volume. The graph's position runs on the same clock as the device, from the
// place the decoder was sent to. A looping graph decodes on from the start into the same buffers,
// so the seam is as seamless as the media, and its clock goes back by the sound's length.
//
// Video of 3GP/MP4 is decoded (wince_media_video) on the graph thread as the position reaches each
// frame's time (a frame timer while running, and at every change of place or state); the video
// window's painting scales the current frame to the window's size.
//
// Threads: every graph has a thread with a message loop. It owns a hidden helper window through
// which other threads hand it work (SendMessageW, so the caller waits), the completion timer
// (a window timer on the helper) and the video window. The graph's state is guarded by its mutex,
// which is never held while a window function runs that may send a message, so neither the graph
// thread nor a caller can wait for the other while holding it. The graph's end reaches the thread
// as a message of the thread itself, not through the helper, and the releaser waits for the
// thread's end a bounded time: nothing done to the helper window can keep a program from ending.
#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "wince/wince_check.h"
#include "wince/wince_com_internal.h"
#include "wince/wince_media_av.h"
#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"
#include "wince/wince_media_video.h"
#include "wince_clock.h"
#include "wince/winsys_internal.h"

namespace wince {
namespace {

constexpr UINT kMsgRun = WM_APP + 1;  // wParam: a std::function<void()> to run on the graph thread
constexpr UINT kMsgAudioDone = WM_APP + 2;  // a buffer of the audio device has played
constexpr UINT kMsgShutDown = WM_APP + 3;   // posted to the graph thread: its windows go, its loop ends
// How long the graph's last Release waits for its thread to end. The thread's own work ends in
// milliseconds; a thread stuck past this is left to run, and its graph with it, so that the
// program that releases the graph (on its way out, often) goes on.
constexpr auto kThreadEndWait = std::chrono::seconds(2);
constexpr int kAudioBuffers = 8;  // 0.74 s ahead: a busy machine does not starve the device
constexpr double kAudioBufferSeconds = 4096.0 / 44100;  // about 93 ms each
// How long the last play of MIDI fades out before its end: long enough for no click, short enough
// to keep the song's last notes.
constexpr double kEndFadeSeconds = 0.05;
constexpr UINT_PTR kCompletionTimer = 1;
constexpr UINT_PTR kFrameTimer = 2;
constexpr int kFrameRounds = 8;  // how often a moving clock makes the frame and its timer be taken again
constexpr const WCHAR* kHelperClass = u"VornMediaGraph";
constexpr const WCHAR* kVideoClass = u"VornVideoRenderer";
constexpr double kMaxRate = 16.0;

// Every graph's event queue is guarded by one lock, on whose condition variable GetEvent waits;
// the clock's listener wakes it. A graph takes it while holding its own mutex, never the other
// way round.
std::mutex& eventWaitLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& eventArrived() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}
void wakeEventWaits() {
  { std::lock_guard<std::mutex> guard(eventWaitLock()); }
  eventArrived().notify_all();
}

class FilterGraph;

// The video windows that show, by window: the screen's composition asks for their pictures.
std::mutex& videoWindowsLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::unordered_map<HWND, FilterGraph*>& videoWindows() {
  static auto* windows = new std::unordered_map<HWND, FilterGraph*>;
  return *windows;
}

struct MediaEvent {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

// Reads a whole file of the device.
bool readWholeFile(LPCWSTR path, std::vector<uint8_t>* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    DWORD done = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &done, nullptr)) {
      ok = false;
      break;
    }
    if (done == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + done);
  }
  CloseHandle(file);
  return ok;
}

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IMediaLooping,
                          public IBasicAudio,
                          public IVideoWindow,
                          public IBasicVideo {
 public:
  // Deleted by its last Release (or by its factory when its thread cannot start).
  ~FilterGraph() = default;

  // Starts the graph thread; false when it cannot run.
  bool start() {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      thread_ = std::thread([this] { threadMain(); });
    } catch (const std::system_error&) {
      return false;
    }
    started_.wait(lock, [this] { return helper_ != nullptr || helperFailed_; });
    if (helperFailed_) {
      lock.unlock();
      thread_.join();
      return false;
    }
    return true;
  }

  // ---- IUnknown ----
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGraphBuilder)) {
      *object = static_cast<IGraphBuilder*>(this);
    } else if (IsEqualIID(iid, IID_IMediaControl)) {
      *object = static_cast<IMediaControl*>(this);
    } else if (IsEqualIID(iid, IID_IMediaEvent) || IsEqualIID(iid, IID_IMediaEventEx)) {
      *object = static_cast<IMediaEventEx*>(this);
    } else if (IsEqualIID(iid, IID_IMediaSeeking)) {
      *object = static_cast<IMediaSeeking*>(this);
    } else if (IsEqualIID(iid, IID_IMediaLooping)) {
      *object = static_cast<IMediaLooping*>(this);
    } else if (IsEqualIID(iid, IID_IBasicAudio)) {
      *object = static_cast<IBasicAudio*>(this);
    } else if (IsEqualIID(iid, IID_IVideoWindow)) {
      *object = static_cast<IVideoWindow*>(this);
    } else if (IsEqualIID(iid, IID_IBasicVideo)) {
      *object = static_cast<IBasicVideo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = --references_;
    if (left == 0 && shutDown()) delete this;
    return left;
  }

  // ---- IGraphBuilder ----
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR) override {
    if (file == nullptr) return E_POINTER;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (rendered_) return VFW_E_CANNOT_RENDER;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!readWholeFile(file, bytes.get())) return VFW_E_NOT_FOUND;
    MediaInfo info;
    // WAVE files are played by the waveOut player, never through a graph.
    if (!sniffMedia(bytes->data(), bytes->size(), &info) || info.format == MediaFormat::Wave) {
      return VFW_E_UNSUPPORTED_STREAM;
    }
    // A file is played whole or refused: a MIDlet learns at once that its clip will not play,
    // rather than hear silence or see no pictures. Frames that do not decode in a file that has
    // decoded some are silence (or the frame before) where they stand.
    std::string why;
    if (info.format == MediaFormat::Mp4 && !avMediaHasSamples(info.format, bytes, &why)) {
      return VFW_E_INVALID_FILE_FORMAT;
    }
    std::unique_ptr<VideoDecoder> pictures;
    if (info.video) {
      // Opened before the sound's decoder takes the bytes.
      pictures = VideoDecoder::open(bytes, &why);
      if (pictures == nullptr) return VFW_E_UNSUPPORTED_VIDEO;
    }
    std::unique_ptr<AudioDecoder> decoder;
    if (info.audio) {
      const bool synthesised = info.format == MediaFormat::Midi || info.format == MediaFormat::ToneSequence;
      bool noSoundFont = false;
      decoder = makeAudioDecoder(info, std::vector<uint8_t>(*bytes), &why, &noSoundFont);
      // MIDI without a SoundFont to play it with: the synthesizer's file is what was not found.
      if (noSoundFont) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      if (decoder == nullptr) return synthesised ? VFW_E_UNSUPPORTED_STREAM : VFW_E_UNSUPPORTED_AUDIO;
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      rendered_ = true;
      audioRate_ = decoder != nullptr ? decoder->rate() : kDecodedRate;
      info_ = info;
      stop_ = info.duration;
      position_ = 0;
      window_ = {0, 0, info.videoWidth, info.videoHeight};
      source_ = {0, 0, info.videoWidth, info.videoHeight};
    }
    if (decoder != nullptr) {
      runOnGraphThread([this, &decoder] { decoder_ = std::move(decoder); });
    }
    if (pictures != nullptr) {
      std::lock_guard<std::mutex> guard(videoMutex_);
      pictures_ = std::move(pictures);
    }
    if (info.video) runOnGraphThread([this] { applyVideoWindow(); });
    syncVideo();
    return S_OK;
  }

  // ---- IMediaControl ----
  STDMETHOD(Run)() override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!rendered_) return E_FAIL;
      if (state_ != State_Running) {
        position_ = positionLocked(now());
        anchorLocked(now());
        state_ = State_Running;
        completionQueued_ = false;
      }
      scheduleCompletionLocked();
    }
    syncAudio();
    startClockWithAudio();
    syncVideo();
    return S_OK;
  }
  STDMETHOD(Pause)() override { return halt(State_Paused); }
  STDMETHOD(Stop)() override { return halt(State_Stopped); }
  STDMETHOD(GetState)(LONG, OAFilterState* state) override {
    if (state == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    *state = state_;
    return S_OK;
  }

  // ---- IMediaEvent, IMediaEventEx ----
  STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override {
    if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
    std::unique_lock<std::mutex> wait(eventWaitLock());
    const DWORD timeout = static_cast<DWORD>(msTimeout);
    const uint64_t deadline = timeout == INFINITE ? kNoDeadline : currentClock().monotonicMs() + timeout;
    while (events_.empty()) {
      if (currentClock().monotonicMs() >= deadline) return E_ABORT;
      currentClock().waitUntil(wait, eventArrived(), deadline);
    }
    const MediaEvent e = events_.front();
    events_.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
  }
  STDMETHOD(FreeEventParams)(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }  // no event owns memory
  STDMETHOD(SetNotifyWindow)(OAHWND window, LONG message, LONG_PTR instance) override {
    std::lock_guard<std::mutex> guard(mutex_);
    notifyWindow_ = reinterpret_cast<HWND>(window);
    notifyMessage_ = static_cast<UINT>(message);
    notifyInstance_ = instance;
    return S_OK;
  }

  // ---- IMediaSeeking ----
  STDMETHOD(GetDuration)(LONGLONG* duration) override {
    return read(duration, [this] { return info_.duration; });
  }
  STDMETHOD(GetStopPosition)(LONGLONG* stop) override {
    return read(stop, [this] { return stop_; });
  }
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) override {
    return read(current, [this] { return positionLocked(now()); });
  }
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) override {
    if (current == nullptr || stop == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!rendered_) return E_NOTIMPL;
    *current = positionLocked(now());
    *stop = stop_;
    return S_OK;
  }
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentHow != AM_SEEKING_NoPositioning && current == nullptr) ||
        (stopHow != AM_SEEKING_NoPositioning && stop == nullptr)) {
      return E_POINTER;
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!rendered_) return E_NOTIMPL;
      settleLoopsLocked(now());
      const LONGLONG here = positionLocked(now());
      const bool looped = loopingLocked();
      const LONGLONG newCurrent = std::clamp(place(here, currentHow, current, here), LONGLONG{0}, info_.duration);
      stop_ = std::clamp(place(stop_, stopHow, stop, newCurrent), LONGLONG{0}, info_.duration);
      position_ = newCurrent;
      anchorLocked(now());
      completionQueued_ = false;
      // A new stop position alone leaves the sound where it is, unless the sound decoded ahead
      // went on from the start and no longer does, or the other way round.
      if (currentHow != AM_SEEKING_NoPositioning || looped != loopingLocked()) ++placeChanges_;
      if (state_ == State_Running) scheduleCompletionLocked();
    }
    syncAudio();
    startClockWithAudio();
    syncVideo();
    return S_OK;
  }
  STDMETHOD(SetRate)(double rate) override {
    if (!(rate > 0.0) || rate > kMaxRate) return E_INVALIDARG;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!rendered_) return E_NOTIMPL;
      settleLoopsLocked(now());
      position_ = positionLocked(now());
      anchorLocked(now());
      rate_ = rate;
      if (state_ == State_Running) scheduleCompletionLocked();
    }
    syncAudio();
    syncVideo();
    return S_OK;
  }
  STDMETHOD(GetRate)(double* rate) override {
    if (rate == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!rendered_) return E_NOTIMPL;
    *rate = rate_;
    return S_OK;
  }

  // ---- IMediaLooping ----
  STDMETHOD(SetPlayCount)(LONG plays) override {
    if (plays == 0 || plays < -1) return E_INVALIDARG;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // The plays passed so far count with the old number.
      settleLoopsLocked(now());
      if (plays == plays_) return S_OK;
      position_ = positionLocked(now());
      anchorLocked(now());
      plays_ = plays;
      // The sound decoded ahead was cut to the old number: it is decoded again from here.
      ++placeChanges_;
      completionQueued_ = false;
      if (state_ == State_Running) scheduleCompletionLocked();
    }
    syncAudio();
    startClockWithAudio();
    return S_OK;
  }
  STDMETHOD(GetPlayCount)(LONG* plays) override {
    if (plays == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    settleLoopsLocked(now());
    *plays = plays_;
    return S_OK;
  }

  // ---- IBasicAudio ----
  STDMETHOD(put_Volume)(LONG volume) override { return setAudio(&volume_, volume, -10000, 0); }
  STDMETHOD(get_Volume)(LONG* volume) override { return getAudio(&volume_, volume); }
  STDMETHOD(put_Balance)(LONG balance) override { return setAudio(&balance_, balance, -10000, 10000); }
  STDMETHOD(get_Balance)(LONG* balance) override { return getAudio(&balance_, balance); }

  // ---- IVideoWindow ----
  STDMETHOD(put_Owner)(OAHWND owner) override {
    if (owner != 0 && !IsWindow(reinterpret_cast<HWND>(owner))) return E_INVALIDARG;
    return setVideo([&] { owner_ = reinterpret_cast<HWND>(owner); });
  }
  STDMETHOD(get_Owner)(OAHWND* owner) override {
    return getVideo(owner, [this] { return reinterpret_cast<OAHWND>(owner_); });
  }
  STDMETHOD(put_WindowStyle)(LONG style) override {
    // The window's visibility is put_Visible's, its kind follows the owner.
    if (style & (WS_DISABLED | WS_HSCROLL | WS_VSCROLL)) return E_INVALIDARG;
    return setVideo([&] { style_ = static_cast<DWORD>(style) & ~static_cast<DWORD>(WS_VISIBLE); });
  }
  STDMETHOD(get_WindowStyle)(LONG* style) override {
    return getVideo(style, [this] { return static_cast<LONG>(style_ | (visible_ ? WS_VISIBLE : 0)); });
  }
  STDMETHOD(put_Visible)(LONG visible) override {
    if (visible != OATRUE && visible != OAFALSE) return E_INVALIDARG;
    return setVideo([&] { visible_ = visible == OATRUE; });
  }
  STDMETHOD(get_Visible)(LONG* visible) override {
    return getVideo(visible, [this] { return visible_ ? OATRUE : OAFALSE; });
  }
  STDMETHOD(put_Left)(LONG left) override { return setVideo([&] { window_.left = left; }); }
  STDMETHOD(get_Left)(LONG* left) override { return getVideo(left, [this] { return window_.left; }); }
  STDMETHOD(put_Top)(LONG top) override { return setVideo([&] { window_.top = top; }); }
  STDMETHOD(get_Top)(LONG* top) override { return getVideo(top, [this] { return window_.top; }); }
  STDMETHOD(put_Width)(LONG width) override {
    if (width < 0) return E_INVALIDARG;
    return setVideo([&] { window_.width = width; });
  }
  STDMETHOD(get_Width)(LONG* width) override { return getVideo(width, [this] { return window_.width; }); }
  STDMETHOD(put_Height)(LONG height) override {
    if (height < 0) return E_INVALIDARG;
    return setVideo([&] { window_.height = height; });
  }
  STDMETHOD(get_Height)(LONG* height) override { return getVideo(height, [this] { return window_.height; }); }
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) override {
    if (width < 0 || height < 0) return E_INVALIDARG;
    return setVideo([&] { window_ = {left, top, width, height}; });
  }
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!info_.video) return E_NOINTERFACE;
    *left = window_.left;
    *top = window_.top;
    *width = window_.width;
    *height = window_.height;
    return S_OK;
  }

  // ---- IBasicVideo ----
  STDMETHOD(get_VideoWidth)(LONG* width) override { return getVideo(width, [this] { return info_.videoWidth; }); }
  STDMETHOD(get_VideoHeight)(LONG* height) override { return getVideo(height, [this] { return info_.videoHeight; }); }
  STDMETHOD(put_SourceLeft)(LONG left) override { return setSource([&](Rect& r) { r.left = left; }); }
  STDMETHOD(get_SourceLeft)(LONG* left) override { return getVideo(left, [this] { return source_.left; }); }
  STDMETHOD(put_SourceTop)(LONG top) override { return setSource([&](Rect& r) { r.top = top; }); }
  STDMETHOD(get_SourceTop)(LONG* top) override { return getVideo(top, [this] { return source_.top; }); }
  STDMETHOD(put_SourceWidth)(LONG width) override { return setSource([&](Rect& r) { r.width = width; }); }
  STDMETHOD(get_SourceWidth)(LONG* width) override { return getVideo(width, [this] { return source_.width; }); }
  STDMETHOD(put_SourceHeight)(LONG height) override { return setSource([&](Rect& r) { r.height = height; }); }
  STDMETHOD(get_SourceHeight)(LONG* height) override {
    return getVideo(height, [this] { return source_.height; });
  }
  STDMETHOD(GetCurrentImage)(LONG* bufferSize, LONG* image) override {
    if (bufferSize == nullptr) return E_POINTER;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!info_.video) return E_NOINTERFACE;
    }
    std::lock_guard<std::mutex> guard(videoMutex_);
    if (pictures_ == nullptr || !pictures_->hasFrame()) return E_UNEXPECTED;
    const int32_t width = pictures_->width();
    const int32_t height = pictures_->height();
    const int64_t needed = static_cast<int64_t>(sizeof(BITMAPINFOHEADER)) + int64_t{4} * width * height;
    if (needed > INT32_MAX) return E_OUTOFMEMORY;
    if (image == nullptr) {
      *bufferSize = static_cast<LONG>(needed);
      return S_OK;
    }
    if (*bufferSize < needed) return E_OUTOFMEMORY;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!pictures_->draw(0, 0, width, height, width, height, pixels.data(), static_cast<size_t>(width))) {
      return E_UNEXPECTED;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(4 * static_cast<int64_t>(width) * height);
    auto* out = reinterpret_cast<uint8_t*>(image);
    std::memcpy(out, &header, sizeof header);
    uint8_t* rows = out + sizeof header;
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(rows + static_cast<size_t>(height - 1 - y) * width * 4, pixels.data() + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width) * 4);
    }
    *bufferSize = static_cast<LONG>(needed);
    return S_OK;
  }

 private:
  struct Rect {
    LONG left;
    LONG top;
    LONG width;
    LONG height;
  };

  static uint64_t now() { return currentClock().monotonicMs(); }

  // The position now: it moves only while the graph runs, at the graph's rate, up to the stop
  // position; a looping graph goes back by a whole play each time it passes the end.
  LONGLONG positionLocked(uint64_t nowMs) const {
    if (state_ != State_Running) return position_;
    const double moved = static_cast<double>(nowMs - anchorMs_) * 10000.0 * rate_;
    double at = static_cast<double>(position_) + moved;
    at -= static_cast<double>(passesLocked(at)) * playLengthLocked();
    return at >= static_cast<double>(stop_) ? std::max(stop_, position_) : static_cast<LONGLONG>(at);
  }

  // Whether the graph plays on from the start when it reaches its stop position: with plays left
  // and no stop position before the end of the media.
  bool loopingLocked() const { return plays_ != 1 && stop_ >= info_.duration && playLengthLocked() > 0; }

  // How long one play from the start lasts (100-ns units): as long as its sound, a whole number
  // of the decoded frames, so that the clock and the sound agree however many times it loops.
  double playLengthLocked() const {
    return static_cast<double>(frameAt(stop_)) * 10000000.0 / audioRate_;
  }

  // How many times a play that has reached `at` (counted on from position_ without going back)
  // has passed the end and gone on from the start: never the last play's end.
  int64_t passesLocked(double at) const {
    if (!loopingLocked()) return 0;
    const double passes = std::floor(at / playLengthLocked());
    const double most = plays_ < 0 ? 9e15 : static_cast<double>(plays_ - 1);
    return passes <= 0 ? 0 : static_cast<int64_t>(std::min(passes, most));
  }

  // Counts off the plays whose end a running graph has passed by `at` and announces each: the
  // position then counts from within the play under way. Whatever changes the clock or the count
  // does this first, so no pass goes uncounted.
  void settleLoopsLocked(uint64_t at) {
    if (state_ != State_Running) return;
    const int64_t passes = passesLocked(static_cast<double>(position_) +
                                        static_cast<double>(at - anchorMs_) * 10000.0 * rate_);
    if (passes <= 0) return;
    position_ = positionLocked(at);
    anchorLocked(at);
    if (plays_ > 0) plays_ -= static_cast<LONG>(passes);
    // A clip of a few samples looped on a clock that came late passes the end more often than
    // anyone can listen: those past the first thousand are not announced.
    for (int64_t i = 0; i < std::min<int64_t>(passes, 1000); ++i) queueEventLocked({EC_END_OF_SEGMENT, 0, 0});
  }

  // Where the position next reaches an end: the end of this play when it goes on from the start,
  // else the stop position.
  LONGLONG nextEndLocked() const {
    return loopingLocked() ? static_cast<LONGLONG>(std::ceil(playLengthLocked())) : stop_;
  }
  // Counts from now: position_ holds the position at anchorMs_.
  void anchorLocked(uint64_t nowMs) { anchorMs_ = nowMs; }

  // Arms the completion timer for when the position reaches the stop position.
  void scheduleCompletionLocked() {
    if (completionQueued_) return;
    const LONGLONG left = std::max<LONGLONG>(0, nextEndLocked() - positionLocked(now()));
    const double ms = std::ceil(static_cast<double>(left) / (10000.0 * rate_));
    SetTimer(helper_, kCompletionTimer, static_cast<UINT>(std::min(ms, 2147483647.0)), nullptr);
  }

  HRESULT halt(FILTER_STATE state) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      settleLoopsLocked(now());
      position_ = positionLocked(now());
      state_ = state;
      KillTimer(helper_, kCompletionTimer);
    }
    syncAudio();
    syncVideo();
    return S_OK;
  }

  // On the graph thread, when the completion timer fires: every end the position has passed on
  // its way back to the start is announced, then the last play's end.
  void onCompletionTimer() {
    std::lock_guard<std::mutex> guard(mutex_);
    KillTimer(helper_, kCompletionTimer);
    if (state_ != State_Running || completionQueued_) return;
    const uint64_t at = now();
    settleLoopsLocked(at);
    if (positionLocked(at) < stop_) {
      scheduleCompletionLocked();
      return;
    }
    completionQueued_ = true;
    queueEventLocked({EC_COMPLETE, S_OK, 0});
  }

  void queueEventLocked(const MediaEvent& e) {
    {
      std::lock_guard<std::mutex> guard(eventWaitLock());
      events_.push_back(e);
    }
    eventArrived().notify_all();
    if (notifyWindow_ != nullptr) PostMessageW(notifyWindow_, notifyMessage_, 0, notifyInstance_);
  }

  static LONGLONG place(LONGLONG old, DWORD how, const LONGLONG* value, LONGLONG base) {
    switch (how) {
      case AM_SEEKING_AbsolutePositioning:
        return *value;
      case AM_SEEKING_RelativePositioning:
        return old + *value;
      case AM_SEEKING_IncrementalPositioning:
        return base + *value;
      default:
        return old;
    }
  }

  template <class F>
  HRESULT read(LONGLONG* out, F value) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!rendered_) return E_NOTIMPL;
    *out = value();
    return S_OK;
  }

  HRESULT setAudio(LONG* field, LONG value, LONG low, LONG high) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!info_.audio) return E_NOTIMPL;
      if (value < low || value > high) return E_INVALIDARG;
      *field = value;
    }
    syncAudio();
    return S_OK;
  }
  HRESULT getAudio(const LONG* field, LONG* out) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!info_.audio) return E_NOTIMPL;
    *out = *field;
    return S_OK;
  }

  // Changes the video window's state, then brings the window in line on the graph thread.
  template <class F>
  HRESULT setVideo(F change) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!info_.video) return E_NOINTERFACE;
      change();
    }
    runOnGraphThread([this] { applyVideoWindow(); });
    return S_OK;
  }
  template <class T, class F>
  HRESULT getVideo(T* out, F value) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!info_.video) return E_NOINTERFACE;
    *out = static_cast<T>(value());
    return S_OK;
  }
  // The source rectangle must lie inside the picture.
  template <class F>
  HRESULT setSource(F change) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!info_.video) return E_NOINTERFACE;
      Rect r = source_;
      change(r);
      if (r.left < 0 || r.top < 0 || r.width <= 0 || r.height <= 0 ||
          static_cast<int64_t>(r.left) + r.width > info_.videoWidth ||
          static_cast<int64_t>(r.top) + r.height > info_.videoHeight) {
        return E_INVALIDARG;
      }
      source_ = r;
    }
    runOnGraphThread([this] { applyVideoWindow(); });
    return S_OK;
  }

  // ---- The audio device ----

  // The audio frame at a position.
  uint64_t frameAt(LONGLONG units) const {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(std::max<LONGLONG>(units, 0)) * audioRate_ / 10000000);
  }

  // The sound of a running graph starts when the device has its first buffers: the position counts
  // from then, so the graph's end is not announced (and the device reset) before the last sample
  // has played.
  void startClockWithAudio() {
    bool audio = false;
    runOnGraphThread([this, &audio] { audio = decoder_ != nullptr && wave_ != nullptr; });
    if (!audio) return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ != State_Running) return;
    anchorLocked(now());
    scheduleCompletionLocked();
  }

  // Brings the audio device in line with the graph's state, on the graph thread.
  void syncAudio() {
    runOnGraphThread([this] { syncAudioHere(); });
  }

  void syncAudioHere() {
    if (decoder_ == nullptr) return;
    FILTER_STATE state;
    LONGLONG position;
    double rate;
    LONG volume;
    LONG balance;
    uint64_t placeChanges;
    LONG plays;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      state = state_;
      plays = plays_;
      audioLooping_ = loopingLocked();
      // Where the graph was sent to: the clock counts from there once the device has its buffers
      // (startClockWithAudio), however long the way to this thread took.
      position = position_;
      rate = rate_;
      volume = volume_;
      balance = balance_;
      placeChanges = placeChanges_;
      stopFrame_ = frameAt(stop_);
      // A synthesizer's voices still sound at the end of the media, which cuts them: the last play
      // fades out into its end instead, so that END_OF_MEDIA comes when it always did and its
      // sound ends in silence. A stop position before the end is a pause, not an end.
      endFadeFrames_ = info_.format == MediaFormat::Midi && stop_ >= info_.duration
                           ? std::min<uint64_t>(stopFrame_, static_cast<uint64_t>(kEndFadeSeconds * audioRate_))
                           : 0;
    }
    if (state == State_Stopped || placeChanges != placeChangesSeen_) {
      // What the device holds is no longer what plays next.
      if (wave_ != nullptr) waveOutReset(wave_);
      wavePaused_ = false;
      audioPlaced_ = false;
      placeChangesSeen_ = placeChanges;
    }
    if (state == State_Stopped) return;
    if (wave_ == nullptr && !openAudio()) return;
    waveOutSetPlaybackRate(wave_, static_cast<DWORD>(std::lround(rate * 65536.0)));
    waveOutSetVolume(wave_, volumeWord(volume, balance));
    if (state == State_Paused) {
      if (!wavePaused_) waveOutPause(wave_);
      wavePaused_ = true;
      return;
    }
    if (!audioPlaced_) {
      decodedFrame_ = frameAt(position);
      decoder_->seek(decodedFrame_);
      audioPlays_ = plays;
      audioPlaced_ = true;
    }
    if (wavePaused_) waveOutRestart(wave_);
    wavePaused_ = false;
    fillAudio();
  }

  // The device's volume word for the graph's volume (hundredths of a decibel, 0 the loudest) and
  // balance (hundredths of a decibel off the other channel).
  static DWORD volumeWord(LONG volume, LONG balance) {
    auto level = [](LONG attenuation) {
      if (attenuation <= -10000) return DWORD{0};
      const double gain = std::pow(10.0, attenuation / 2000.0);
      return static_cast<DWORD>(std::lround(std::clamp(gain, 0.0, 1.0) * 65535.0));
    };
    const DWORD left = level(volume - std::max<LONG>(balance, 0));
    const DWORD right = level(volume + std::min<LONG>(balance, 0));
    return left | right << 16;
  }

  bool openAudio() {
    uint32_t rate;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      rate = audioRate_;
    }
    bufferFrames_ = std::max<size_t>(static_cast<size_t>(kAudioBufferSeconds * rate), 256);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kDecodedChannels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(kDecodedChannels * 2);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    if (waveOutOpen(&wave_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&FilterGraph::waveCallback),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      wave_ = nullptr;
      return false;
    }
    for (int i = 0; i < kAudioBuffers; ++i) {
      samples_[i].assign(bufferFrames_ * kDecodedChannels, 0);
      headers_[i] = WAVEHDR{};
      headers_[i].lpData = reinterpret_cast<LPSTR>(samples_[i].data());
      headers_[i].dwBufferLength = static_cast<DWORD>(samples_[i].size() * sizeof(int16_t));
      waveOutPrepareHeader(wave_, &headers_[i], sizeof(WAVEHDR));
    }
    wavePaused_ = false;
    return true;
  }

  void closeAudio() {
    if (wave_ == nullptr) return;
    waveOutReset(wave_);
    for (WAVEHDR& h : headers_) waveOutUnprepareHeader(wave_, &h, sizeof(WAVEHDR));
    waveOutClose(wave_);
    wave_ = nullptr;
  }

  // Decodes into every buffer the device does not hold, up to the stop position and, while plays
  // are left, on from the start in the same buffer, so that the device plays the loop's seam
  // sample to sample; the decoder's end before the stop position is silence (a MIDI file's last
  // notes may end before its last event).
  void fillAudio() {
    if (wave_ == nullptr || !audioPlaced_ || wavePaused_) return;
    for (WAVEHDR& h : headers_) {
      if (h.dwFlags & WHDR_INQUEUE) continue;
      auto* out = reinterpret_cast<int16_t*>(h.lpData);
      size_t filled = 0;
      while (filled < bufferFrames_) {
        if (decodedFrame_ >= stopFrame_) {
          if (!audioLooping_ || audioPlays_ == 1 || stopFrame_ == 0) break;
          decoder_->seek(0);
          decodedFrame_ = 0;
          if (audioPlays_ > 0) --audioPlays_;
          continue;
        }
        const size_t frames =
            static_cast<size_t>(std::min<uint64_t>(bufferFrames_ - filled, stopFrame_ - decodedFrame_));
        int16_t* at = out + filled * kDecodedChannels;
        const size_t got = decoder_->render(at, frames);
        std::fill(at + got * kDecodedChannels, at + frames * kDecodedChannels, int16_t{0});
        // Between two plays of a loop the sound goes on as the media has it: no fade, no gap.
        if (!audioLooping_ || audioPlays_ == 1) fadeOutAtTheEnd(at, frames);
        decodedFrame_ += frames;
        filled += frames;
      }
      if (filled == 0) return;
      h.dwBufferLength = static_cast<DWORD>(filled * kDecodedChannels * sizeof(int16_t));
      if (waveOutWrite(wave_, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return;
    }
  }

  // Scales the `frames` frames decoded from decodedFrame_ on that lie within the last
  // endFadeFrames_ before the stop frame, from the full level down to silence at the stop frame,
  // along half a cosine (no corner where the fade begins).
  void fadeOutAtTheEnd(int16_t* at, size_t frames) const {
    if (endFadeFrames_ == 0 || stopFrame_ < endFadeFrames_) return;
    const uint64_t fadeFrom = stopFrame_ - endFadeFrames_;
    const uint64_t first = decodedFrame_ < fadeFrom ? fadeFrom - decodedFrame_ : 0;
    for (uint64_t i = first; i < frames; ++i) {
      const double left = static_cast<double>(stopFrame_ - (decodedFrame_ + i)) / static_cast<double>(endFadeFrames_);
      const double gain = 0.5 - 0.5 * std::cos(M_PI * left);
      for (size_t c = 0; c < kDecodedChannels; ++c) {
        int16_t& sample = at[i * kDecodedChannels + c];
        sample = static_cast<int16_t>(std::lround(sample * gain));
      }
    }
  }

  // The device's driver thread: a buffer is back, the graph thread fills it again.
  static void CALLBACK waveCallback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* graph = reinterpret_cast<FilterGraph*>(instance);
    PostMessageW(graph->helper_, kMsgAudioDone, 0, 0);
  }

  // ---- The video's frames ----

  // Brings the video's current frame in line with the graph's position, on the graph thread.
  void syncVideo() {
    runOnGraphThread([this] { showFrame(); });
  }

  // Graph thread: decodes up to the frame of the position now, repaints the window when that
  // frame is a new one, and while the graph runs wakes again when the next frame is due.
  void showFrame() {
    KillTimer(helper_, kFrameTimer);
    // A clock that moves while the frame is decoded (or while the timer is set) makes the frame
    // of the later position the one to show.
    for (int round = 0; round < kFrameRounds; ++round) {
      const LONGLONG position = graphPosition();
      int64_t next = -1;
      bool changed;
      {
        std::lock_guard<std::mutex> guard(videoMutex_);
        if (pictures_ == nullptr) return;
        changed = pictures_->showAt(position);
        next = pictures_->nextFrameTime();
      }
      if (changed && video_ != nullptr) {
        InvalidateRect(video_, nullptr, FALSE);
        winsys::noteScreenChanged();
      }
      if (next < 0 || !armFrameTimer(next)) return;
    }
  }

  // The position now, read under the graph's lock.
  LONGLONG graphPosition() {
    std::lock_guard<std::mutex> guard(mutex_);
    return positionLocked(now());
  }

  // Graph thread: sets the frame timer for when a running graph's position reaches `next` (or
  // its stop position); false when it is set (or need not be), true when the position has passed
  // `next` already and the frame is to be taken at once. The timer counts from the clock as it
  // stands when it is set, so the position is read again afterwards: had the clock moved
  // meanwhile, the timer is set anew from there.
  bool armFrameTimer(int64_t next) {
    LONGLONG position;
    LONGLONG stop;
    bool running;
    double rate;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      position = positionLocked(now());
      stop = stop_;
      running = state_ == State_Running;
      rate = rate_;
    }
    for (int round = 0; running && position < stop && round < kFrameRounds; ++round) {
      const LONGLONG due = std::min<LONGLONG>(next, stop);
      if (position >= due) return due == next;
      const double ms = std::ceil(static_cast<double>(due - position) / (10000.0 * rate));
      SetTimer(helper_, kFrameTimer, static_cast<UINT>(std::clamp(ms, 1.0, 2147483647.0)), nullptr);
      const LONGLONG after = graphPosition();
      if (after == position) return false;
      position = after;
    }
    return false;
  }

  // ---- The graph thread ----

  void runOnGraphThread(const std::function<void()>& f) {
    if (std::this_thread::get_id() == thread_.get_id()) {
      f();
      return;
    }
    SendMessageW(helper_, kMsgRun, reinterpret_cast<WPARAM>(&f), 0);
  }

  static void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
      WNDCLASSW helper{};
      helper.lpfnWndProc = &FilterGraph::helperProc;
      helper.lpszClassName = kHelperClass;
      RegisterClassW(&helper);
      WNDCLASSW video{};
      video.lpfnWndProc = &FilterGraph::videoProc;
      video.lpszClassName = kVideoClass;
      RegisterClassW(&video);
      addClockListener(&wakeEventWaits);
    });
  }

  void threadMain() {
    registerClasses();
    HWND helper = CreateWindowExW(0, kHelperClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (helper != nullptr) SetWindowLongPtrW(helper, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard<std::mutex> guard(mutex_);
      helper_ = helper;
      helperFailed_ = helper == nullptr;
      threadId_ = GetCurrentThreadId();
    }
    started_.notify_all();
    if (helper != nullptr) {
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) && !(msg.hwnd == nullptr && msg.message == kMsgShutDown)) {
        DispatchMessageW(&msg);
      }
      KillTimer(helper_, kFrameTimer);
      closeAudio();
      dropVideoWindow();
      DestroyWindow(helper_);
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      threadEnded_ = true;
    }
    ended_.notify_all();
  }

  // Ends the graph thread after its windows are gone; false when the thread did not end in time
  // (it is left to run then, and this graph is not to be freed).
  bool shutDown() {
    WINCE_CHECK(std::this_thread::get_id() != thread_.get_id());
    // The thread takes this message whatever became of its helper window (one that has ended
    // takes none, and is not waited for). Posting takes the window system's lock: not under the
    // graph's.
    PostThreadMessageW(threadId_, kMsgShutDown, 0, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_.wait_for(lock, kThreadEndWait, [this] { return threadEnded_; })) {
      lock.unlock();
      thread_.detach();
      return false;
    }
    lock.unlock();
    thread_.join();
    return true;
  }

  static LRESULT CALLBACK helperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* graph = reinterpret_cast<FilterGraph*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (graph != nullptr && msg == kMsgRun) {
      (*reinterpret_cast<const std::function<void()>*>(wParam))();
      return 0;
    }
    if (graph != nullptr && msg == kMsgAudioDone) {
      graph->fillAudio();
      return 0;
    }
    if (graph != nullptr && msg == WM_TIMER && wParam == kCompletionTimer) {
      graph->onCompletionTimer();
      return 0;
    }
    if (graph != nullptr && msg == WM_TIMER && wParam == kFrameTimer) {
      graph->showFrame();
      return 0;
    }
    // The helper is the graph's until the graph ends: a close meant for the program's windows
    // (the desktop's, when the user ends it) does not take it away.
    if (msg == WM_CLOSE) return 0;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  // Graph thread: makes the video window what the state says: a child of the owner (or a hidden
  // window of its own without one), at the window rectangle, shown or hidden.
  void applyVideoWindow() {
    HWND owner;
    Rect at;
    bool visible;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      owner = owner_;
      at = window_;
      visible = visible_ && owner_ != nullptr;
    }
    if (video_ == nullptr || videoOwner_ != owner || !IsWindow(video_)) {
      dropVideoWindow();
      const DWORD style = owner != nullptr ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP;
      video_ = CreateWindowExW(0, kVideoClass, u"", style, at.left, at.top, at.width, at.height, owner, nullptr,
                               nullptr, nullptr);
      videoOwner_ = owner;
      if (video_ == nullptr) return;
      SetWindowLongPtrW(video_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      {
        std::lock_guard<std::mutex> guard(videoWindowsLock());
        videoWindows()[video_] = this;
      }
      // A video renderer shows its frames on the display's overlay: what the owner draws never
      // covers them.
      winsys::addOverlay(video_, &FilterGraph::paintOverlay);
    }
    MoveWindow(video_, at.left, at.top, at.width, at.height, TRUE);
    ShowWindow(video_, visible ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(video_, nullptr, FALSE);
  }

  // Graph thread: the video window goes (with its owner, it may have gone already).
  void dropVideoWindow() {
    if (video_ == nullptr) return;
    winsys::removeOverlay(video_);
    {
      std::lock_guard<std::mutex> guard(videoWindowsLock());
      videoWindows().erase(video_);
    }
    if (IsWindow(video_)) DestroyWindow(video_);
    video_ = nullptr;
  }

  // The picture of the graph whose video window this is, into a DC of the window's client size;
  // nothing for a window whose graph has gone.
  static void paintOverlay(HWND window, HDC dc, int width, int height) {
    Rect source;
    std::lock_guard<std::mutex> windows(videoWindowsLock());
    const auto found = videoWindows().find(window);
    if (found == videoWindows().end()) return;
    FilterGraph* graph = found->second;
    {
      std::lock_guard<std::mutex> guard(graph->mutex_);
      source = graph->source_;
    }
    // The graph stays while its window is listed: its frames are drawn under the list's lock.
    std::lock_guard<std::mutex> guard(graph->videoMutex_);
    if (graph->pictures_ != nullptr && graph->pictures_->hasFrame()) {
      paintFrame(*graph->pictures_, dc, width, height, source);
    }
  }

  // The current frame's source rectangle scaled to width x height, into the DC at (0, 0).
  static void paintFrame(VideoDecoder& pictures, HDC dc, int width, int height, const Rect& source) {
    if (dc == nullptr || width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height > kMaxVideoPixels) {
      return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!pictures.draw(source.left, source.top, source.width, source.height, width, height, pixels.data(),
                       static_cast<size_t>(width))) {
      return;
    }
    // The screen's pixels are RGB565: a top-down DIB section of that format takes the picture.
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return;
    const size_t stride = (static_cast<size_t>(width) * 2 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * stride);
      const uint32_t* from = pixels.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const uint32_t p = from[x];
        row[x] = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
      }
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
  }

  static LRESULT CALLBACK videoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_CLOSE) return 0;  // the graph's, as its helper is
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    paintOverlay(hwnd, dc, client.right, client.bottom);
    EndPaint(hwnd, &ps);
    return 0;
  }

  std::atomic<ULONG> references_{0};
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable ended_;
  std::thread thread_;
  HWND helper_ = nullptr;
  bool helperFailed_ = false;
  DWORD threadId_ = 0;
  bool threadEnded_ = false;

  // Under mutex_; audioRate_ is set once, by the render, before the sound is decoded.
  bool rendered_ = false;
  uint32_t audioRate_ = kDecodedRate;  // the decoded sound's frames a second
  MediaInfo info_;
  FILTER_STATE state_ = State_Stopped;
  LONGLONG position_ = 0;  // while running: the position at anchorMs_
  uint64_t anchorMs_ = 0;
  LONGLONG stop_ = 0;
  double rate_ = 1.0;
  bool completionQueued_ = false;
  LONG plays_ = 1;  // plays left, the one under way included; -1 for ever
  HWND notifyWindow_ = nullptr;
  UINT notifyMessage_ = 0;
  LONG_PTR notifyInstance_ = 0;
  LONG volume_ = 0;
  LONG balance_ = 0;
  HWND owner_ = nullptr;
  DWORD style_ = WS_OVERLAPPED | WS_CLIPSIBLINGS;
  bool visible_ = false;
  Rect window_{0, 0, 0, 0};
  Rect source_{0, 0, 0, 0};

  // The video's decoder, null for media without pictures. Under videoMutex_, which
  // is taken after mutex_ and videoWindowsLock() when with them, never before.
  std::mutex videoMutex_;
  std::unique_ptr<VideoDecoder> pictures_;

  // Under eventWaitLock().
  std::deque<MediaEvent> events_;

  uint64_t placeChanges_ = 0;  // counts the seeks, which the audio device follows

  // Graph thread only.
  HWND video_ = nullptr;
  HWND videoOwner_ = nullptr;
  std::unique_ptr<AudioDecoder> decoder_;
  HWAVEOUT wave_ = nullptr;
  WAVEHDR headers_[kAudioBuffers] = {};
  std::vector<int16_t> samples_[kAudioBuffers];
  size_t bufferFrames_ = 0;  // each buffer's frames
  bool wavePaused_ = false;
  bool audioPlaced_ = false;  // the decoder is at the place the device plays on from
  uint64_t placeChangesSeen_ = 0;
  uint64_t decodedFrame_ = 0;  // the next frame to decode
  uint64_t stopFrame_ = 0;     // where the decoded audio ends
  bool audioLooping_ = false;  // the decoded audio goes on from the start at the stop position...
  LONG audioPlays_ = 1;        // ...while it has plays left (counted where it was decoded)
  uint64_t endFadeFrames_ = 0;  // the last play's last frames fade out over this many (0: none)
};

}  // namespace

HRESULT createFilterGraph(REFIID iid, void** object) {
  auto* graph = new FilterGraph();
  graph->AddRef();
  if (!graph->start()) {
    delete graph;  // never shared: its thread did not run
    *object = nullptr;
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = graph->QueryInterface(iid, object);
  graph->Release();
  return hr;
}

}  // namespace wince
