// The media graph's decoders. MIDI files are sequenced here, event by event on the sample clock,
// into a FluidSynth synthesizer with a General MIDI SoundFont; tone sequences are played as sine
// tones; MP3, AMR, AAC and the audio of 3GP/MP4 are decoded by FFmpeg (wince_media_av) and
// converted to 16-bit stereo at their own rate. Every length and index read from the bytes is checked against the bytes there are:
// the files come from MIDlets.
#include "wince/wince_media_decode.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wince/wince_media_av.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace wince {
namespace {

using u128 = unsigned __int128;

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Whether `path` names a file (not a folder) this process can read.
bool readableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Frames at kDecodedRate in `units` 100-ns units.
uint64_t framesIn(u128 units) {
  const u128 frames = units * kDecodedRate / kUnitsPerSecond;
  return frames > UINT64_MAX / 2 ? UINT64_MAX / 2 : static_cast<uint64_t>(frames);
}

// ---- Standard MIDI files ----

struct MidiEvent {
  uint64_t tick = 0;
  uint64_t frame = 0;
  uint8_t status = 0;  // a channel message's status, or 0xF0 for system exclusive
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t sysexAt = 0;  // system exclusive: its bytes between F0 and the closing F7
  uint32_t sysexLength = 0;
};

// A MIDI file as the events to send, each at its frame.
class MidiFile {
 public:
  // False when the bytes hold no track.
  bool parse(const std::vector<uint8_t>& b) {
    bytes_ = &b;
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) return false;
    const uint64_t headerLength = be32(4);
    const uint32_t format = be16(8);
    const uint32_t tracks = be16(10);
    division_ = be16(12);
    if (headerLength < 6 || format > 2 || tracks == 0 || division_ == 0) return false;
    uint64_t at = 8 + headerLength;
    uint32_t found = 0;
    uint64_t offset = 0;  // format 2: where the next track begins, in 100-ns units
    std::vector<MidiTempo> tempos;
    uint64_t lastTick = 0;
    while (found < tracks && at <= b.size() && b.size() - at >= 8) {
      const uint64_t length = be32(at + 4);
      const uint64_t body = at + 8;
      const uint64_t end = std::min<uint64_t>(body + length, b.size());
      if (std::memcmp(b.data() + at, "MTrk", 4) == 0) {
        ++found;
        const size_t first = events_.size();
        if (format == 2) {
          std::vector<MidiTempo> own;
          lastTick = 0;
          readTrack(body, end, &own, &lastTick);
          std::vector<MidiEvent> track(events_.begin() + static_cast<ptrdiff_t>(first), events_.end());
          timeTrack(&track, &own, offset);
          std::copy(track.begin(), track.end(), events_.begin() + static_cast<ptrdiff_t>(first));
          offset = std::min<uint64_t>(UINT64_MAX / 4, offset + unitsAt(lastTick, own));
        } else {
          readTrack(body, end, &tempos, &lastTick);
        }
      }
      at = body + length;
    }
    if (found == 0) return false;
    if (format != 2) {
      timeTrack(&events_, &tempos, 0);
      endFrame_ = framesIn(unitsAt(lastTick, tempos));
    } else {
      endFrame_ = framesIn(offset);
    }
    // Simultaneous events keep the order of their tracks and of their places in them.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const MidiEvent& x, const MidiEvent& y) { return x.frame < y.frame; });
    return true;
  }

  const std::vector<MidiEvent>& events() const { return events_; }
  // Where the file ends: its last track's end.
  uint64_t endFrame() const { return endFrame_; }

 private:
  uint32_t be16(uint64_t at) const { return static_cast<uint32_t>((*bytes_)[at]) << 8 | (*bytes_)[at + 1]; }
  uint32_t be32(uint64_t at) const { return be16(at) << 16 | be16(at + 2); }

