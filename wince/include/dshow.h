// The media graph (DirectShow) as the system uses it: the filter graph manager and the interfaces
// it offers.
//
// CoCreateInstance(CLSID_FilterGraph) makes a graph. RenderFile reads a media file and builds the
// graph for it when the file is one the stand-in knows (RIFF WAVE, standard MIDI, MP3, AMR and
// AMR-WB, AAC in ADTS, 3GP/MP4, tone sequences); the graph then knows the media's duration and,
// for video, its picture size. A running graph's position moves on the stand-in's clock at the
// graph's rate; when it reaches the stop position the graph queues EC_COMPLETE and posts the
// notification message to the window given by SetNotifyWindow. A graph with video has a video
// window: a hidden window until an owner is set, then a child of the owner that shows the video's
// frames when visible, each at its time on the graph's position. A graph plays its media a given
// number of times (IMediaLooping), sample to sample: each time the position passes the end and
// plays on from the start it queues EC_END_OF_SEGMENT, and only the last play ends in EC_COMPLETE.
//
// Every graph has a thread of its own that owns its windows and times its completion. The
// interfaces may be called from any thread; as on the platform, every one of them is the same
// object, and the graph lives until its last reference is released.
#pragma once

#include <windows.h>

// {E436EBB3-524F-11CE-9F53-0020AF0BA770}
inline constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868A9-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B1-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B6-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868C0-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {36B73880-C2C8-11CF-8B46-00805F6CEF60}
inline constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
// The stand-in's own (IMediaLooping below).
inline constexpr IID IID_IMediaLooping = {0x7A4C1E02, 0x53D1, 0x4B9E, {0x9A, 0x61, 0x2C, 0x0E, 0x51, 0x8D, 0x3F, 0x74}};
// {56A868B3-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B4-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B5-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IBasicVideo = {0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// ---- Results ----
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237)
#define VFW_E_INVALID_FILE_FORMAT ((HRESULT)0x8004022F)
#define VFW_E_UNSUPPORTED_AUDIO ((HRESULT)0x8004025C)
#define VFW_E_UNSUPPORTED_VIDEO ((HRESULT)0x8004025D)

// ---- Types ----
typedef LONGLONG REFERENCE_TIME;  // 100-nanosecond units
typedef double REFTIME;            // seconds
typedef LONG OAFilterState;
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
#define OATRUE (-1)
#define OAFALSE (0)

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Event codes.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_END_OF_SEGMENT 0x1C  // a looping graph passed the end and plays on from the start

// IMediaSeeking::SetPositions flags.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1
#define AM_SEEKING_RelativePositioning 0x2
#define AM_SEEKING_IncrementalPositioning 0x3
#define AM_SEEKING_PositioningBitsMask 0x3

// ---- Interfaces ----

class IGraphBuilder : public IUnknown {
 public:
  // Builds the graph for a file (a path of the device); a second render of the same graph is
  // refused with VFW_E_CANNOT_RENDER. A file is rendered whole or not at all: VFW_E_NOT_FOUND
  // when it cannot be read, VFW_E_UNSUPPORTED_STREAM when its content is not one the graph plays,
  // VFW_E_INVALID_FILE_FORMAT when its tracks hold no samples, VFW_E_UNSUPPORTED_VIDEO when its
  // video cannot be decoded (no decoder for its codec, or not one frame decodes) and
  // VFW_E_UNSUPPORTED_AUDIO when its sound cannot.
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IUnknown {
 public:
  STDMETHOD(Run)() = 0;
  STDMETHOD(Pause)() = 0;
  STDMETHOD(Stop)() = 0;
  STDMETHOD(GetState)(LONG msTimeout, OAFilterState* state) = 0;
};

class IMediaEvent : public IUnknown {
 public:
  // The oldest queued event; E_ABORT when none comes within the time-out.
  STDMETHOD(GetEvent)(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
  STDMETHOD(FreeEventParams)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IMediaEventEx : public IMediaEvent {
 public:
  // Posts `message` with wParam 0 and lParam `instance` to the window for every event queued from
  // now on; a null window stops the notifications.
  STDMETHOD(SetNotifyWindow)(OAHWND window, LONG message, LONG_PTR instance) = 0;
};

class IMediaSeeking : public IUnknown {
 public:
  STDMETHOD(GetDuration)(LONGLONG* duration) = 0;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) = 0;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) = 0;
  // Positions in 100-ns units, each absolute, relative or left alone by its flags; positions are
  // kept between 0 and the duration.
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) = 0;
  // A positive factor of normal speed, at most 16.
  STDMETHOD(SetRate)(double rate) = 0;
  STDMETHOD(GetRate)(double* rate) = 0;
};

