// The players: the control codes they share, PCM through waveOut, everything else through a
// media graph.
#include "media/media_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/ref.h"
#include "media/jpl_media.h"

namespace vorn::media {
namespace {

constexpr int64_t kUnitsPerMs = 10000;   // media-graph times are in 100 ns
constexpr int32_t kNormalRate = 100000;  // rates in thousandths of a percent

int32_t clampVolume(int32_t level) { return std::clamp(level, 0, 100); }

template <class T>
void releaseInterface(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

}  // namespace

// ---- MediaPlayer ----

int32_t MediaPlayer::control(int32_t code, int32_t, int32_t, int32_t, int32_t) {
  switch (code) {
    case 1:
      return reset();
    case 2:
      return deallocate();
    case 3:
      return start();
    case 4:
      return pause();
    case 5:
      return stop();
    case 11:
      return kMemoryThreshold;
    case 12:
      return notSupported();
    case 15:
      return closeDevice();
    case 17:
      return nop();
    default:
      return -1;
  }
}

void MediaPlayer::post(int32_t event, int32_t value) { media_postEvent(this, event, value); }

// ---- WaveOutPlayer ----

WaveOutPlayer::~WaveOutPlayer() { deallocate(); }

int32_t WaveOutPlayer::feedData(const uint8_t* bytes, int32_t length, int32_t mode) {
  if (mode == kFeedAbort) {
    spool_.reset();
    return -1;
  }
  if (mode == kFeedEnd) {
    if (data_ != nullptr) return 0;
    if (!spool_) return -1;
    if (spool_->complete()) return 0;
    spool_->finish();
    const int32_t size = spool_->size();
    if (size > 0) {
      data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
      // Content that cannot be read whole is not there: the end of data fails rather than leave
      // a player with a part of its content or none.
      if (data_ == nullptr || spool_->read(data_, size) != size) {
        std::free(data_);
        data_ = nullptr;
        spool_.reset();
        return -1;
      }
      dataLength_ = size;
      if (device_.load() != nullptr && prepareHeader() != 0) return -1;
    }
    spool_.reset();
    return 0;
  }
  if (mode != kFeedChunk) return -1;
  if (length == 0) return 0;
  if (data_ != nullptr) {
    // New content after complete content starts over.
    deallocate();
    return feedData(bytes, length, mode);
  }
  if (!spool_ && length < kMemoryThreshold) {
    data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (data_ == nullptr) return -1;
    std::memcpy(data_, bytes, static_cast<size_t>(length));
    dataLength_ = length;
    if (device_.load() != nullptr && prepareHeader() != 0) return -1;
    return length;
  }
  if (!spool_) spool_ = std::make_unique<MediaTempFile>(kPcmType);
  return spool_->write(bytes, length);
}

int32_t WaveOutPlayer::prepareHeader() {
  unprepareHeaders();
  // Enough plays of the content for two seconds of sound, so that the seams of a loop are
  // queued long before they play.
  const uint64_t twoSeconds = 2 * uint64_t{bytesPerSecond_};
  const uint64_t length = static_cast<uint64_t>(std::max(dataLength_, 1));
  const int wanted = static_cast<int>(std::min<uint64_t>((twoSeconds + length - 1) / length + 1, kMostBuffers));
  for (int i = 0; i < std::max(wanted, 2); ++i) {
    WAVEHDR& h = headers_[i];
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(data_);
    h.dwBufferLength = static_cast<DWORD>(dataLength_);
    h.dwLoops = 1;
    if (waveOutPrepareHeader(device_.load(), &h, sizeof h) != MMSYSERR_NOERROR) {
      h = WAVEHDR{};
      unprepareHeaders();
      return -1;
    }
    buffers_ = i + 1;
  }
  return 0;
}

void WaveOutPlayer::unprepareHeaders() {
  for (int i = 0; i < buffers_; ++i) {
    if (headers_[i].dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_.load(), &headers_[i], sizeof(WAVEHDR));
    headers_[i] = WAVEHDR{};
  }
  buffers_ = 0;
  if (part_.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_.load(), &part_, sizeof part_);
  part_ = WAVEHDR{};
}

bool WaveOutPlayer::writePlay(WAVEHDR& h) {
  // Counted before the write (queued first: the callback never sees the last play written and
  // not yet queued): the device may finish the buffer before this thread runs again.
  const int32_t left = toWrite_.load();
  queued_.fetch_add(1);
  if (left > 0) toWrite_.store(left - 1);
  if (waveOutWrite(device_.load(), &h, sizeof h) != MMSYSERR_NOERROR) {
    toWrite_.store(left);
    queued_.fetch_sub(1);
    return false;
  }
  return true;
}

bool WaveOutPlayer::writePlays() {
  if (partPending_ && toWrite_.load() != 0) {
    // The buffer over the rest of the content from the seek's place; at the end of the content
    // it is empty, and the device gives it back at once as a play that has ended.
    if (part_.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_.load(), &part_, sizeof part_);
    part_ = WAVEHDR{};
    const uint32_t from = std::min(partFrom_, static_cast<uint32_t>(dataLength_));
    part_.lpData = reinterpret_cast<LPSTR>(data_ + from);
    part_.dwBufferLength = static_cast<DWORD>(static_cast<uint32_t>(dataLength_) - from);
    part_.dwLoops = 1;
    if (waveOutPrepareHeader(device_.load(), &part_, sizeof part_) != MMSYSERR_NOERROR) {
      part_ = WAVEHDR{};
      return false;
    }
    if (!writePlay(part_)) return false;
    partPending_ = false;
  }
  for (int i = 0; i < buffers_ && toWrite_.load() != 0; ++i) {
    WAVEHDR& h = headers_[i];
    if (h.dwFlags & WHDR_INQUEUE) continue;
    if (!writePlay(h)) return false;
  }
  return true;
}

int32_t WaveOutPlayer::openDevice(int32_t rate, int32_t bits, int32_t channels) {
  // A device opened before would stay open and unreachable: it goes first.
  closeDevice();
  if (rate > 0) rate_ = rate;
  if (bits <= 0 || bits > 0xFFFF || channels <= 0 || channels > 0xFFFF) return -1;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate_);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = static_cast<DWORD>(static_cast<uint64_t>(format.nBlockAlign) * rate_);
  format.wBitsPerSample = static_cast<WORD>(bits);
  bytesPerSecond_ = format.nAvgBytesPerSec;
  blockAlign_ = format.nBlockAlign;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&WaveOutPlayer::waveOutCallback),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    return -1;
  }
  device_.store(device);
  if (data_ != nullptr) return prepareHeader();
  return 0;
}

