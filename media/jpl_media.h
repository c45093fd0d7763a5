// The media port: creates a player per Java player and drives it by control codes; the media
// event source; the main window's notification hook.
//
// Players are known to Java by their address as a 32-bit word. The port keeps the set of live
// players: a word that names no live player (a destroyed one, or any other number) is refused with
// the call's failure value, and a graph notification that arrives for it is ignored. Each call
// takes the player's lock, so the natives' calls (on the media thread, or the VM thread for quick
// reads), the UI thread's event pump and the end of a player never overlap.
//
// Media events go to Java as upcall events of type 400 on the media event source (an upcall queue
// of 49 words at priority 10): target -1, the player as sub-code, "I" with {event, value}. Posts
// come from the media thread, the UI thread and the audio driver's thread; they are serialised with
// each other and with the source's creation and destruction.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace vorn::media {
class MediaPlayer;
}

// The main window's message for media-graph events (WM_USER + 200).
inline constexpr UINT WM_MEDIA_NOTIFY = 0x4C8;

// The upcall event type of media events.
inline constexpr int32_t kMediaEventType = 400;

// ---- Port operations ----

// First user: creates the media event source and initialises COM on the calling thread (the VM
// thread). Counts users. 0.
int32_t jpl_media_comInit();
// Last user: uninitialises COM and destroys the event source. A call without users does nothing.
int32_t jpl_media_comUninit();
// Type 3 makes a WaveOutPlayer, any other a DirectShowPlayer notifying the notification window;
// a length of 1 or more is fed at once. The player's word, or -1.
int32_t jpl_media_createPlayer(int32_t type, int32_t word, const uint8_t* data, int32_t length);
// Feeds the data when length > 0 (a feed of -1 fails), then realizes: the player, or 0.
int32_t jpl_media_realize(int32_t type, int32_t word, int32_t player, const uint8_t* data, int32_t length);
// Feeds the data when length > 0, then opens the PCM device: the player, or 0.
int32_t jpl_media_openPcm(int32_t word, int32_t rate, int32_t bits, int32_t channels, int32_t isSigned, int32_t zero,
                          int32_t player, const uint8_t* data, int32_t length);
// The feed's result; -1 without a live player.
int32_t jpl_media_feed(int32_t player, const uint8_t* data, int32_t length, int32_t mode);
// The control's result (code 2 also destroys the player); -1 without a live player.
int32_t jpl_media_control(int32_t player, int32_t type, int32_t code, int32_t a, int32_t b, int32_t c, int32_t d);
// 202: 1,000,000; 203: 10,000; 204: 1 for type 3, else 0; 205: 8192; others 0.
int32_t jpl_media_getProperty(int32_t type, int32_t property);
// No metadata is known: -1.
int32_t jpl_media_getMetadataSize(int32_t player, const char* key);
int32_t jpl_media_getMetadata(int32_t player, const char* key, char* value, int32_t capacity);
void jpl_media_close(int32_t player);
// The player's current picture as a PNG file's bytes, at width x height pixels (a side of 0 or
// less: the picture's own, or in its proportions when the other is given). 0, or -1 without a
// live player with a picture, or for a size out of bounds.
int32_t jpl_media_snapshot(int32_t player, int32_t width, int32_t height, std::vector<uint8_t>* png);
int32_t jpl_media_unsupported(int32_t player, int32_t a, int32_t b, int32_t c);
// The main window's hook, called for every message: WM_MEDIA_NOTIFY with a player in lParam runs
// that player's event pump (nothing for a player that is gone) and returns 1; so do the notice and
// the timer with which events that found the event source full are posted again; anything else 0.
int32_t jpl_media_onNotify(UINT message, WPARAM wParam, LPARAM lParam);

// Posts a media event for the player when the event source exists.
void media_postEvent(vorn::media::MediaPlayer* player, int32_t event, int32_t value);

// Ends what the ended run's players still held: once the operations left on the media thread have
// finished, every live player is destroyed (its device closed, its graph released, its spool file
// deleted), the media thread ends and the run's COM uses are given back, which also ends the media
// event source. The run loop calls it after every run, on the VM thread.
void jpl_media_cleanupAfterRun();

// ---- Windows ----

// The window that receives graph notifications (the main window) and the one that holds video
// windows (the form window). Set by their owners when they are made; players made afterwards use
// them.
void jpl_media_setWindows(HWND notifyWindow, HWND videoParent);
HWND jpl_media_notifyWindow();
HWND jpl_media_videoParent();

// ---- For tests ----

// Called with every media event as it is posted (null: none).
using MediaEventObserver = void (*)(int32_t player, int32_t event, int32_t value);
void jpl_media_setEventObserver(MediaEventObserver observer);
// Live players, users of the port.
int32_t jpl_media_livePlayerCount();
int32_t jpl_media_userCount();
// The live player of a word, or null (the caller must not keep it past the player's end).
vorn::media::MediaPlayer* jpl_media_playerForTesting(int32_t player);
