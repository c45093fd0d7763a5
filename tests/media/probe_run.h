// Running a MIDlet of the media probe suite (probe_suite/) in vorn, as the media tests do: its
// output, its exit status, and the sound it left in the WAV file the audio devices played into.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_lines.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace mediaprobe {

using testsupport::linesWith;

// Runs a MIDlet of the probe suite in a device root of its own, headless, its PCM sound going to
// the WAV file `sink` of the root (when given); its exit status.
inline int runProbe(const testsupport::TempDeviceRoot& root, const std::string& midlet, std::string* output,
                    const std::string& sink = "") {
  if (!sink.empty()) setenv("VORN_WAVE_OUT", root.host(sink).c_str(), 1);
  setenv("VORN_EXIT_REPORT", "1", 1);
  const int status = testsupport::runProgram(VORN_PROGRAM, {VORN_MEDIA_PROBES, midlet}, output);
  unsetenv("VORN_EXIT_REPORT");
  unsetenv("VORN_WAVE_OUT");
  return status;
}

// Every player a MIDlet made was closed, and with them went the COM uses.
inline void expectNothingLeftOpen(const std::string& output) {
  EXPECT_EQ(linesWith(output, "vorn: media "),
            (std::vector<std::string>{"vorn: media players open at exit: 0", "vorn: media COM uses at exit: 0"}))
      << output;
}

inline uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// The 16-bit stereo samples of the WAV file the audio devices played into, after checking that it
// has the mix's format (44,100 Hz, 16-bit, stereo), whatever format the devices had.
inline std::vector<int16_t> mixSamples(const std::string& wav) {
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return {};
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(wav, 20, 2), 1u) << "PCM";
  EXPECT_EQ(le(wav, 22, 2), 2u) << "stereo";
  EXPECT_EQ(le(wav, 24, 4), 44100u) << "samples a second";
  EXPECT_EQ(le(wav, 34, 2), 16u) << "bits a sample";
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le(wav, 40, 4), wav.size() - 44);
  std::vector<int16_t> s((wav.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(le(wav, 44 + 2 * i, 2));
  return s;
}

// The mix's frames in `ms` milliseconds.
inline size_t atMs(double ms) { return static_cast<size_t>(ms * 44.1); }

}  // namespace mediaprobe