// The driver's thread: a buffer has played, which is a play of the content. Only the end of a
// play counts: a stop sets the state to stopped before it resets the device, so the buffers the
// reset returns find nothing to change. The last play ends the player; after any other it plays on
// from the next buffer, and the notification window's thread writes the buffer of a further play
// (no waveOut function is called here, as the driver's callback must not).
void CALLBACK WaveOutPlayer::waveOutCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR,
                                             DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* player = reinterpret_cast<WaveOutPlayer*>(instance);
  if (device != player->device_.load() || player->state_.load() != kPlaying) return;
  const int32_t stillQueued = player->queued_.fetch_sub(1) - 1;
  if (stillQueued <= 0 && player->toWrite_.load() == 0) {
    int32_t playing = kPlaying;
    if (player->state_.compare_exchange_strong(playing, kStopped)) player->post(kEventEndOfMedia, 0);
    return;
  }
  player->post(kEventLooped, 0);
  if (player->toWrite_.load() != 0) {
    if (HWND window = jpl_media_notifyWindow()) {
      PostMessageW(window, WM_MEDIA_NOTIFY, 0, static_cast<LPARAM>(vorn::wordFromPointer(player)));
    }
  }
}

void WaveOutPlayer::pumpEvents() {
  if (state_.load() == kPlaying) writePlays();
}