// The stand-in's own: how many times the graph plays to the stop position (1 when never set).
// A graph whose stop position is the end of its media plays from its position to the end, then
// from the start again, sample to sample, until it has played that many times; with a stop
// position before the end it plays once. Seeks, pauses and stops within a play keep the count.
class IMediaLooping : public IUnknown {
 public:
  // The plays left, the one under way included: 1 or more, or -1 for ever; E_INVALIDARG for 0 or
  // less than -1.
  STDMETHOD(SetPlayCount)(LONG plays) = 0;
  STDMETHOD(GetPlayCount)(LONG* plays) = 0;
};

class IBasicAudio : public IUnknown {
 public:
  // Hundredths of a decibel, -10000 (silence) to 0 (full volume); E_NOTIMPL without audio.
  STDMETHOD(put_Volume)(LONG volume) = 0;
  STDMETHOD(get_Volume)(LONG* volume) = 0;
  // -10000 (left) to 10000 (right).
  STDMETHOD(put_Balance)(LONG balance) = 0;
  STDMETHOD(get_Balance)(LONG* balance) = 0;
};

// The video window's methods give E_NOINTERFACE on a graph without video.
class IVideoWindow : public IUnknown {
 public:
  STDMETHOD(put_Owner)(OAHWND owner) = 0;
  STDMETHOD(get_Owner)(OAHWND* owner) = 0;
  STDMETHOD(put_WindowStyle)(LONG style) = 0;
  STDMETHOD(get_WindowStyle)(LONG* style) = 0;
  STDMETHOD(put_Visible)(LONG visible) = 0;
  STDMETHOD(get_Visible)(LONG* visible) = 0;
  STDMETHOD(put_Left)(LONG left) = 0;
  STDMETHOD(get_Left)(LONG* left) = 0;
  STDMETHOD(put_Top)(LONG top) = 0;
  STDMETHOD(get_Top)(LONG* top) = 0;
  STDMETHOD(put_Width)(LONG width) = 0;
  STDMETHOD(get_Width)(LONG* width) = 0;
  STDMETHOD(put_Height)(LONG height) = 0;
  STDMETHOD(get_Height)(LONG* height) = 0;
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) = 0;
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
};

// The picture's native size and the part of it (the source rectangle) that the window shows.
class IBasicVideo : public IUnknown {
 public:
  STDMETHOD(get_VideoWidth)(LONG* width) = 0;
  STDMETHOD(get_VideoHeight)(LONG* height) = 0;
  STDMETHOD(put_SourceLeft)(LONG left) = 0;
  STDMETHOD(get_SourceLeft)(LONG* left) = 0;
  STDMETHOD(put_SourceTop)(LONG top) = 0;
  STDMETHOD(get_SourceTop)(LONG* top) = 0;
  STDMETHOD(put_SourceWidth)(LONG width) = 0;
  STDMETHOD(get_SourceWidth)(LONG* width) = 0;
  STDMETHOD(put_SourceHeight)(LONG height) = 0;
  STDMETHOD(get_SourceHeight)(LONG* height) = 0;
  // The frame shown now, whole at the picture's native size, as a packed DIB: a
  // BITMAPINFOHEADER (32 bits a pixel, BI_RGB, bottom-up) followed by the pixels. With a null
  // image only the size it needs is told in *bufferSize. E_UNEXPECTED while no frame has been
  // decoded (and for media whose pictures the graph does not decode), E_OUTOFMEMORY when the
  // buffer is too small.
  STDMETHOD(GetCurrentImage)(LONG* bufferSize, LONG* image) = 0;
};
