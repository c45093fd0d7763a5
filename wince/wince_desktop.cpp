// The phone on the host's desktop (wince_desktop.h): an SDL2 window that shows the composed screen
// scaled by a whole zoom, turns the keyboard into the keypad's key messages and the left mouse
// button into the pen, and ends the program when it is closed. SDL's video calls all run on the
// window's own thread; the rest of the stand-in reaches it through its screen seam (a frame and a
// title, handed over by move) and SDL's thread-safe event queue. SDL itself is loaded when the
// window first opens (wince_sdl.h): a headless run never loads it.
#include "wince_desktop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "wince_desktop_audio.h"
#include "wince_desktop_keys.h"
#include "wince_sdl.h"
#include "wince_ui_testing.h"
#include "wince_utf.h"
#include "winsys_internal.h"

namespace {

constexpr int kDefaultZoom = 2;
constexpr int kMaxZoom = 8;
// How long the first window waits for the desktop to open (the display answering, the window
// made and shown, the host's audio device opened) before the program goes on headless. The first
// window is the UI thread's, which start-up gives 10 s to get ready (kVornUiReadyTimeoutMs in
// port/vorn_main_window.h): this wait ends with its decision at half of them, leaving the UI
// thread 5 s for the rest of its start, so a display that is slow or never answers leaves the
// program headless rather than ending its start.
constexpr int kOpenTimeoutSeconds = 5;
constexpr auto kOpenTimeout = std::chrono::seconds(kOpenTimeoutSeconds);
// How long the program's end waits for the window's thread to close SDL.
constexpr auto kCloseTimeout = std::chrono::seconds(2);
// How long END (Escape, F4) is held before it closes the program, as a phone's END key held down
// leaves the running application; pressed briefly it is a key for the MIDlet.
constexpr Uint64 kEndHoldMs = 1000;

int zoomSetting() {
  const char* text = std::getenv("VORN_ZOOM");
  if (text == nullptr || *text == 0) return kDefaultZoom;
  char* end = nullptr;
  const long zoom = std::strtol(text, &end, 10);
  if (*end != 0 || zoom < 1 || zoom > kMaxZoom) {
    std::fprintf(stderr, "vorn: VORN_ZOOM=%s ignored: the zoom is a whole number from 1 to %d\n", text, kMaxZoom);
    return kDefaultZoom;
  }
  return static_cast<int>(zoom);
}

bool headlessSetting() {
  const char* text = std::getenv("VORN_HEADLESS");
  return text != nullptr && *text != 0 && std::strcmp(text, "0") != 0;
}

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return true;
  }
  return false;
}

class Desktop {
 public:
  explicit Desktop(int zoom) : zoom_(zoom) {}

  // On the thread that creates the program's first window. The result: empty when the window is
  // open, else why not.
  std::string open() {
    std::string problem;
    sdl_ = wince::loadSdl(&problem);
    if (sdl_ == nullptr) return problem;
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    {
      std::lock_guard<std::mutex> lk(lock_);
      // A UI thread that outlived start-up may get here once the program is ending.
      if (ending_) return "the program is ending";
      thread_ = std::thread([this, promise = std::move(opened)]() mutable {
        run(std::move(promise));
        closedPromise_.set_value();
      });
    }
    if (result.wait_for(kOpenTimeout) != std::future_status::ready) {
      std::lock_guard<std::mutex> lk(lock_);
      if (!alive_) {
        // The thread closes what it opened when it comes back; the program's end does not wait
        // for it (WinceDesktop_Close).
        abandoned_ = true;
        return "the display did not answer within " + std::to_string(kOpenTimeoutSeconds) + " s";
      }
    }
    // Kept (or failed) before the decision: no wait.
    problem = result.get();
    if (!problem.empty()) thread_.join();
    return problem;
  }

  // Any thread: the newest screen replaces one not yet shown.
  void show(WinceUi_Frame&& frame, std::u16string&& title) {
    std::lock_guard<std::mutex> lk(lock_);
    if (!alive_) return;
    pending_ = std::move(frame);
    pendingTitle_ = std::move(title);
    if (framePosted_) return;
    framePosted_ = true;
    post(frameEvent_);
  }