int32_t WaveOutPlayer::start() {
  if (!prepared()) {
    state_.store(kStopped);
    post(kEventEndOfMedia, 0);
    return 0;
  }
  const int32_t was = state_.load();
  if (was == kPlaying) return 0;
  // Playing before the buffers go out: the driver may finish one before this thread runs again.
  state_.store(kPlaying);
  if (was == kPaused) {
    if (waveOutRestart(device_.load()) != MMSYSERR_NOERROR) {
      state_.store(was);
      return -1;
    }
    // Plays the device finished while the window's thread was away are written now.
    writePlays();
    return 0;
  }
  // A start after the end plays the content as many times again.
  if (toWrite_.load() == 0) toWrite_.store(1);
  if (!writePlays() && queued_.load() == 0) {
    state_.store(was);
    return -1;
  }
  return 0;
}

int32_t WaveOutPlayer::pause() {
  int32_t playing = kPlaying;
  if (!state_.compare_exchange_strong(playing, kPaused)) return 0;
  return waveOutPause(device_.load()) == MMSYSERR_NOERROR ? 0 : -1;
}

int32_t WaveOutPlayer::stop() {
  // A start plays from the beginning, as many times as it is told.
  originFrame_ = 0;
  partPending_ = false;
  if (state_.exchange(kStopped) == kStopped) return 0;
  const bool reset = waveOutReset(device_.load()) == MMSYSERR_NOERROR;
  // The buffers are back.
  queued_.store(0);
  toWrite_.store(0);
  return reset ? 0 : -1;
}

// The device cannot move within what it holds: its buffers come back (a reset), and the plays
// are written again from the new place, the rest of the play under way first. The plays left stay
// as they were, the one under way counted. A player that plays goes on playing from there; any
// other starts from there.
int32_t WaveOutPlayer::seek(int32_t ms) {
  if (data_ == nullptr || rate_ <= 0) return -1;
  // The first frame at or after the time, so that the time read back is the one set.
  const uint64_t wanted = (static_cast<uint64_t>(std::max(ms, 0)) * static_cast<uint64_t>(rate_) + 999) / 1000;
  const uint64_t frame = std::min(wanted, framesPerPlay());
  const int32_t was = state_.load();
  if (prepared()) {
    // Not playing while the buffers come back, so that the callback counts none of them as played;
    // the reset returns once their callbacks have returned.
    state_.store(kStopped);
    if (waveOutReset(device_.load()) != MMSYSERR_NOERROR) {
      state_.store(was);
      return -1;
    }
    const int32_t left = toWrite_.load() < 0 ? -1 : toWrite_.load() + queued_.load();
    queued_.store(0);
    // A player whose last play ended as the seek came plays on from the new place all the same.
    toWrite_.store(was == kPlaying && left == 0 ? 1 : left);
  }
  originFrame_ = frame;
  partFrom_ = static_cast<uint32_t>(frame * blockAlign_);
  partPending_ = frame > 0;
  if (was == kPlaying && prepared()) {
    state_.store(kPlaying);
    if (!writePlays() && queued_.load() == 0) {
      state_.store(kStopped);
      return -1;
    }
  }
  return msOf(frame);
}

uint64_t WaveOutPlayer::framesPerPlay() const {
  return blockAlign_ > 0 ? static_cast<uint64_t>(std::max(dataLength_, 0)) / blockAlign_ : 0;
}

int32_t WaveOutPlayer::msOf(uint64_t frame) const {
  if (rate_ <= 0) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(frame * 1000 / static_cast<uint64_t>(rate_), INT32_MAX));
}

int32_t WaveOutPlayer::mediaTime() {
  if (!prepared()) return data_ != nullptr ? msOf(originFrame_) : -1;
  MMTIME position{TIME_SAMPLES, {0}};
  if (waveOutGetPosition(device_.load(), &position, sizeof position) != MMSYSERR_NOERROR) return -1;
  uint64_t frame = originFrame_ + (position.wType == TIME_SAMPLES ? position.u.sample : 0);
  // The device counts every play since its last reset, the first from where a seek put it: the
  // time is within the play under way, or at the end once the last has played.
  const uint64_t perPlay = framesPerPlay();
  if (perPlay > 0 && frame > 0) {
    const uint64_t within = frame % perPlay;
    frame = within == 0 && state_.load() != kPlaying ? perPlay : within;
  }
  return msOf(frame);
}