  // Appends one track's events (by tick) and tempo changes.
  void readTrack(uint64_t at, uint64_t end, std::vector<MidiTempo>* tempos, uint64_t* lastTick) {
    const uint8_t* base = bytes_->data();
    const uint64_t last = walkMidiTrack(base, at, end, [&](const MidiTrackEvent& t) {
      MidiEvent e;
      e.tick = t.tick;
      if (t.status == 0xFF) {
        if (t.metaType == 0x51 && t.length == 3) {
          tempos->push_back({t.tick, static_cast<uint32_t>(t.data[0] << 16 | t.data[1] << 8 | t.data[2])});
        }
        return;
      }
      if (t.status == 0xF0) {
        // Sent without its closing F7; F7 escapes (raw bytes) are not sent.
        e.status = 0xF0;
        e.sysexAt = static_cast<uint32_t>(t.data - base);
        e.sysexLength = t.length > 0 && t.data[t.length - 1] == 0xF7 ? t.length - 1 : t.length;
        events_.push_back(e);
        return;
      }
      if (t.status >= 0xF0) return;
      e.status = t.status;
      e.data1 = t.length > 0 ? t.data[0] & 0x7F : 0;
      e.data2 = t.length > 1 ? t.data[1] & 0x7F : 0;
      events_.push_back(e);
    });
    *lastTick = std::max(*lastTick, last);
  }

  uint64_t unitsAt(uint64_t ticks, const std::vector<MidiTempo>& tempos) const {
    return static_cast<uint64_t>(midiTime(ticks, division_, tempos));
  }

  // Gives the events their frames, `offset` 100-ns units on.
  void timeTrack(std::vector<MidiEvent>* events, std::vector<MidiTempo>* tempos, uint64_t offset) const {
    std::stable_sort(tempos->begin(), tempos->end(), [](const MidiTempo& x, const MidiTempo& y) { return x.tick < y.tick; });
    for (MidiEvent& e : *events) e.frame = framesIn(static_cast<u128>(offset) + unitsAt(e.tick, *tempos));
  }

  const std::vector<uint8_t>* bytes_ = nullptr;
  uint32_t division_ = 0;
  std::vector<MidiEvent> events_;
  uint64_t endFrame_ = 0;
};

// FluidSynth is opened when the first MIDI file plays, not linked: the library pulls in SDL and the
// X libraries, which a headless run must not load, and a run that plays no MIDI needs none of it.
#define VORN_FLUID_FUNCTIONS(X)                                                                    \
  X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)           \
  X(fluid_synth_write_s16) X(fluid_synth_system_reset) X(fluid_synth_noteoff) X(fluid_synth_noteon) \
  X(fluid_synth_key_pressure) X(fluid_synth_cc) X(fluid_synth_program_change)                       \
  X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend) X(fluid_synth_sysex)                    \
  X(fluid_synth_all_sounds_off) X(fluid_synth_write_float)

struct FluidSynth {
#define VORN_FLUID_MEMBER(name) decltype(&::name) name = nullptr;
  VORN_FLUID_FUNCTIONS(VORN_FLUID_MEMBER)
#undef VORN_FLUID_MEMBER
};

// The library's functions, or null when it cannot be opened (the reason in *why).
const FluidSynth* fluidSynth(std::string* why) {
  static const FluidSynth* loaded = [] () -> const FluidSynth* {
    void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) library = dlopen("libfluidsynth.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static FluidSynth f;
    bool whole = true;
#define VORN_FLUID_LOAD(name)                                                 \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));        \
  whole = whole && f.name != nullptr;
    VORN_FLUID_FUNCTIONS(VORN_FLUID_LOAD)
#undef VORN_FLUID_LOAD
    if (!whole) return nullptr;
    // A hostile file's every oddity would be a line on stderr.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) f.fluid_set_log_function(level, nullptr, nullptr);
    return &f;
  }();
  if (loaded == nullptr) *why = "no MIDI synthesizer (libfluidsynth cannot be loaded)";
  return loaded;
}

// A synthesizer with a SoundFont loaded.
struct Synth {
  const FluidSynth* fs = nullptr;
  std::string font;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;

  ~Synth() {
    if (synth != nullptr) fs->delete_fluid_synth(synth);
    if (settings != nullptr) fs->delete_fluid_settings(settings);
  }
};

