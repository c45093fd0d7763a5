// Weak stand-ins for what the main window calls in parts of the system that a program may be
// linked without: each does the least that keeps the UI thread correct, and the real definition,
// when linked, replaces it.
#include <cstdlib>

#include "port/vorn_ui_links.h"

#define VORN_WEAK __attribute__((weak))

// Without display settings the display stands upright.
extern "C" VORN_WEAK int32_t jpl_getScreenRotation() { return 0; }

// Without the dialler and the browser a request is dropped; its block is still the UI thread's to
// free.
VORN_WEAK void Vorn_onPlatformRequest(HWND, WPARAM wParam) { std::free(reinterpret_cast<void*>(wParam)); }
VORN_WEAK void Vorn_openHelp() {}