int32_t WaveOutPlayer::closeDevice() {
  if (device_.load() == nullptr) return 0;
  stop();
  unprepareHeaders();
  waveOutClose(device_.load());
  device_.store(nullptr);
  return 0;
}

int32_t WaveOutPlayer::deallocate() {
  stop();
  closeDevice();
  spool_.reset();
  std::free(data_);
  data_ = nullptr;
  dataLength_ = 0;
  return 0;
}

int32_t WaveOutPlayer::volume() {
  DWORD both = 0;
  if (device_.load() == nullptr || waveOutGetVolume(device_.load(), &both) != MMSYSERR_NOERROR) return 100;
  return static_cast<int32_t>((std::max(both & 0xFFFF, both >> 16) + 327) / 655);
}

int32_t WaveOutPlayer::rate() {
  DWORD rate = 0;
  if (!prepared() || waveOutGetPlaybackRate(device_.load(), &rate) != MMSYSERR_NOERROR) {
    return kNormalRate;
  }
  return static_cast<int32_t>(static_cast<uint64_t>(rate) * kNormalRate / 65536);
}

int32_t WaveOutPlayer::control(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d) {
  switch (code) {
    case 7:
      return mediaTime();
    case 8:
      return seek(a);
    case kControlSetPlays:
      if (a == 0 || a < -1) return -1;
      // The plays the device holds count as begun.
      toWrite_.store(a < 0 ? -1 : std::max(a - queued_.load(), 0));
      return control(kControlPlays, 0, 0, 0, 0);
    case kControlPlays: {
      const int32_t left = toWrite_.load();
      return left < 0 ? -1 : left + queued_.load();
    }
    case 9:
      return volume();
    case 10: {
      const DWORD channel = static_cast<DWORD>(clampVolume(a)) * 65535 / 100;
      waveOutSetVolume(device_.load(), channel | channel << 16);
      return volume();
    }
    case 102: {
      // Thousandths of a percent to 16.16, multiplied first: 150000 is 1.5, not 1.
      const int64_t fixed = static_cast<int64_t>(std::max(a, 1)) * 65536 / kNormalRate;
      waveOutSetPlaybackRate(device_.load(), static_cast<DWORD>(std::clamp<int64_t>(fixed, 1, UINT32_MAX)));
      return rate();
    }
    case 103:
      return rate();
    default:
      return MediaPlayer::control(code, a, b, c, d);
  }
}

// ---- DirectShowPlayer ----

DirectShowPlayer::DirectShowPlayer(int32_t contentType, HWND notifyWindow, UINT notifyMessage)
    : MediaPlayer(contentType), notifyWindow_(notifyWindow), notifyMessage_(notifyMessage) {
  RECT client{0, 0, 0, 0};
  if (HWND parent = jpl_media_videoParent()) GetClientRect(parent, &client);
  display_ = {0, 0, client.right - client.left, client.bottom - client.top};
}

DirectShowPlayer::~DirectShowPlayer() { deallocate(); }

int32_t DirectShowPlayer::feedData(const uint8_t* bytes, int32_t length, int32_t mode) {
  if (mode == kFeedAbort) {
    spool_.reset();
    return -1;
  }
  if (mode == kFeedEnd) {
    if (!spool_) return -1;
    if (spool_->complete()) return 0;
    spool_->finish();
    if (graph_ == nullptr) return -1;  // the spool stays complete; the next realize renders it
    renderResult_ = graph_->RenderFile(spool_->path(), nullptr);
    return SUCCEEDED(renderResult_) ? 0 : -1;
  }
  if (mode != kFeedChunk) return -1;
  if (length == 0) return 0;
  if (!spool_) spool_ = std::make_unique<MediaTempFile>(contentType());
  if (spool_->complete()) {
    deallocate();
    return feedData(bytes, length, mode);
  }
  return spool_->write(bytes, length);
}