// The synthesizers of the run. Parsing a SoundFont takes from a twentieth to a third of a second
// for the default one (FluidSynth shares the samples of a file loaded twice, not the parse), so
// each is made once and kept: a MIDI player takes one that a closed player gave back, and a new
// one is made only while every one made is playing.
class SynthPool {
 public:
  static SynthPool& instance() {
    static SynthPool* pool = new SynthPool();  // never destroyed: a decoder may outlive exit
    return *pool;
  }

  // A synthesizer with `font` loaded, in the state of a new one; null with *why when it cannot be
  // had (and *badFont when the font is what cannot be loaded).
  std::unique_ptr<Synth> take(const FluidSynth* fs, const std::string& font, std::string* why, bool* badFont) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if ((*it)->font == font) {
          std::unique_ptr<Synth> synth = std::move(*it);
          idle_.erase(it);
          return synth;
        }
      }
    }
    auto synth = std::make_unique<Synth>();
    synth->fs = fs;
    synth->font = font;
    synth->settings = fs->new_fluid_settings();
    if (synth->settings == nullptr) {
      *why = "no synthesizer settings";
      return nullptr;
    }
    fs->fluid_settings_setnum(synth->settings, "synth.sample-rate", kDecodedRate);
    fs->fluid_settings_setint(synth->settings, "synth.threadsafe-api", 0);
    fs->fluid_settings_setint(synth->settings, "synth.polyphony", 64);  // a phone's synthesizer's voices
    fs->fluid_settings_setint(synth->settings, "synth.chorus.active", 0);
    fs->fluid_settings_setnum(synth->settings, "synth.gain", kMidiGain);
    synth->synth = fs->new_fluid_synth(synth->settings);
    if (synth->synth == nullptr) {
      *why = "no synthesizer";
      return nullptr;
    }
    if (fs->fluid_synth_sfload(synth->synth, font.c_str(), 1) == FLUID_FAILED) {
      *why = "cannot load the SoundFont " + font;
      *badFont = true;
      return nullptr;
    }
    return synth;
  }

  // Takes back a synthesizer once its player is done with it: silenced, reset and kept for the next
  // player (the oldest kept ones go beyond kKept, and those of a SoundFont no longer set).
  void give(std::unique_ptr<Synth> synth) {
    if (synth == nullptr || synth->synth == nullptr) return;
    const std::string font = midiSoundFontPath();
    if (synth->font == font) clean(*synth);
    std::lock_guard<std::mutex> guard(lock_);
    idle_.erase(std::remove_if(idle_.begin(), idle_.end(), [&](const auto& s) { return s->font != font; }), idle_.end());
    if (synth->font != font) return;
    idle_.push_back(std::move(synth));
    if (idle_.size() > kKept) idle_.erase(idle_.begin());
  }

 private:
  static constexpr size_t kKept = 4;

  // Cuts every voice and lets the reverb's tail die away in frames nobody hears, so that the next
  // player starts from silence. A reset alone keeps both (FluidSynth releases the notes and keeps
  // its effects' state).
  static void clean(Synth& s) {
    s.fs->fluid_synth_all_sounds_off(s.synth, -1);
    s.fs->fluid_synth_system_reset(s.synth);
    constexpr int kFrames = 2048;
    std::vector<float> left(kFrames), right(kFrames);
    // At most three seconds: the longest tail of the default reverb.
    for (int round = 0; round < 3 * static_cast<int>(kDecodedRate) / kFrames; ++round) {
      s.fs->fluid_synth_write_float(s.synth, kFrames, left.data(), 0, 1, right.data(), 0, 1);
      float loudest = 0;
      for (int i = 0; i < kFrames; ++i) loudest = std::max({loudest, std::abs(left[i]), std::abs(right[i])});
      if (loudest < 1.0f / 65536) break;  // below half a step of 16-bit sound
    }
  }

  std::mutex lock_;
  std::vector<std::unique_ptr<Synth>> idle_;
};

