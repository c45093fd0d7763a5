#include "port/jpl_platform_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "port/jpl_deviceinfo.h"
#include "port/vorn_os_locale.h"

namespace {

constexpr int32_t kUrlPromptCaption = 4065;  // kind 4, number 65
constexpr int kCaptionUnits = 1024;
constexpr int kHelpUnits = 260;

std::u16string_view viewOf(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return {text, n};
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isWebUrl(std::u16string_view url) { return startsWith(url, u"http:") || startsWith(url, u"https:"); }

// A URL that can stand as one quoted argument of a command line: no quote, no control character.
bool isSafeArgument(std::u16string_view url) {
  for (char16_t c : url) {
    if (c < 0x20 || c == 0x7F || c == u'"') return false;
  }
  return true;
}

void closeProcess(PROCESS_INFORMATION& process) {
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

extern "C" {

int32_t OPL_os_platformRequest(vorn::ClassObject*, int32_t kind, int32_t, vorn::StringObject* url) {
  if (kind != kPlatformRequestOpenUrl || url == nullptr) return 0;
  const std::u16string_view text(url->chars(), static_cast<size_t>(url->count));
  if (!startsWith(text, u"tel:") && !isWebUrl(text)) return 0;
  // The UI thread takes the block over with the message and frees it after use.
  auto* block = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (block == nullptr) return 0;
  std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
  block[text.size()] = 0;
  // A null window would post to this thread's own queue, where nobody frees the block.
  if (g_mainWindow == nullptr || !PostMessageW(g_mainWindow, kVornPlatformRequest, reinterpret_cast<WPARAM>(block), 0)) {
    std::free(block);
    return 0;
  }
  return kPlatformRequestHandled;
}

void AmsNatives_launchBrowser(vorn::ClassObject*) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = u"open";
  info.lpFile = jpl_deviceinfo_useIexplore() == 1 ? u"\\Windows\\iexplore.exe" : u"\\Windows\\OperaL.exe";
  info.nShow = SW_SHOW;
  ShellExecuteEx(&info);
}

}  // extern "C"

int32_t jpl_launchBrowser(const char16_t* url) {
  const bool iexplore = jpl_deviceinfo_useIexplore() == 1;
  if (url != nullptr && isSafeArgument(viewOf(url))) {
    std::u16string commandLine = u"\"" + std::u16string(viewOf(url)) + u"\"";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(iexplore ? u"iexplore.exe" : u"OperaL.exe", commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_NEW_CONSOLE, nullptr, nullptr, nullptr, &process)) {
      closeProcess(process);
      return 0;
    }
  }
  MessageBoxW(nullptr, iexplore ? u"PIE Invoke error" : u"Opera Invoke error", u"Sorry", MB_OK | MB_ICONINFORMATION);
  return -1;
}

int32_t jpl_makePhoneCall(const char16_t* number) {
  PHONEMAKECALLINFO call{};
  call.cbSize = sizeof call;
  call.dwFlags = PMCF_PROMPTBEFORECALLING;
  call.pszDestAddress = number;
  return PhoneMakeCall(&call) != 0 ? -1 : 0;
}

void Vorn_onPlatformRequest(HWND owner, WPARAM wParam) {
  auto* url = reinterpret_cast<char16_t*>(wParam);
  if (url == nullptr) return;
  const std::u16string_view text = viewOf(url);
  if (startsWith(text, u"tel:")) {
    jpl_makePhoneCall(url + 4);
  } else if (isWebUrl(text)) {
    char16_t caption[kCaptionUnits];
    const int32_t length = Vorn_loadLocalizedText(kUrlPromptCaption, caption, kCaptionUnits);
    std::u16string title = length > 0 ? std::u16string(caption, static_cast<size_t>(length)) : u"Open";
    title += u" URL ?";
    if (MessageBoxW(owner, url, title.c_str(), MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST) != IDNO) {
      jpl_launchBrowser(url);
    }
  }
  std::free(url);
}

void Vorn_openHelp() {
  char16_t path[kHelpUnits];
  const DWORD pathLength = GetModuleFileNameW(nullptr, path, kHelpUnits);
  const std::u16string_view program(path, pathLength);
  const size_t slash = program.find_last_of(u'\\');
  const std::u16string_view folder = slash == std::u16string_view::npos ? std::u16string_view() : program.substr(0, slash + 1);
  char name[32];
  std::snprintf(name, sizeof name, "%s-help.%04x.htm", "Vorn", static_cast<unsigned>(GetUserDefaultUILanguage()));
  std::u16string commandLine = u"file://" + std::u16string(folder);
  for (const char* c = name; *c != 0; ++c) commandLine.push_back(static_cast<unsigned char>(*c));
  if (commandLine.size() >= kHelpUnits) commandLine.resize(kHelpUnits - 1);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(u"peghelp.exe", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
    closeProcess(process);
  }
}