int32_t DirectShowPlayer::realize() {
  releaseGraph();
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph_)))) {
    graph_ = nullptr;
    return -1;
  }
  if (FAILED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))) ||
      FAILED(graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_))) ||
      FAILED(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_))) ||
      FAILED(graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_))) ||
      FAILED(graph_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window_))) ||
      FAILED(graph_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video_))) ||
      FAILED(graph_->QueryInterface(IID_IMediaLooping, reinterpret_cast<void**>(&looping_)))) {
    releaseGraph();
    return -1;
  }
  events_->SetNotifyWindow(reinterpret_cast<OAHWND>(notifyWindow_), static_cast<LONG>(notifyMessage_),
                           reinterpret_cast<LONG_PTR>(this));
  renderResult_ = S_OK;
  if (spool_ && spool_->complete()) {
    renderResult_ = graph_->RenderFile(spool_->path(), nullptr);
    if (FAILED(renderResult_)) return -1;
  }
  return 0;
}

int32_t DirectShowPlayer::start() {
  if (control_ == nullptr) {
    post(kEventEndOfMedia, 0);
    return 0;
  }
  if (window_ != nullptr) {
    placeVideoWindow();
    // A video its control has hidden stays hidden.
    window_->put_Visible(shownState_ == 0 ? OAFALSE : OATRUE);
  }
  if (video_ != nullptr) {
    if (source_.width != -1) {
      video_->put_SourceWidth(source_.width);
      video_->put_SourceHeight(source_.height);
    }
    if (source_.x != -1) {
      video_->put_SourceLeft(source_.x);
      video_->put_SourceTop(source_.y);
    }
  }
  if (atEnd_) rewind();
  // The stored level is the graph's before it runs: set after Run, the first sound the graph
  // plays would be heard at the level of its last play until the call came.
  if (audio_ != nullptr) audio_->put_Volume(attenuationOf(volume_));
  if (FAILED(control_->Run())) return -1;
  return 0;
}

HWND DirectShowPlayer::owner() const { return owner_ != nullptr ? owner_ : jpl_media_videoParent(); }

void DirectShowPlayer::placeVideoWindow() {
  window_->put_Owner(reinterpret_cast<OAHWND>(owner()));
  window_->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
  // A player made before the form window was there knows no display size: the picture's own.
  Rect at = display_;
  if (at.width <= 0 || at.height <= 0) {
    at.width = videoSize(false);
    at.height = videoSize(true);
  }
  window_->SetWindowPosition(at.x, at.y, std::max(at.width, 0), std::max(at.height, 0));
}

int32_t DirectShowPlayer::pause() {
  if (control_ == nullptr) return 0;
  return SUCCEEDED(control_->Pause()) ? 0 : -1;
}

int32_t DirectShowPlayer::stop() {
  if (graph_ == nullptr) return 0;
  if (control_ != nullptr) control_->Stop();
  rewind();
  if (window_ != nullptr) window_->put_Visible(OAFALSE);
  return 0;
}

void DirectShowPlayer::rewind() {
  atEnd_ = false;
  if (seeking_ == nullptr) return;
  LONGLONG start = 0;
  seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

int32_t DirectShowPlayer::releaseGraph() {
  stop();
  releaseInterface(control_);
  releaseInterface(events_);
  releaseInterface(seeking_);
  releaseInterface(audio_);
  releaseInterface(window_);
  releaseInterface(video_);
  releaseInterface(looping_);
  releaseInterface(graph_);
  return 0;
}

int32_t DirectShowPlayer::deallocate() {
  releaseGraph();
  spool_.reset();
  return 0;
}

bool DirectShowPlayer::running() {
  OAFilterState state = State_Stopped;
  return control_ != nullptr && SUCCEEDED(control_->GetState(0, &state)) && state == State_Running;
}

bool DirectShowPlayer::stopsBeforeTheEnd() {
  LONGLONG stop = 0;
  LONGLONG duration = 0;
  return seeking_ != nullptr && SUCCEEDED(seeking_->GetStopPosition(&stop)) &&
         SUCCEEDED(seeking_->GetDuration(&duration)) && stop < duration;
}

int32_t DirectShowPlayer::setStopTime(int32_t ms) {
  LONGLONG duration = 0;
  if (seeking_ == nullptr || FAILED(seeking_->GetDuration(&duration))) return -1;
  LONGLONG stop = ms < 0 ? duration : std::min<LONGLONG>(static_cast<LONGLONG>(ms) * kUnitsPerMs, duration);
  return SUCCEEDED(seeking_->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning))
             ? 0
             : -1;
}

