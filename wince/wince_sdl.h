// SDL2 for the desktop window and its sound, loaded when they are first used rather than with the
// program: SDL brings the display and sound servers' client libraries with it (X11, Wayland,
// PulseAudio, ALSA, D-Bus, about fifty in all), which a headless run never needs. Not part of the
// platform interface.
#pragma once

#include <SDL.h>

#include <string>

namespace wince {

// The SDL functions the desktop window and its audio call, each `name` standing for SDL_<name>.
#define WINCE_SDL_FUNCTIONS(X)                                                                        \
  X(CaptureMouse) X(CloseAudioDevice) X(CreateWindow) X(DestroyWindow) X(GetDesktopDisplayMode) X(GetError) X(GetKeyFromName) \
  X(GetWindowSurface) X(Init) X(InitSubSystem) X(LockSurface) X(MapRGB) X(OpenAudioDevice)            \
  X(PauseAudioDevice) X(PushEvent) X(Quit) X(QuitSubSystem) X(RegisterEvents) X(SetHint)              \
  X(SetHintWithPriority) X(SetWindowSize) X(SetWindowTitle) X(UnlockSurface) X(UpdateWindowSurface)   \
  X(WaitEvent) X(WaitEventTimeout) X(GetTicks64)

// The loaded library's entry points, typed as SDL's header declares them.
struct Sdl {
#define WINCE_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  WINCE_SDL_FUNCTIONS(WINCE_SDL_MEMBER)
#undef WINCE_SDL_MEMBER
};

// SDL, loaded on the first call and kept for the life of the process; null, with the reason in
// *why, when the library or one of its functions cannot be had (then or on any later call).
const Sdl* loadSdl(std::string* why);

}  // namespace wince
