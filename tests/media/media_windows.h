// The windows the media port works with in tests: a main window whose procedure first offers
// every message to the media hook (as the port's main window does), and a shown form window that
// holds the video windows. Given to the port while the object lives.
#pragma once

#include <windows.h>

#include "media/jpl_media.h"

namespace mediatest {

class MediaWindows {
 public:
  MediaWindows() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &MediaWindows::mainProc;
    wc.lpszClassName = u"MediaTestWindow";
    RegisterClassW(&wc);
    main_ = CreateWindowExW(0, u"MediaTestWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    form_ = CreateWindowExW(0, u"MediaTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                            nullptr, nullptr);
    jpl_media_setWindows(main_, form_);
  }
  ~MediaWindows() {
    jpl_media_setWindows(nullptr, nullptr);
    DestroyWindow(main_);
    DestroyWindow(form_);
  }
  MediaWindows(const MediaWindows&) = delete;
  MediaWindows& operator=(const MediaWindows&) = delete;

  HWND main() const { return main_; }
  HWND form() const { return form_; }

 private:
  static LRESULT CALLBACK mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (jpl_media_onNotify(msg, wParam, lParam)) return 0;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  HWND main_ = nullptr;
  HWND form_ = nullptr;
};

}  // namespace mediatest
