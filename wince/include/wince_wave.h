// Included through <windows.h>.
//
// Waveform audio output (waveOut): one output device that plays PCM buffers in real time on the
// stand-in's clock.
//
// Each open device has a driver thread. Buffers written to a device play one after the other at
// the format's byte rate times the playback rate; the driver thread marks a buffer done when its
// last byte has played and then calls the device's callback with WOM_DONE. What every device
// plays is mixed into one sound of one format, 44,100 Hz 16-bit stereo, whatever the devices'
// formats: each device's samples where the clock played them, resampled to that rate at the
// device's playback rate, at its volume, summed with the others' (saturating), silence where nothing
// played. The mix goes to the sound sink, the WAV file the setting VORN_WAVE_OUT names (without
// it, nowhere; made at the first open), and to the host's audio device when the desktop window has
// one. Pausing stops the position; a reset returns every buffer (WOM_DONE on the driver thread,
// delivered before waveOutReset returns), sets the position to 0 and leaves the device ready to
// play again, paused or not before.
//
// As on the platform, a callback must not call the waveOut functions.
#pragma once

// ---- Results ----
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
// MMSYSERR_INVALPARAM (11) comes with the multimedia timer.
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

// ---- Formats and buffers ----
#define WAVE_FORMAT_PCM 1
#define WAVE_MAPPER ((UINT)-1)

#pragma pack(push, 1)
typedef struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is packed, as on the platform");

typedef struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct WAVEHDR* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;
static_assert(sizeof(WAVEHDR) == 48 && offsetof(WAVEHDR, dwFlags) == 24 && offsetof(WAVEHDR, lpNext) == 32,
              "WAVEHDR is laid out as on 64-bit Windows");

#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

#define TIME_MS 0x0001
#define TIME_SAMPLES 0x0002
#define TIME_BYTES 0x0004
#define TIME_SMPTE 0x0008
#define TIME_MIDI 0x0010
#define TIME_TICKS 0x0020
#pragma pack(push, 1)
typedef struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
    DWORD ticks;
    struct {
      BYTE hour;
      BYTE min;
      BYTE sec;
      BYTE frame;
      BYTE fps;
      BYTE dummy;
      BYTE pad[2];
    } smpte;
    struct {
      DWORD songptrpos;
    } midi;
  } u;
} MMTIME, *LPMMTIME;
#pragma pack(pop)
static_assert(sizeof(MMTIME) == 12, "MMTIME is packed, as on the platform");

// ---- Devices ----
struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;

#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_THREAD 0x00020000
#define CALLBACK_FUNCTION 0x00030000
#define CALLBACK_EVENT 0x00050000
#define WAVE_FORMAT_QUERY 0x0001

#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD

// The callback of CALLBACK_FUNCTION: WOM_OPEN and WOM_CLOSE on the thread that opens and closes
// the device, WOM_DONE (param1 the WAVEHDR) on the device's driver thread.
typedef void(CALLBACK* LPWAVECALLBACK)(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                       DWORD_PTR param1, DWORD_PTR param2);

UINT waveOutGetNumDevs();
// Device 0 or WAVE_MAPPER; PCM with 1 or 2 channels of 8 or 16 bits at 1,000 to 192,000 samples a
// second whose block alignment and byte rate agree (else WAVERR_BADFORMAT); callbacks of
// CALLBACK_NULL or CALLBACK_FUNCTION (others MMSYSERR_NOTSUPPORTED). WAVE_FORMAT_QUERY checks the
// format without opening.
MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
MMRESULT waveOutReset(HWAVEOUT device);
// The bytes, samples or milliseconds played since the open or the last reset (an unknown type
// gives bytes, and says so in wType).
MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size);
// Left channel in the low, right channel in the high 16 bits; 0xFFFFFFFF when opened.
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
// 16.16 fixed point, 0x10000 normal speed; 0 is refused.
MMRESULT waveOutGetPlaybackRate(HWAVEOUT device, LPDWORD rate);
MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD rate);