  // Once the program has ended: the window goes, and with it SDL. The window's thread is given a
  // while for that: a display or sound server that does not answer does not keep the program. A
  // thread the first window stopped waiting for is not waited for: it waits for a display that
  // does not answer, or closes what it opened. True when the window's thread has ended (or never
  // ran), false when it still runs: the process must then end without tearing down what that
  // thread may still use (SDL, the screen and the sound it takes from the stand-in).
  bool close() {
    bool abandoned;
    {
      std::lock_guard<std::mutex> lk(lock_);
      ending_ = true;
      abandoned = abandoned_;
      if (alive_) {
        alive_ = false;
        post(quitEvent_);
      }
    }
    if (!thread_.joinable()) return true;
    if (closed_.wait_for(abandoned ? std::chrono::seconds(0) : kCloseTimeout) != std::future_status::ready) return false;
    thread_.join();
    return true;
  }

 private:
  void post(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    sdl_->PushEvent(&e);
  }

  void run(std::promise<std::string> opened) {
    // Ctrl+C and SIGTERM keep ending the program at once, as they do headless.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_APP_NAME, "vorn");
    // The window's surface is the display server's own image (XPutImage on X11), not a texture of
    // a GL renderer: the pixels arrive as drawn, and no GL driver is loaded for a small picture.
    sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the display servers the environment names: SDL would otherwise go on to drivers that
    // need no display server (the console's, a dummy) when the named one cannot be reached.
    std::string drivers;
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != 0) drivers += std::string(drivers.empty() ? "" : ",") + driver;
    }
    sdl_->SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
    if (sdl_->Init(SDL_INIT_VIDEO) != 0) {
      opened.set_value(sdl_->GetError());
      sdl_->Quit();
      return;
    }
    if (isAbandoned()) {
      // The display answered after the first window stopped waiting: the program runs headless,
      // and nothing shows on that display.
      sdl_->Quit();
      return;
    }
    width_ = GetSystemMetrics(SM_CXSCREEN);
    height_ = GetSystemMetrics(SM_CYSCREEN);
    fitZoomToDisplay();
    window_ = sdl_->CreateWindow("vorn", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_ * zoom_,
                               height_ * zoom_, SDL_WINDOW_SHOWN);
    const Uint32 events = window_ != nullptr ? sdl_->RegisterEvents(2) : static_cast<Uint32>(-1);
    if (window_ == nullptr || events == static_cast<Uint32>(-1)) {
      opened.set_value(sdl_->GetError());
      if (window_ != nullptr) sdl_->DestroyWindow(window_);
      sdl_->Quit();
      return;
    }
    frameEvent_ = events;
    quitEvent_ = events + 1;
    hostKeys_.reserve(wince::kDesktopKeyCount);
    for (size_t i = 0; i < wince::kDesktopKeyCount; ++i) {
      hostKeys_.emplace(sdl_->GetKeyFromName(wince::kDesktopKeys[i].hostKey), wince::kDesktopKeys[i].virtualKey);
    }
    hostKeys_.erase(SDLK_UNKNOWN);
    turnKey_ = sdl_->GetKeyFromName(wince::kDesktopTurnKey);
    // The program's sound goes to the host only from a window that is to stay.
    const bool audio = !isAbandoned();
    const std::string sound = audio ? wince::openDesktopAudio(sdl_) : "";
    // The window stays only when the first window still waits for it: one decision, under the
    // lock, between this thread and the wait's end.
    bool abandoned;
    {
      std::lock_guard<std::mutex> lk(lock_);
      abandoned = abandoned_;
      alive_ = !abandoned;
    }
    if (!abandoned) {
      if (!sound.empty()) std::fprintf(stderr, "vorn: no sound from the host's audio device (%s)\n", sound.c_str());
      opened.set_value("");
      loop();
    }
    if (audio && sound.empty()) wince::closeDesktopAudio(sdl_);
    sdl_->DestroyWindow(window_);
    sdl_->Quit();
  }

  bool isAbandoned() {
    std::lock_guard<std::mutex> lk(lock_);
    return abandoned_;
  }

  // A window larger than the host's screen cannot be seen whole: the zoom comes down until the
  // phone's screen fits at either of its turns (F5 swaps its sides), 1 at least.
  void fitZoomToDisplay() {
    SDL_DisplayMode mode{};
    if (sdl_->GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return;
    const int side = std::max(width_, height_);
    const int room = std::min(mode.w, mode.h);
    int zoom = zoom_;
    while (zoom > 1 && side * zoom > room) --zoom;
    if (zoom == zoom_) return;
    std::fprintf(stderr, "vorn: zoom %d makes a window of %dx%d, larger than the screen's %dx%d; zoom %d\n", zoom_,
                 width_ * zoom_, height_ * zoom_, mode.w, mode.h, zoom);
    zoom_ = zoom;
  }

  void loop() {
    SDL_Event e;
    for (;;) {
      if (endDownAt_ != 0) {
        // END held: the program closes once it has been down long enough, whatever the MIDlet
        // does with the key.
        const Uint64 held = sdl_->GetTicks64() - endDownAt_;
        if (held >= kEndHoldMs) {
          endDownAt_ = 0;
          winsys::closeProgramWindows();
          continue;
        }
        if (sdl_->WaitEventTimeout(&e, static_cast<int>(kEndHoldMs - held)) == 0) continue;
      } else if (sdl_->WaitEvent(&e) == 0) {
        return;
      }
      if (e.type == quitEvent_) return;
      if (e.type == frameEvent_) {
        presentPending();
      } else if (e.type == SDL_QUIT) {
        winsys::closeProgramWindows();
      } else if (e.type == SDL_WINDOWEVENT) {
        windowEvent(e.window);
      } else if (e.type == SDL_KEYDOWN) {
        keyDown(e.key);
      } else if (e.type == SDL_KEYUP) {
        keyUp(e.key);
      } else if (e.type == SDL_TEXTINPUT) {
        text(e.text.text);
      } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        if (e.button.button == SDL_BUTTON_LEFT) pen(e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP, e.button.x, e.button.y);
      } else if (e.type == SDL_MOUSEMOTION) {
        if (penDown_) pen(WM_MOUSEMOVE, e.motion.x, e.motion.y);
      }
    }
  }

  void windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // The program ends as the phone's does when its window is closed: WM_CLOSE, then the
        // program's own shutdown; the window goes when the program has ended.
        winsys::closeProgramWindows();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        sdl_->UpdateWindowSurface(window_);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys and the pen held when the window lost the keyboard would never be released.
        for (const auto& [scancode, vk] : held_) WinceUi_KeyUp(vk);
        held_.clear();
        endDownAt_ = 0;
        pendingText_ = swallowText_ = SDL_SCANCODE_UNKNOWN;
        if (penDown_) pen(WM_LBUTTONUP, penX_ * zoom_, penY_ * zoom_);
        break;
      default:
        break;
    }
  }

  // ---- Keys ----
  // A key with a fixed meaning (kDesktopKeys) goes down at once. Any other key is known by the
  // character it types, which SDL reports right after the key: the character's phone key goes down
  // then, and up with the host key, whatever the Shift key did meanwhile.

  void keyDown(const SDL_KeyboardEvent& k) {
    const SDL_Scancode scancode = k.keysym.scancode;
    if (k.keysym.sym == turnKey_) {
      // Held, it turns once.
      if (k.repeat == 0) WinceUi_TurnDisplay(-1);
      return;
    }
    if (auto fixed = hostKeys_.find(k.keysym.sym); fixed != hostKeys_.end()) {
      if (fixed->second == VK_F4 && k.repeat == 0) endDownAt_ = std::max<Uint64>(sdl_->GetTicks64(), 1);
      held_[scancode] = fixed->second;
      WinceUi_KeyDown(fixed->second);
      return;
    }
    if (auto down = held_.find(scancode); down != held_.end()) {
      // The host's repeat of a character key: the phone key repeats, its character is not typed
      // again.
      WinceUi_KeyDown(down->second);
      swallowText_ = scancode;
      return;
    }
    pendingText_ = scancode;
  }

  void keyUp(const SDL_KeyboardEvent& k) {
    const SDL_Scancode scancode = k.keysym.scancode;
    if (pendingText_ == scancode) pendingText_ = SDL_SCANCODE_UNKNOWN;
    if (swallowText_ == scancode) swallowText_ = SDL_SCANCODE_UNKNOWN;
    if (auto down = held_.find(scancode); down != held_.end()) {
      if (down->second == VK_F4) endDownAt_ = 0;
      WinceUi_KeyUp(down->second);
      held_.erase(down);
    }
  }

  void text(const char* utf8) {
    std::u16string units;
    if (!wince::utf8ToUtf16(utf8, &units) || units.empty()) return;
    if (swallowText_ != SDL_SCANCODE_UNKNOWN) {
      swallowText_ = SDL_SCANCODE_UNKNOWN;
      return;
    }
    const SDL_Scancode from = pendingText_;
    pendingText_ = SDL_SCANCODE_UNKNOWN;
    const bool oneUnit = units.size() == 1;
    const UINT vk = from != SDL_SCANCODE_UNKNOWN && oneUnit ? wince::desktopKeyForCharacter(units[0]) : 0;
    if (vk != 0) {
      held_[from] = vk;
      WinceUi_KeyDown(vk);
      return;
    }
    for (char16_t unit : units) {
      if (unit >= 0x20) WinceUi_Char(unit);
    }
  }

  // ---- The pen ----

  void pen(UINT message, int x, int y) {
    // Window pixels to screen pixels; a drag that leaves the window stays on the screen's edge.
    penX_ = std::clamp(x / zoom_, 0, width_ - 1);
    penY_ = std::clamp(y / zoom_, 0, height_ - 1);
    if (message == WM_LBUTTONDOWN) {
      penDown_ = true;
      sdl_->CaptureMouse(SDL_TRUE);
      WinceUi_PointerDown(penX_, penY_);
    } else if (message == WM_MOUSEMOVE) {
      WinceUi_PointerMove(penX_, penY_);
    } else if (penDown_) {
      penDown_ = false;
      sdl_->CaptureMouse(SDL_FALSE);
      WinceUi_PointerUp(penX_, penY_);
    }
  }

  // ---- The screen ----

  void presentPending() {
    WinceUi_Frame frame;
    std::u16string title;
    {
      std::lock_guard<std::mutex> lk(lock_);
      frame = std::move(pending_);
      title = std::move(pendingTitle_);
      framePosted_ = false;
    }
    if (frame.width <= 0 || frame.height <= 0) return;
    if (title != title_) {
      title_ = title;
      std::string shown;
      if (!title.empty() && wince::utf16ToUtf8(title, &shown)) shown += " - ";
      shown += "vorn";
      sdl_->SetWindowTitle(window_, shown.c_str());
    }
    if (frame.width != width_ || frame.height != height_) {
      // A quarter turn of the display swaps the screen's sides.
      width_ = frame.width;
      height_ = frame.height;
      sdl_->SetWindowSize(window_, width_ * zoom_, height_ * zoom_);
    }
    draw(frame);
  }

  // The frame's RGB565 pixels go straight into the window's surface, each one zoom x zoom times,
  // with the platform's own expansion to 8 bits (the low bits zero, as in the screen PNG).
  void draw(const WinceUi_Frame& frame) {
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    if (surface == nullptr) return;
    const int bytes = surface->format->BytesPerPixel;
    if (bytes < 2 || bytes > 4) return;
    if (lutFormat_ != surface->format->format) {
      lut_.resize(65536);
      for (uint32_t p = 0; p < 65536; ++p) {
        const COLORREF c = winsys::from565(static_cast<uint16_t>(p));
        lut_[p] = sdl_->MapRGB(surface->format, GetRValue(c), GetGValue(c), GetBValue(c));
      }
      lutFormat_ = surface->format->format;
    }
    if (SDL_MUSTLOCK(surface) && sdl_->LockSurface(surface) != 0) return;
    const int columns = std::min(frame.width, surface->w / zoom_);
    const int rows = std::min(frame.height, surface->h / zoom_);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < rows; ++y) {
      uint8_t* first = base + static_cast<ptrdiff_t>(y) * zoom_ * surface->pitch;
      uint8_t* out = first;
      const uint16_t* in = &frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width)];
      for (int x = 0; x < columns; ++x) {
        const Uint32 value = lut_[in[x]];
        for (int i = 0; i < zoom_; ++i, out += bytes) std::memcpy(out, &value, static_cast<size_t>(bytes));
      }
      const size_t rowBytes = static_cast<size_t>(out - first);
      for (int i = 1; i < zoom_; ++i) std::memcpy(first + static_cast<ptrdiff_t>(i) * surface->pitch, first, rowBytes);
    }
    if (SDL_MUSTLOCK(surface)) sdl_->UnlockSurface(surface);
    sdl_->UpdateWindowSurface(window_);
  }

  int zoom_;  // set before the window opens, then only read on this thread
  const wince::Sdl* sdl_ = nullptr;  // loaded by open(), before the window's thread starts
  std::thread thread_;
  std::promise<void> closedPromise_;  // kept when the window's thread has closed SDL
  std::future<void> closed_ = closedPromise_.get_future();
  SDL_Window* window_ = nullptr;
  Uint32 frameEvent_ = 0;
  Uint32 quitEvent_ = 0;

  // Shared with the threads that hand over screens.
  std::mutex lock_;
  bool alive_ = false;      // the window is open and takes screens
  bool abandoned_ = false;  // the first window stopped waiting for it
  bool ending_ = false;     // the program has ended: no window opens any more
  bool framePosted_ = false;
  WinceUi_Frame pending_;
  std::u16string pendingTitle_;

  // The window's thread only.
  int width_ = 0;
  int height_ = 0;
  std::u16string title_;
  std::vector<Uint32> lut_;
  Uint32 lutFormat_ = SDL_PIXELFORMAT_UNKNOWN;
  std::unordered_map<SDL_Keycode, UINT> hostKeys_;
  SDL_Keycode turnKey_ = SDLK_UNKNOWN;
  std::unordered_map<SDL_Scancode, UINT> held_;  // host keys down and the phone keys they hold
  SDL_Scancode pendingText_ = SDL_SCANCODE_UNKNOWN;  // a key whose character has not come yet
  SDL_Scancode swallowText_ = SDL_SCANCODE_UNKNOWN;  // a repeated key whose character is dropped
  bool penDown_ = false;
  Uint64 endDownAt_ = 0;  // when END went down (SDL ticks), 0 while it is up
  int penX_ = 0;
  int penY_ = 0;
};