class MidiDecoder final : public AudioDecoder {
 public:
  ~MidiDecoder() override { SynthPool::instance().give(std::move(synth_)); }

  bool open(std::vector<uint8_t> bytes, std::string* why, bool* noSoundFont) {
    bytes_ = std::move(bytes);
    if (!file_.parse(bytes_)) {
      *why = "not a MIDI file";
      return false;
    }
    const FluidSynth* fs = fluidSynth(why);
    if (fs == nullptr) return false;
    const std::string font = midiSoundFontPath();
    if (!readableFile(font)) {
      *why = "no SoundFont at " + font;
      *noSoundFont = true;
      return false;
    }
    synth_ = SynthPool::instance().take(fs, font, why, noSoundFont);
    if (synth_ == nullptr) return false;
    fs_ = fs;
    fluid_ = synth_->synth;
    return true;
  }

  size_t render(int16_t* out, size_t frames) override {
    const std::vector<MidiEvent>& events = file_.events();
    size_t done = 0;
    while (done < frames && frame_ < file_.endFrame()) {
      while (next_ < events.size() && events[next_].frame <= frame_) send(events[next_++], true);
      uint64_t n = std::min<uint64_t>(frames - done, file_.endFrame() - frame_);
      if (next_ < events.size()) n = std::min<uint64_t>(n, events[next_].frame - frame_);
      n = std::min<uint64_t>(n, 4096);
      fs_->fluid_synth_write_s16(fluid_, static_cast<int>(n), out + 2 * done, 0, 2, out + 2 * done, 1, 2);
      done += n;
      frame_ += n;
    }
    return done;
  }

  // The synthesizer is reset and every event before the place but the notes is sent again, so the
  // programs, controllers and bends are those the place has.
  void seek(uint64_t frame) override {
    fs_->fluid_synth_system_reset(fluid_);
    const std::vector<MidiEvent>& events = file_.events();
    next_ = 0;
    while (next_ < events.size() && events[next_].frame < frame) send(events[next_++], false);
    frame_ = frame;
  }

 private:
  void send(const MidiEvent& e, bool notes) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80:
        if (notes) fs_->fluid_synth_noteoff(fluid_, channel, e.data1);
        break;
      case 0x90:
        if (notes) fs_->fluid_synth_noteon(fluid_, channel, e.data1, e.data2);
        break;
      case 0xA0:
        if (notes) fs_->fluid_synth_key_pressure(fluid_, channel, e.data1, e.data2);
        break;
      case 0xB0:
        fs_->fluid_synth_cc(fluid_, channel, e.data1, e.data2);
        break;
      case 0xC0:
        fs_->fluid_synth_program_change(fluid_, channel, e.data1);
        break;
      case 0xD0:
        fs_->fluid_synth_channel_pressure(fluid_, channel, e.data1);
        break;
      case 0xE0:
        fs_->fluid_synth_pitch_bend(fluid_, channel, e.data1 | e.data2 << 7);
        break;
      case 0xF0:
        if (e.sysexLength > 0) {
          fs_->fluid_synth_sysex(fluid_, reinterpret_cast<const char*>(bytes_.data() + e.sysexAt),
                            static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
        }
        break;
      default:
        break;
    }
  }

  std::vector<uint8_t> bytes_;
  MidiFile file_;
  std::unique_ptr<Synth> synth_;
  const FluidSynth* fs_ = nullptr;
  fluid_synth_t* fluid_ = nullptr;  // synth_'s synthesizer
  size_t next_ = 0;     // the first event not yet sent
  uint64_t frame_ = 0;  // the current place
};

// ---- Tone sequences ----

// A tone sequence played note by note: blocks are played where they are called from, never
// unrolled (a block may call earlier ones twice each, 127 deep).
class ToneDecoder final : public AudioDecoder {
 public:
  bool open(std::vector<uint8_t> bytes, std::string* why) {
    bytes_ = std::move(bytes);
    if (!readToneSequence(bytes_.data(), bytes_.size(), &sequence_)) {
      *why = "not a tone sequence";
      return false;
    }
    seek(0);
    return true;
  }

