// The mixer's resampler. Each output frame is the input around its time weighed by a windowed sinc:
// a low-pass filter at the lower of the two rates' Nyquist frequencies, evaluated where the output
// frame falls between input frames. The weights are tabled for kPhases places between two input
// frames and interpolated between neighbouring places.
#include "wince/wince_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wince {

namespace {

constexpr int kPhases = 256;
// Taps when neither rate is lowered: with the Kaiser window below, 64 taps give a transition band
// of 9% of the input rate and about 90 dB of stop band. Always a whole number of kStride.
constexpr int kTaps = 64;
// Lowering the rate widens the kernel in proportion, up to this many taps: beyond a quarter of the
// rate the transition band grows instead (a playback rate of 16 still filters, more coarsely).
constexpr int kMaxTaps = 128;
constexpr double kBeta = 9.0;
// The cut-off as a fraction of the lower Nyquist frequency: the transition band ends at that
// Nyquist frequency, so images of the input above it are in the stop band.
constexpr double kPassBand = 0.91;

// Four taps weighed at once, and two such sums a channel kept apart so that each addition need not
// wait for the last: the kernel's taps go kStride at a time.
using Lanes = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;
constexpr int kStride = 2 * kLanes;

Lanes load(const float* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 100; ++k) {
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

// Row r holds the weights of the input frames -(half - 1) .. half around an output frame r / kPhases
// of the way from input frame 0 to input frame 1; row kPhases is that of the way's end, so that a
// place between two rows interpolates between them. Each row sums to 1: a constant stays itself.
struct Resampler::Kernel {
  int half = 0;
  std::vector<float> rows;

  Kernel(double cutoff, int taps) : half(taps / 2), rows(static_cast<size_t>(kPhases + 1) * static_cast<size_t>(taps)) {
    const double window = besselI0(kBeta);
    std::vector<double> w(static_cast<size_t>(taps));
    for (int r = 0; r <= kPhases; ++r) {
      float* row = &rows[static_cast<size_t>(r) * static_cast<size_t>(taps)];
      double sum = 0;
      for (int j = 0; j < taps; ++j) {
        const double x = (j - (half - 1)) - static_cast<double>(r) / kPhases;  // input frame minus output time
        const double t = x / half;
        const double y = cutoff * x;
        const double sinc = y == 0 ? 1.0 : std::sin(M_PI * y) / (M_PI * y);
        const double kaiser = std::abs(t) >= 1 ? 0.0 : besselI0(kBeta * std::sqrt(1 - t * t)) / window;
        w[static_cast<size_t>(j)] = sinc * kaiser;
        sum += w[static_cast<size_t>(j)];
      }
      for (int j = 0; j < taps; ++j) row[j] = static_cast<float>(w[static_cast<size_t>(j)] / sum);
    }
  }

  const float* row(int r) const { return &rows[static_cast<size_t>(r) * static_cast<size_t>(2 * half)]; }
};

namespace {

// Raising the rate (and keeping it) always uses the same kernel: made once, shared.
std::shared_ptr<const Resampler::Kernel> raisingKernel() {
  static const auto kernel = std::make_shared<const Resampler::Kernel>(kPassBand, kTaps);
  return kernel;
}

}  // namespace

Resampler::Resampler()
    : kernel_(raisingKernel()), half_(kernel_->half), ring_(static_cast<size_t>(2 * kRingFrames) * kChannels) {}

void Resampler::setRatio(uint64_t step, uint64_t whole) {
  if (step == 0 || whole == 0 || (step == step_ && whole == whole_)) return;
  // The phase keeps its place between the input frames.
  phase_ = static_cast<uint64_t>(static_cast<unsigned __int128>(phase_) * whole / whole_);
  step_ = step;
  whole_ = whole;
  if (step <= whole) {
    kernel_ = raisingKernel();
  } else {
    const double lowered = static_cast<double>(whole) / static_cast<double>(step);
    const int taps = kStride * static_cast<int>(std::min(std::ceil(kTaps / kStride / lowered), 1.0 * kMaxTaps / kStride));
    kernel_ = std::make_shared<const Kernel>(kPassBand * lowered, taps);
  }
  half_ = kernel_->half;
}

void Resampler::fill(const float* frame) {
  for (int c = 0; c < kChannels; ++c) {
    const auto channel = ring_.begin() + static_cast<std::ptrdiff_t>(c) * 2 * kRingFrames;
    std::fill(channel, channel + 2 * kRingFrames, frame[c]);
  }
}

void Resampler::reset() {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  count_ = 0;
  at_ = 0;
  phase_ = 0;
}

int64_t Resampler::waiting() const {
  int64_t frames = 0;
  int64_t at = at_;
  uint64_t phase = phase_;
  while (at < count_) {
    ++frames;
    phase += step_;
    at += static_cast<int64_t>(phase / whole_);
    phase %= whole_;
  }
  return frames;
}

void Resampler::interpolate(float* frame) const {
  const auto first = static_cast<size_t>((at_ - (half_ - 1)) & (kRingFrames - 1));
  if (phase_ == 0 && step_ == whole_) {
    // The same rate: every frame as it is.
    for (int c = 0; c < kChannels; ++c) frame[c] = ring_[static_cast<size_t>(c) * 2 * kRingFrames + first + static_cast<size_t>(half_ - 1)];
    return;
  }
  const double place = static_cast<double>(phase_) * kPhases / static_cast<double>(whole_);
  const int r = std::min(static_cast<int>(place), kPhases - 1);
  const auto t = static_cast<float>(place - r);
  const float* a = kernel_->row(r);
  const float* b = kernel_->row(r + 1);
  static_assert(kChannels == 2, "the sums below are of a left and a right channel");
  const float* left = &ring_[first];
  const float* right = &ring_[2 * kRingFrames + first];
  Lanes sums[2][2] = {};  // [channel][even or odd group of lanes]
  for (int j = 0; j < 2 * half_; j += kStride) {
    for (int k = 0; k < 2; ++k) {
      const int at = j + k * kLanes;
      const Lanes below = load(a + at);
      const Lanes weights = below + t * (load(b + at) - below);
      sums[0][k] += weights * load(left + at);
      sums[1][k] += weights * load(right + at);
    }
  }
  for (int c = 0; c < kChannels; ++c) {
    const Lanes total = sums[c][0] + sums[c][1];
    frame[c] = (total[0] + total[1]) + (total[2] + total[3]);
  }
}

}  // namespace wince
