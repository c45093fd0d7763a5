// The media thread: where the media natives' port operations run when they may wait.
//
// A realize parses a SoundFont or opens a decoder and starts the graph's thread; a start, stop or
// close hands work to the graph's thread or the audio device's and waits for its answer; a seek
// decodes up to the new place. On a busy machine any of them takes from a tenth of a second to
// seconds. Run on the VM thread, which runs every Java thread, such a call would stop them all:
// the thread that is to deliver destroyApp when the user closes the window, or to end the run after
// notifyDestroyed, would wait for it, and for every call after it that the player's thread makes
// (a game loading its sounds makes dozens).
//
// So a native hands the operation to the media thread and returns pending, through the kernel's
// blocking-native protocol (kernel/native_wait.h): its Java thread waits on its NativeEvent while
// the others run on, and calls the native again once the operation is done, which then returns the
// operation's result. Operations run one at a time in the order they were asked for, so a player's
// operations keep their order whichever Java thread asks. A wait that is abandoned (the run ends
// while it waits) leaves its operation to finish on the media thread unheard; the run loop's
// cleanup (jpl_media_cleanupAfterRun) lets every operation finish before it ends the players, and
// ends the thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vorn::media {

// A port operation: its result, and for a snapshot the bytes it gives back.
using MediaWork = std::function<int32_t(std::vector<uint8_t>* bytes)>;

// The native's side, on the VM thread. A native first asks whether this is its call after the wait
// (true, with the operation's result and bytes): then it returns that result. Otherwise it checks
// its arguments, copies what the operation needs of Java's arrays (they move once the native has
// returned) and returns startOnMediaThread's pending result. `player` names the player the work is
// for (0 for a player still to be made).
bool mediaCallFinished(int32_t* result, std::vector<uint8_t>* bytes = nullptr);
int32_t startOnMediaThread(int32_t player, MediaWork work);

// Whether an operation for the player is queued or running on the media thread (VM thread): a
// quick read of that player then waits its turn rather than for the player's lock.
bool mediaThreadBusyWith(int32_t player);

// Runs `work` on the media thread after everything asked for before it, and waits for it; then the
// thread ends (the next operation starts it again). For the end of a run, when no Java thread runs.
void finishOnMediaThread(const std::function<void()>& work);

}  // namespace vorn::media