  size_t render(int16_t* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      if (frame_ >= segmentEnd_ && !nextSegment()) break;
      const uint64_t n = std::min<uint64_t>(frames - done, segmentEnd_ - frame_);
      synthesize(out + 2 * done, n);
      done += n;
      frame_ += n;
    }
    return done;
  }

  void seek(uint64_t frame) override {
    at_ = sequence_.mainStart;
    stack_.clear();
    volume_ = 100;
    unitsDone_ = 0;
    segmentStart_ = segmentEnd_ = 0;
    note_ = kToneSilence;
    // Whole blocks and notes that end before the place are passed over.
    for (;;) {
      const int command = byte(at_);
      if (at_ + 1 < bytes_.size() && command == kTonePlayBlock) {
        const int block = byte(at_ + 1);
        if (block >= 0 && sequence_.blocks[block].defined && frameOf(unitsDone_ + sequence_.blocks[block].units) <= frame) {
          unitsDone_ += sequence_.blocks[block].units;
          if (sequence_.blocks[block].volume >= 0) volume_ = sequence_.blocks[block].volume;
          at_ += 2;
          continue;
        }
      }
      if (!nextSegment()) break;
      if (segmentEnd_ > frame) break;
    }
    frame_ = std::max(frame, segmentStart_);
    if (frame_ > segmentEnd_) frame_ = segmentEnd_;
  }

 private:
  int byte(uint64_t at) const { return at < bytes_.size() ? static_cast<int8_t>(bytes_[at]) : 0; }

  // The frame at which `units` units of the sequence have played.
  uint64_t frameOf(u128 units) const {
    const u128 frames = units * 60 * kDecodedRate / (static_cast<uint64_t>(sequence_.tempo) * sequence_.resolution);
    return frames > UINT64_MAX / 2 ? UINT64_MAX / 2 : static_cast<uint64_t>(frames);
  }

  // Reads events up to the next note or silence, which becomes the current segment; false at
  // the end.
  bool nextSegment() {
    while (at_ + 1 < bytes_.size() || !stack_.empty()) {
      if (at_ + 1 >= bytes_.size()) return false;  // a block cut short: the sniffer refuses those
      const int command = byte(at_);
      const int arg = byte(at_ + 1);
      uint64_t units = 0;
      int note = kToneSilence;
      if (command >= 0 || command == kToneSilence) {
        note = command;
        units = static_cast<uint64_t>(std::max(arg, 0));
        at_ += 2;
      } else if (command == kToneRepeat) {
        if (at_ + 3 >= bytes_.size()) return false;
        note = byte(at_ + 2);
        units = static_cast<uint64_t>(std::max(arg, 0)) * static_cast<uint64_t>(std::max(byte(at_ + 3), 0));
        at_ += 4;
      } else if (command == kTonePlayBlock) {
        if (arg < 0 || !sequence_.blocks[arg].defined || stack_.size() >= 128) return false;
        stack_.push_back(at_ + 2);
        at_ = sequence_.blocks[arg].start;
        continue;
      } else if (command == kToneSetVolume) {
        volume_ = std::clamp(arg, 0, 100);
        at_ += 2;
        continue;
      } else if (command == kToneBlockEnd && !stack_.empty()) {
        at_ = stack_.back();
        stack_.pop_back();
        continue;
      } else {
        return false;
      }
      if (units == 0) continue;
      segmentStart_ = frameOf(unitsDone_);
      unitsDone_ += units;
      segmentEnd_ = frameOf(unitsDone_);
      note_ = note;
      return true;
    }
    return false;
  }

  // The current segment's tone from frame_ on: a sine at the note's pitch, faded in and out over
  // two milliseconds so that notes do not click.
  void synthesize(int16_t* out, uint64_t frames) const {
    if (note_ < 0 || volume_ == 0) {
      std::fill(out, out + 2 * frames, int16_t{0});
      return;
    }
    const double frequency = 440.0 * std::pow(2.0, (note_ - 69) / 12.0);
    const double step = 2.0 * M_PI * frequency / kDecodedRate;
    const double amplitude = 0.5 * 32767.0 * volume_ / 100.0;
    const double fade = kDecodedRate / 500.0;
    for (uint64_t i = 0; i < frames; ++i) {
      const uint64_t f = frame_ + i;
      const double edge = static_cast<double>(std::min(f - segmentStart_, segmentEnd_ - f));
      const double gain = edge < fade ? edge / fade : 1.0;
      const auto v = static_cast<int16_t>(std::lround(amplitude * gain * std::sin(step * static_cast<double>(f - segmentStart_))));
      out[2 * i] = v;
      out[2 * i + 1] = v;
    }
  }

  std::vector<uint8_t> bytes_;
  ToneSequence sequence_;

  uint64_t at_ = 0;
  std::vector<uint64_t> stack_;  // where each block being played was called from
  int volume_ = 100;
  u128 unitsDone_ = 0;  // units up to the current segment's end
  uint64_t segmentStart_ = 0;
  uint64_t segmentEnd_ = 0;
  int note_ = kToneSilence;
  uint64_t frame_ = 0;
};