void DirectShowPlayer::pumpEvents() {
  if (events_ == nullptr) return;
  LONG code;
  LONG_PTR param1, param2;
  while (events_ != nullptr && events_->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    events_->FreeEventParams(code, param1, param2);
    if (code == EC_END_OF_SEGMENT) {
      post(kEventLooped, 0);
      continue;
    }
    if (code != EC_COMPLETE || !running()) continue;
    if (stopsBeforeTheEnd()) {
      // Paused, not stopped: a stop would rewind, and the player goes on from here when started.
      control_->Pause();
      const int32_t at = control(7, 0, 0, 0, 0);
      setStopTime(-1);
      post(kEventStoppedAtTime, at);
    } else {
      // Stopped at the end, as a player that reached the end of its media is; its next start
      // plays from the beginning.
      control_->Stop();
      if (window_ != nullptr) window_->put_Visible(OAFALSE);
      atEnd_ = true;
      post(kEventEndOfMedia, 0);
    }
  }
}

// A volume level is linear in loudness (50 is half the amplitude of 100, as on the waveOut
// players); the graph's volume is an attenuation in hundredths of a decibel, -10000 for silence.
LONG DirectShowPlayer::attenuationOf(int32_t level) {
  if (level <= 0) return -10000;
  return static_cast<LONG>(std::lround(2000.0 * std::log10(std::min(level, 100) / 100.0)));
}

int32_t DirectShowPlayer::levelOf(LONG attenuation) {
  if (attenuation <= -10000) return 0;
  return clampVolume(static_cast<int32_t>(std::lround(100.0 * std::pow(10.0, std::min<LONG>(attenuation, 0) / 2000.0))));
}

int32_t DirectShowPlayer::volume() {
  LONG level = 0;
  if (running() && audio_ != nullptr && SUCCEEDED(audio_->get_Volume(&level))) volume_ = levelOf(level);
  return volume_;
}

int32_t DirectShowPlayer::setVolume(int32_t level) {
  level = clampVolume(level);
  if (running() && (audio_ == nullptr || FAILED(audio_->put_Volume(attenuationOf(level))))) return -1;
  volume_ = level;
  return volume();
}

int32_t DirectShowPlayer::rate() {
  double rate = 1.0;
  if (seeking_ == nullptr || FAILED(seeking_->GetRate(&rate))) return kNormalRate;
  return static_cast<int32_t>(rate * 10) * 10000;
}

int32_t DirectShowPlayer::videoSize(bool height) {
  if (video_ == nullptr) return 0;
  LONG size = 0;
  const HRESULT hr = height ? video_->get_VideoHeight(&size) : video_->get_VideoWidth(&size);
  return SUCCEEDED(hr) ? static_cast<int32_t>(size) : -1;
}

bool DirectShowPlayer::currentPicture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  LONG bytes = 0;
  if (video_ == nullptr || video_->GetCurrentImage(&bytes, nullptr) != S_OK ||
      bytes < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) {
    return false;
  }
  std::vector<LONG> image((static_cast<size_t>(bytes) + sizeof(LONG) - 1) / sizeof(LONG));
  if (video_->GetCurrentImage(&bytes, image.data()) != S_OK) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  // A 32-bit DIB, bottom-up or top-down, that the buffer holds whole.
  const int64_t w = header.biWidth;
  const int64_t h = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (header.biBitCount != 32 || header.biCompression != BI_RGB || w <= 0 || h <= 0 ||
      header.biSize < sizeof header || static_cast<int64_t>(header.biSize) + 4 * w * h > bytes) {
    return false;
  }
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(image.data()) + header.biSize;
  pixels->resize(static_cast<size_t>(w * h));
  for (int64_t y = 0; y < h; ++y) {
    const int64_t from = header.biHeight < 0 ? y : h - 1 - y;
    std::memcpy(pixels->data() + y * w, rows + from * w * 4, static_cast<size_t>(w) * 4);
  }
  for (uint32_t& p : *pixels) p &= 0xFFFFFF;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

