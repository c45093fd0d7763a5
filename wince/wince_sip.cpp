// The software input panel: a shown or hidden state with the panel's place on the screen.
#include <atomic>

#include "winsys_internal.h"

namespace {

constexpr int kSipHeight = 80;
std::atomic<bool> g_sipShown{false};

}  // namespace

BOOL SipGetInfo(SIPINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return FALSE;
  const int width = winsys::screenWidth();
  const int height = winsys::screenHeight();
  const bool shown = g_sipShown.load();
  info->fdwFlags = SIPF_DOCKED | (shown ? SIPF_ON : SIPF_OFF);
  info->rcSipRect = {0, height - kSipHeight, width, height};
  info->rcVisibleDesktop = {0, 0, width, shown ? height - kSipHeight : height};
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  if (flags != SIPF_ON && flags != SIPF_OFF) return FALSE;
  g_sipShown.store(flags == SIPF_ON);
  return TRUE;
}
