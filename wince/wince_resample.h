// Sample-rate conversion for the waveform mixer (wince_wave.cpp): a device's frames become frames
// of the mix's rate through a band-limited interpolator (a Kaiser-windowed sinc), so that a sound
// of 8,000 Hz is heard at 44,100 Hz without the images and aliases that repeating its samples, or
// joining them with straight lines, would add. Not part of the platform interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wince {

class Resampler {
 public:
  static constexpr int kChannels = 2;

  Resampler();

  // Input frames per output frame as step / whole, exactly (a device's rate times its playback
  // rate over the mix's rate); both positive. What has come in is kept: the new ratio is heard
  // from the next output frame on.
  void setRatio(uint64_t step, uint64_t whole);

  // Takes one input frame (kChannels samples in 16-bit steps); every output frame it completes goes
  // to out(const float* frame). An output frame waits for the input frames just after its time.
  // The first frame of a stream is taken to have sounded since ever: a sound is heard from its
  // first sample as it would be at the mix's rate, not with the filter's ringing over a step from
  // silence, which overshoots a sound that starts loud past the format's limits (and the mix would
  // turn all of it down for that).
  template <class Out>
  void push(const float* frame, Out&& out) {
    if (count_ == 0) fill(frame);
    store(frame);
    while (count_ > at_ + half_) emit(out);
  }

  // Ends the stream: the output frames up to the time of the last input frame, as if silence
  // followed it; then the next frame pushed starts a stream afresh.
  template <class Out>
  void finish(Out&& out) {
    static constexpr float kSilence[kChannels] = {};
    const int64_t end = count_;
    while (at_ < end) {
      while (count_ <= at_ + half_) store(kSilence);
      emit(out);
    }
    reset();
  }

  // Forgets what came in.
  void reset();

  // How many output frames finish() would give now: those whose time comes before the end of what
  // came in.
  int64_t waiting() const;

  struct Kernel;

 private:
  static constexpr int kRingFrames = 256;  // more than the widest kernel needs on both sides

  // Every frame of the ring becomes `frame`.
  void fill(const float* frame);

  // Each channel's samples apart, and each kept twice, kRingFrames apart, so that the samples a
  // kernel weighs are always one after the other in memory.
  void store(const float* frame) {
    const auto at = static_cast<size_t>(count_ & (kRingFrames - 1));
    for (int c = 0; c < kChannels; ++c) {
      float* channel = &ring_[static_cast<size_t>(c) * 2 * kRingFrames];
      channel[at] = channel[at + kRingFrames] = frame[c];
    }
    ++count_;
  }

  template <class Out>
  void emit(Out& out) {
    float frame[kChannels];
    interpolate(frame);
    out(static_cast<const float*>(frame));
    phase_ += step_;
    // A rate kept or raised moves on by one input frame at most: no division for it.
    if (phase_ < whole_) return;
    if (phase_ < 2 * whole_) {
      phase_ -= whole_;
      ++at_;
      return;
    }
    at_ += static_cast<int64_t>(phase_ / whole_);
    phase_ %= whole_;
  }

  // The output frame at input frame at_ plus phase_ / whole_.
  void interpolate(float* frame) const;

  uint64_t step_ = 1;
  uint64_t whole_ = 1;
  std::shared_ptr<const Kernel> kernel_;
  int half_ = 0;  // input frames the kernel weighs on each side of an output frame's time
  std::vector<float> ring_;  // the last kRingFrames samples of each channel by their index
  int64_t count_ = 0;        // input frames taken since the stream began
  int64_t at_ = 0;           // the input frame at or before the next output frame's time
  uint64_t phase_ = 0;       // how far past it, in 1/whole_ of an input frame
};

}  // namespace wince