int32_t DirectShowPlayer::control(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d) {
  switch (code) {
    case 6: {  // duration in ms
      LONGLONG duration = 0;
      if (seeking_ == nullptr || FAILED(seeking_->GetDuration(&duration))) return -1;
      return static_cast<int32_t>(std::min<LONGLONG>(duration / kUnitsPerMs, INT32_MAX));
    }
    case 7: {  // media time in ms
      LONGLONG at = 0;
      if (seeking_ == nullptr || FAILED(seeking_->GetCurrentPosition(&at))) return 0;
      return static_cast<int32_t>(std::min<LONGLONG>(at / kUnitsPerMs, INT32_MAX));
    }
    case 8: {  // set the media time: within the duration, never below 0
      if (seeking_ == nullptr) return 0;
      int64_t t = std::max(a, 0);
      LONGLONG duration = 0;
      if (SUCCEEDED(seeking_->GetDuration(&duration)) && duration >= 0) t = std::min<int64_t>(t, duration / kUnitsPerMs);
      LONGLONG at = t * kUnitsPerMs;  // 64-bit: 10000 x an int overflows 32 bits
      atEnd_ = false;
      seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      return control(7, 0, 0, 0, 0);
    }
    case 9:
      return volume();
    case 10:
      return setVolume(a);
    case 20:
      videoFlag_ = a;
      return 0;
    case 100:
    case 104:
      if (contentType() == 2 || (contentType() == kLocatorType && videoFlag_ == 2)) return 0;
      return videoSize(false);
    case 102:
      if (seeking_ == nullptr) return kNormalRate;
      seeking_->SetRate(static_cast<double>(a) / kNormalRate);
      return rate();
    case 103:
      return rate();
    case 110:
      return setStopTime(a);
    case kControlSetPlays:
      if (looping_ == nullptr || FAILED(looping_->SetPlayCount(a))) return -1;
      return control(kControlPlays, 0, 0, 0, 0);
    case kControlPlays: {
      LONG plays = 1;
      if (looping_ == nullptr || FAILED(looping_->GetPlayCount(&plays))) return -1;
      return plays;
    }
    case kControlRealizeResult:
      return static_cast<int32_t>(renderResult_);
    case 400:
      return videoSize(true);
    case 401:
      return videoSize(false);
    case 402:
      source_.x = a;
      source_.y = b;
      if (video_ != nullptr && (FAILED(video_->put_SourceLeft(a)) || FAILED(video_->put_SourceTop(b)))) return -1;
      return 0;
    case 403:
      source_.width = a;
      source_.height = b;
      if (video_ != nullptr && (FAILED(video_->put_SourceWidth(a)) || FAILED(video_->put_SourceHeight(b)))) return -1;
      return 0;
    case 404:
      display_.x = a;
      display_.y = b;
      if (window_ != nullptr) {
        window_->put_Left(a);
        window_->put_Top(b);
      }
      return 0;
    case 405:
      display_.width = a;
      display_.height = b;
      if (window_ != nullptr) {
        window_->put_Width(a);
        window_->put_Height(b);
      }
      return 0;
    case 407: {
      HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(a)));
      if (window != nullptr && !IsWindow(window)) return -1;
      owner_ = window;
      // A video window already placed moves to the new owner at once.
      OAHWND placed = 0;
      if (window_ != nullptr && SUCCEEDED(window_->get_Owner(&placed)) && placed != 0) placeVideoWindow();
      return 0;
    }
    case 406: {
      const int32_t shown = a == 1 ? 1 : 0;
      if (shown != shownState_) {
        char line[64];
        // Tagged, so that a reader of the console tells the player's trace from a MIDlet's lines.
        std::snprintf(line, sizeof line, "[media] Set Visible = %s (val %d) \n", shown ? "TRUE" : "FALSE", a);
        WCHAR wide[64];
        const int n = MultiByteToWideChar(CP_ACP, 0, line, -1, wide, 64);
        if (n > 0) OutputDebugStringW(wide);
        shownState_ = shown;
      }
      if (window_ != nullptr) window_->put_Visible(shown ? OATRUE : OAFALSE);
      return 0;
    }
    default:
      return MediaPlayer::control(code, a, b, c, d);
  }
}

}  // namespace vorn::media
