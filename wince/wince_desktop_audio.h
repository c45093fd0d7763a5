// The host's audio device as the speaker of waveform output (wince_host_audio.h), over SDL2's
// audio. Part of the desktop window; not part of the platform interface.
#pragma once

#include <string>

#include "wince_sdl.h"

namespace wince {

// Starts SDL's audio and makes the devices opened from now on play through it. Empty on success,
// else why the host cannot play. On SDL's video thread, as its subsystems are started there.
std::string openDesktopAudio(const Sdl* sdl);
// Stops every stream at once, detaches the host's audio from the devices and stops SDL's audio.
void closeDesktopAudio(const Sdl* sdl);

}  // namespace wince
