// The host's audio device as the speaker of waveform output (wince_host_audio.h), over SDL2's
// audio. Part of the desktop window; not part of the platform interface.
#pragma once

#include <string>

namespace wince {

// Starts SDL's audio and makes the devices opened from now on play through it. Empty on success,
// else why the host cannot play.
std::string openDesktopAudio();
// Stops every stream at once and detaches the host's audio from the devices.
void closeDesktopAudio();

}  // namespace wince
