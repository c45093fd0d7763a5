// The UI thread's entry points as the run loop calls them. The main window and the UI thread
// define them; until that code is linked they are absent (the declarations are weak) and the run
// loop goes on without a UI thread, never paused.
#pragma once

extern "C" {

// Starts the UI thread and waits (at most 10 s) until it is ready; 0.
int Vorn_uiStart() __attribute__((weak));
// Stops the UI thread unless it has ended already, waiting at most 1 s; 0.
int Vorn_uiStop() __attribute__((weak));
// Non-zero while the main window has marked the loop paused (500 ms after a deactivation).
int Vorn_isPaused() __attribute__((weak));

}  // extern "C"