// Lives as long as the process: the screen seam may still hold its address while the program ends.
Desktop* g_desktop = nullptr;
std::atomic<bool> g_open{false};

void showFrame(WinceUi_Frame&& frame, std::u16string&& title) { g_desktop->show(std::move(frame), std::move(title)); }

void openOnFirstWindow() {
  const std::string problem = g_desktop->open();
  if (!problem.empty()) {
    std::fprintf(stderr, "vorn: no desktop window (%s); running headless\n", problem.c_str());
    return;
  }
  g_open = true;
  winsys::setDesktopSeams(showFrame, openOnFirstWindow);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// D-Bus, which SDL's video asks for the input method and the screen saver, keeps its connection
// data for the life of the process; so does fontconfig with the host's font configuration, which
// the text's fallback fonts come from; so does SRT (which FFmpeg's libraries bring, opened with the
// first compressed media file) with its logger.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libsrt-gnutls.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

bool WinceDesktop_Enable() {
  if (headlessSetting() || !displayAvailable()) return false;
  if (g_desktop == nullptr) g_desktop = new Desktop(zoomSetting());
  winsys::setDesktopSeams(nullptr, openOnFirstWindow);
  return true;
}

bool WinceDesktop_Close() {
  if (g_desktop == nullptr) return true;
  if (g_open.exchange(false)) winsys::setDesktopSeams(nullptr, nullptr);
  return g_desktop->close();
}
