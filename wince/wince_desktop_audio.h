// The host's audio device as the speaker of waveform output (wince_host_audio.h), over SDL2's
// audio. Part of the desktop window; not part of the platform interface.
#pragma once

#include <string>

#include "wince_sdl.h"

namespace wince {

// Starts SDL's audio, opens the one audio device of the run in the mix's format and makes the mix
// play through it. Empty on success, else why the host cannot play. On SDL's video thread, as its
// subsystems are started there.
std::string openDesktopAudio(const Sdl* sdl);
// Detaches the host's audio from the mix, closes the device and stops SDL's audio.
void closeDesktopAudio(const Sdl* sdl);

}  // namespace wince