// ---- Compressed audio (FFmpeg) ----

// The audio stream of an MP3, AMR, AAC or 3GP/MP4 file, decoded packet by packet and converted to
// the graph's format at the rate of its first frame (later frames of another rate, which a stream
// may have, are resampled to it). The place is counted in the frames given since the beginning, so render and
// seek agree to the frame whatever the media's timestamps say: a seek back opens the file again
// (a fresh demuxer and decoder are where the first play was), a seek on decodes up to the place.
class CompressedAudioDecoder final : public AudioDecoder {
 public:
  ~CompressedAudioDecoder() override { close(); }

  bool open(MediaFormat format, std::vector<uint8_t> bytes, std::string* why) {
    format_ = format;
    bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return start(why);
  }

  uint32_t rate() const override { return static_cast<uint32_t>(outRate_); }

  size_t render(int16_t* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      if (pendingAt_ == pendingEnd_) {
        pendingAt_ = pendingEnd_ = 0;
        if (!decodeMore()) break;
        continue;
      }
      const size_t n = std::min(frames - done, (pendingEnd_ - pendingAt_) / kDecodedChannels);
      std::memcpy(out + done * kDecodedChannels, pending_.data() + pendingAt_, n * kDecodedChannels * sizeof(int16_t));
      pendingAt_ += n * kDecodedChannels;
      done += n;
    }
    frame_ += done;
    return done;
  }

  void seek(uint64_t frame) override {
    if (frame < frame_) {
      close();
      std::string why;
      if (!start(&why)) return;  // the bytes opened before: only memory can fail here
    }
    // Decoded and passed over, a piece at a time.
    int16_t scratch[2 * 4096];
    while (frame_ < frame) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(frame - frame_, 4096));
      if (render(scratch, want) < want) break;
    }
  }

 private:
  bool start(std::string* why) {
    media_ = AvMedia::open(format_, bytes_, why);
    if (media_ == nullptr) return false;
    if (media_->audio() == nullptr) {
      *why = "no audio stream";
      return false;
    }
    codec_ = media_->openDecoder(media_->audio(), why);
    if (codec_ == nullptr) return false;
    av_ = &media_->av();
    packet_ = av_->av_packet_alloc();
    decoded_ = av_->av_frame_alloc();
    if (packet_ == nullptr || decoded_ == nullptr) {
      *why = "out of memory";
      return false;
    }
    frame_ = 0;
    pendingAt_ = pendingEnd_ = 0;
    broken_ = 0;
    state_ = State::Reading;
    // A stream that gives no sound at all is not one the graph can play; the first sound found
    // is the first given.
    if (!decodeMore()) {
      *why = "not a frame of the sound decodes";
      return false;
    }
    return true;
  }

  void close() {
    if (av_ != nullptr) {
      av_->swr_free(&resampler_);
      av_->av_frame_free(&decoded_);
      av_->av_packet_free(&packet_);
      av_->av_channel_layout_uninit(&resamplerLayout_);
    }
    codec_.reset();
    media_.reset();
    state_ = State::Ended;
  }

  // Adds decoded frames to pending_: false at the end of the media (or when the rest cannot be
  // decoded). Every pass reads a packet, drains the decoder or drains the resampler, so the
  // passes end with the bytes.
  bool decodeMore() {
    while (pendingEnd_ == 0) {
      switch (state_) {
        case State::Reading: {
          const int got = av_->avcodec_receive_frame(codec_.get(), decoded_);
          if (got == 0) {
            convert(decoded_);
            av_->av_frame_unref(decoded_);
            broken_ = 0;
            break;
          }
          if (got != AVERROR(EAGAIN)) {
            // A broken frame is passed over (the decoder drops what it could not read, so the
            // next try moves on; a decoder that would not is not asked forever); anything else
            // ends the decoding.
            if (got != AVERROR_INVALIDDATA || ++broken_ > kMaxBrokenInARow) state_ = State::Draining;
            break;
          }
          broken_ = 0;
          if (av_->av_read_frame(media_->format(), packet_) < 0) {
            // The end of the bytes (or bytes past which the demuxer cannot read).
            av_->avcodec_send_packet(codec_.get(), nullptr);
            state_ = State::Flushing;
            break;
          }
          if (packet_->stream_index == media_->audio()->index) av_->avcodec_send_packet(codec_.get(), packet_);
          av_->av_packet_unref(packet_);
          break;
        }
        case State::Flushing: {
          const int got = av_->avcodec_receive_frame(codec_.get(), decoded_);
          if (got == 0) {
            convert(decoded_);
            av_->av_frame_unref(decoded_);
          } else if (got != AVERROR_INVALIDDATA || ++broken_ > kMaxBrokenInARow) {
            state_ = State::Draining;
          }
          break;
        }
        case State::Draining:
          convert(nullptr);
          state_ = State::Ended;
          break;
        case State::Ended:
          return false;
      }
    }
    return true;
  }

  // Resamples a decoded frame (or, with null, what the resampler still holds) onto pending_, as
  // stereo: mono is given to both channels at its own level. The resampler writes into pending_
  // itself, which keeps the room the largest frame needed: no frame allocates or copies.
  void convert(const AVFrame* f) {
    if (f != nullptr) {
      if (f->sample_rate <= 0 || f->sample_rate > kAvMaxSampleRate || f->ch_layout.nb_channels <= 0 ||
          f->ch_layout.nb_channels > kAvMaxChannels || f->nb_samples <= 0) {
        return;  // a frame no stream of ours can have
      }
      if (!sameInput(f)) {
        convert(nullptr);  // what the old resampler holds comes first
        if (!newResampler(f)) return;
      }
    }
    if (resampler_ == nullptr) return;
    const int inSamples = f != nullptr ? f->nb_samples : 0;
    const int capacity = av_->swr_get_out_samples(resampler_, inSamples);
    if (capacity <= 0) return;
    const size_t needed = pendingEnd_ + static_cast<size_t>(capacity) * kDecodedChannels;
    if (pending_.size() < needed) pending_.resize(needed);
    int16_t* to = pending_.data() + pendingEnd_;
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(to)};
    const int made = av_->swr_convert(resampler_, outPlanes, capacity,
                                      f != nullptr ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inSamples);
    if (made <= 0) return;
    if (outChannels_ == 1) {
      // Spread in place from the end: sample i goes to 2i and 2i + 1, never over one not moved yet.
      for (size_t i = static_cast<size_t>(made); i-- > 0;) to[2 * i] = to[2 * i + 1] = to[i];
    }
    pendingEnd_ += static_cast<size_t>(made) * kDecodedChannels;
  }

  bool sameInput(const AVFrame* f) const {
    return resampler_ != nullptr && f->sample_rate == resamplerRate_ && f->format == resamplerFormat_ &&
           f->ch_layout.nb_channels == resamplerLayout_.nb_channels;
  }

  bool newResampler(const AVFrame* f) {
    av_->swr_free(&resampler_);
    av_->av_channel_layout_uninit(&resamplerLayout_);
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_->av_channel_layout_default(&in, f->ch_layout.nb_channels);
    } else {
      in = f->ch_layout;  // native and ambisonic orders hold no allocation
      if (in.order == AV_CHANNEL_ORDER_CUSTOM) av_->av_channel_layout_default(&in, f->ch_layout.nb_channels);
    }
    outChannels_ = f->ch_layout.nb_channels == 1 ? 1 : 2;
    AVChannelLayout out{};
    av_->av_channel_layout_default(&out, static_cast<int>(outChannels_));
    if (outRate_ == 0) outRate_ = f->sample_rate;  // the first frame's, kept after a seek back
    const int made = av_->swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, outRate_, &in,
                                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    if (made < 0 || resampler_ == nullptr || av_->swr_init(resampler_) < 0) {
      av_->swr_free(&resampler_);
      return false;
    }
    resamplerRate_ = f->sample_rate;
    resamplerFormat_ = f->format;
    av_->av_channel_layout_default(&resamplerLayout_, f->ch_layout.nb_channels);
    return true;
  }

  enum class State { Reading, Flushing, Draining, Ended };
  static constexpr int kMaxBrokenInARow = 1000;

  MediaFormat format_ = MediaFormat::Mp3;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::unique_ptr<AvMedia> media_;
  const AvLibrary* av_ = nullptr;
  AvCodecContextPtr codec_;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int resamplerRate_ = 0;
  int resamplerFormat_ = -1;
  AVChannelLayout resamplerLayout_{};
  size_t outChannels_ = 2;
  int outRate_ = 0;  // the rate given: the first decoded frame's
  State state_ = State::Ended;
  int broken_ = 0;  // broken frames since the last packet read or frame decoded
  std::vector<int16_t> pending_;  // decoded stereo frames not yet given: [pendingAt_, pendingEnd_)
  size_t pendingAt_ = 0;
  size_t pendingEnd_ = 0;
  uint64_t frame_ = 0;  // the place: frames given since the beginning
};

}  // namespace

