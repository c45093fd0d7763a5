// Device natives: the vibrator and the backlight, the display's rotation and the process-wide
// clipboard of the class library's text editing.
//
// The device natives run on the VM thread under the lock of their Java class; the vibration's
// timer thread runs by itself and touches only LED 1 and its event.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

// Device kinds of the device natives.
inline constexpr int32_t kDeviceVibrator = 1;
inline constexpr int32_t kDeviceBacklight = 6;

extern "C" {

// 1 for the vibrator and the backlight, else 0.
int32_t OPL_os_deviceIsSupported(vorn::ClassObject* cls, int32_t kind);
// Vibrator: state 1 vibrates until stopped, any other state stops it. Backlight: state 1 puts
// "BKL1:" into D0 (full on), any other into D3 (off), and records the state. 1; other kinds throw
// IllegalArgumentException.
int32_t OPL_os_deviceSetState(vorn::ClassObject* cls, int32_t kind, int32_t state);
// Vibrator with a positive duration: vibrates for that many ms (1 started, 0 not). Backlight (and
// the vibrator with a duration of 0 or less): puts the backlight again into the power state of the
// recorded state; 1. Other kinds throw IllegalArgumentException.
int32_t OPL_os_deviceActivate(vorn::ClassObject* cls, int32_t kind, int32_t duration);
// Always throws IllegalArgumentException.
int32_t OPL_os_deviceUnsupported(vorn::ClassObject* cls, int32_t kind);

// Vibration: duration in ms, -1 until stopped, 0 stop. Every request first stops the running
// vibration, so at most one timer thread exists. 1, or the start's result.
int32_t jpl_vibrate(int32_t duration);
// Switches LED 1 (the vibrator) on for the duration, then makes the auto-reset event
// "Vibrate Event" and the timer thread that switches it off. 0 (with the LED off again) when the
// device has fewer than two LEDs, refuses the setting, or the event or thread cannot be made.
int32_t jpl_vibrateStart(int32_t duration);
// Waits for the event at most the duration (without limit for -1), then switches LED 1 off.
DWORD jpl_vibrateTimerThread(LPVOID duration);
// Ends the running vibration: signals the event and waits for the timer thread; without a timer
// thread, switches LED 1 off.
void jpl_vibrateStop();
void jpl_vibrateOff();

// The display's orientation in degrees: 0, 90, 180 or 270 (0 for anything the platform answers
// otherwise).
int32_t jpl_getScreenRotation();
// Rotates the display to 0, 90, 180 or 270 degrees; any other value is an internal consistency
// failure.
void jpl_setScreenRotation(int32_t degrees);

// Stores the bytes as the clipboard's contents (up to 4,096 bytes in a static buffer, longer ones
// in a heap block): 1, or 0 when the heap block cannot be allocated (the clipboard is then empty).
// A null array throws NullPointerException.
int32_t OPL_os_clipboardSet(vorn::ClassObject* cls, vorn::ArrayObject* data);
// The contents as a new byte array, after which the clipboard is empty; null when it is empty. When
// the array cannot be allocated the result is null and the contents stay for a later get.
vorn::ArrayObject* OPL_os_clipboardGet(vorn::ClassObject* cls);

}  // extern "C"

// Test hook: the allocator of the clipboard's heap blocks (null: malloc again).
void Vorn_setClipboardAllocatorForTesting(void* (*allocate)(size_t size));
// Test hook: the vibration stopped, the backlight's recorded state back to on, the clipboard
// empty.
void Vorn_resetDevicesForTesting();
