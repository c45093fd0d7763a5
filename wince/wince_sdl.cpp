// SDL2 loaded at run time (wince_sdl.h).
#include "wince_sdl.h"

#include <dlfcn.h>

#include <mutex>

namespace wince {
namespace {

// The library SDL2's packages install for programs (its run-time name, not the development link).
constexpr char kLibrary[] = "libSDL2-2.0.so.0";

struct Loaded {
  Sdl sdl;
  std::string problem;  // empty when every function was found
};

Loaded load() {
  Loaded loaded;
  // RTLD_NODELETE: threads SDL starts (audio, D-Bus) may outlive whoever used it last.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.problem = error != nullptr ? error : std::string("cannot load ") + kLibrary;
    return loaded;
  }
#define WINCE_SDL_RESOLVE(name)                                                                \
  loaded.sdl.name = reinterpret_cast<decltype(loaded.sdl.name)>(dlsym(library, "SDL_" #name)); \
  if (loaded.sdl.name == nullptr && loaded.problem.empty()) loaded.problem = std::string(kLibrary) + " lacks SDL_" #name;
  WINCE_SDL_FUNCTIONS(WINCE_SDL_RESOLVE)
#undef WINCE_SDL_RESOLVE
  return loaded;
}

}  // namespace

const Sdl* loadSdl(std::string* why) {
  static const Loaded* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { loaded = new Loaded(load()); });
  if (!loaded->problem.empty()) {
    if (why != nullptr) *why = loaded->problem;
    return nullptr;
  }
  return &loaded->sdl;
}

}  // namespace wince