std::string midiSoundFontPath() {
  const char* setting = std::getenv("VORN_SOUNDFONT");
  return setting != nullptr && *setting != 0 ? setting : kDefaultSoundFont;
}

void noteMissingMidiSoundFont() {
  const std::string font = midiSoundFontPath();
  if (readableFile(font)) return;
  const char* setting = std::getenv("VORN_SOUNDFONT");
  const bool named = setting != nullptr && *setting != 0;
  std::fprintf(stderr, "vorn: no SoundFont at %s (%s); MIDI does not play\n", font.c_str(),
               named ? "VORN_SOUNDFONT" : "the default, VORN_SOUNDFONT unset");
}

std::unique_ptr<AudioDecoder> makeAudioDecoder(const MediaInfo& info, std::vector<uint8_t> bytes, std::string* why,
                                               bool* noSoundFont) {
  switch (info.format) {
    case MediaFormat::Midi: {
      auto midi = std::make_unique<MidiDecoder>();
      bool missing = false;
      const bool opened = midi->open(std::move(bytes), why, &missing);
      if (noSoundFont != nullptr) *noSoundFont = missing;
      if (!opened) return nullptr;
      return midi;
    }
    case MediaFormat::ToneSequence: {
      auto tone = std::make_unique<ToneDecoder>();
      if (!tone->open(std::move(bytes), why)) return nullptr;
      return tone;
    }
    case MediaFormat::Mp3:
    case MediaFormat::Amr:
    case MediaFormat::AmrWideband:
    case MediaFormat::Adts:
    case MediaFormat::Mp4: {
      auto compressed = std::make_unique<CompressedAudioDecoder>();
      if (!compressed->open(info.format, std::move(bytes), why)) return nullptr;
      return compressed;
    }
    default:
      *why = "no decoder for this format";
      return nullptr;
  }
}

}  // namespace wince
