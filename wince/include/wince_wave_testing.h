// Test hooks of the stand-in's waveform audio output. Only tests use this header.
#pragma once

#include <windows.h>

namespace wince {

// Where the devices play to from the next open on: a WAV file at `path` (made anew at that open),
// nowhere for "", or back to the setting VORN_WAVE_OUT for null.
void setWaveOutSink(const char* path);
// Makes the next waveOutOpen that would open a device fail with `result` instead.
void failNextWaveOutOpen(MMRESULT result);
// The devices open now.
int openWaveOutDevices();

}  // namespace wince
