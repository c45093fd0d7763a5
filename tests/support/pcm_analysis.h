// Measures of decoded sound for tests: the level of a stretch of 16-bit samples and the frequency
// that dominates it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::test {

// One channel of interleaved 16-bit samples, frames [from, to).
inline std::vector<double> channel(const int16_t* samples, size_t channels, size_t from, size_t to,
                                   size_t which = 0) {
  std::vector<double> out;
  for (size_t f = from; f < to; ++f) out.push_back(samples[f * channels + which]);
  return out;
}

// The root mean square, in sample units.
inline double rms(const std::vector<double>& x) {
  if (x.empty()) return 0;
  double sum = 0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

// The pitch by the rising zero crossings: crossings a second.
inline double zeroCrossingHz(const std::vector<double>& x, double rate) {
  size_t first = 0, last = 0, count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0;
  return static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

// The power at `hz` (Goertzel's algorithm), normalised by the length.
inline double powerAt(const std::vector<double>& x, double hz, double rate) {
  const double w = 2 * M_PI * hz / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double n = static_cast<double>(x.size());
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

// The RMS of what is left of a stretch once the sine of `hz` that fits it best (least squares, any
// amplitude and phase) is taken away: the noise, distortion, images and aliases beside that sine.
inline double residualBeside(const std::vector<double>& x, double hz, double rate) {
  const double w = 2 * M_PI * hz / rate;
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
    ss += s * s;
    sc += s * c;
    cc += c * c;
    xs += x[i] * s;
    xc += x[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double r = x[i] - a * std::sin(w * static_cast<double>(i)) - b * std::cos(w * static_cast<double>(i));
    sum += r * r;
  }
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The frequency with the most power, in 1 Hz steps between `low` and `high`.
inline double peakHz(const std::vector<double>& x, double rate, double low, double high) {
  double best = low, bestPower = -1;
  for (double hz = low; hz <= high; hz += 1) {
    const double p = powerAt(x, hz, rate);
    if (p > bestPower) {
      bestPower = p;
      best = hz;
    }
  }
  return best;
}

}  // namespace vorn::test
