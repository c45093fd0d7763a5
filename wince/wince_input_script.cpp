// Key and pen input from a script: what a person's fingers would do, fed into the running
// program's windows so that it can be driven without a display.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "wince_file_testing.h"
#include "wince_ui_testing.h"
#include "winsys_internal.h"
#include "wince_utf.h"
#include "winsys_internal.h"

namespace {

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr long kMaxWaitMs = 3600000;  // an hour between two steps at most
constexpr long kMaxCoordinate = 0x7FFF;
constexpr LPARAM kKeyDownBits = 1;                // repeat count 1
constexpr LPARAM kKeyUpBits = 0xC0000001;         // repeat count 1, previously down, being released

struct NamedKey {
  const char* name;
  int virtualKey;
};
// The phone's keys by their MIDP names; '*' and '#' are the keys the platform maps to them.
constexpr NamedKey kNamedKeys[] = {
    {"UP", VK_UP},       {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"SELECT", VK_RETURN},
    {"ACTION", VK_ACTION}, {"SOFT1", VK_F1},    {"SOFT2", VK_F2},  {"SEND", VK_F3},     {"END", VK_F4},
    {"CLEAR", VK_BACK},  {"*", VK_F8},          {"#", VK_F9},
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool parseNumber(std::string_view word, long min, long max, long* value) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  long v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, base);
  if (ec != std::errc() || end != word.data() + word.size() || v < min || v > max) return false;
  *value = v;
  return true;
}

// A key: a name above, a digit or letter (its own virtual key), or a virtual key number.
bool parseKey(std::string_view word, int* virtualKey) {
  const std::string name = upper(word);
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      *virtualKey = k.virtualKey;
      return true;
    }
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *virtualKey = name[0];
    return true;
  }
  long v = 0;
  if (name.size() > 2 && name.compare(0, 2, "0X") == 0 && parseNumber(word, 1, 0xFE, &v)) {
    *virtualKey = static_cast<int>(v);
    return true;
  }
  return false;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

struct Parser {
  std::vector<WinceUi_InputStep>* steps;
  DWORD pendingWait = 0;

  void add(UINT message, WPARAM wParam, LPARAM lParam) {
    steps->push_back({pendingWait, message, wParam, lParam, WinceUi_CardChange::kNone, {}});
    pendingWait = 0;
  }

  // One line; an empty text on success, else what is wrong. A line whose first non-blank
  // character is '#' is a comment.
  std::string line(std::string_view text) {
    const std::vector<std::string_view> words = wordsOf(text);
    if (words.empty() || words[0].front() == '#') return {};
    const std::string command = upper(words[0]);
    if (command == "TEXT") {
      // The rest of the line after one blank, as it stands.
      const size_t at = static_cast<size_t>(words[0].data() - text.data()) + words[0].size();
      const std::string_view rest = at < text.size() ? text.substr(at + 1) : std::string_view();
      std::u16string units;
      if (!wince::utf8ToUtf16(rest, &units)) return "text is not UTF-8";
      if (units.empty()) return "text needs characters";
      for (char16_t u : units) add(WM_CHAR, u, kKeyDownBits);
      return {};
    }
    if (command == "CARD") {
      const std::string action = words.size() >= 3 ? upper(words[1]) : std::string();
      if (action != "INSERT" && action != "REMOVE") return "card takes insert or remove and a name";
      // The name is the rest of the line from its third word on, as it stands (names may hold blanks).
      const size_t at = static_cast<size_t>(words[2].data() - text.data());
      std::string_view name = text.substr(at);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
      std::u16string units;
      if (!wince::utf8ToUtf16(name, &units)) return "card name is not UTF-8";
      const WinceUi_CardChange change = action == "INSERT" ? WinceUi_CardChange::kInsert : WinceUi_CardChange::kRemove;
      steps->push_back({pendingWait, 0, 0, 0, change, std::move(units)});
      pendingWait = 0;
      return {};
    }
    auto needs = [&](size_t n) { return words.size() == n; };
    if (command == "WAIT") {
      long ms = 0;
      if (!needs(2) || !parseNumber(words[1], 0, kMaxWaitMs, &ms)) return "wait takes milliseconds (0 to 3600000)";
      pendingWait += static_cast<DWORD>(ms);
      return {};
    }
    if (command == "KEY" || command == "DOWN" || command == "UP") {
      int vk = 0;
      if (!needs(2) || !parseKey(words[1], &vk)) return "unknown key";
      if (command != "UP") add(WM_KEYDOWN, static_cast<WPARAM>(vk), kKeyDownBits);
      if (command != "DOWN") add(WM_KEYUP, static_cast<WPARAM>(vk), kKeyUpBits);
      return {};
    }
    if (command == "PEN" || command == "TAP") {
      const size_t first = command == "PEN" ? 2 : 1;
      long x = 0, y = 0;
      if (!needs(first + 2) || !parseNumber(words[first], 0, kMaxCoordinate, &x) ||
          !parseNumber(words[first + 1], 0, kMaxCoordinate, &y)) {
        return "pen positions are two numbers from 0 to 32767";
      }
      const LPARAM at = MAKELPARAM(x, y);
      if (command == "TAP") {
        add(WM_LBUTTONDOWN, 0, at);
        add(WM_LBUTTONUP, 0, at);
        return {};
      }
      const std::string action = upper(words[1]);
      if (action == "DOWN") {
        add(WM_LBUTTONDOWN, 0, at);
      } else if (action == "MOVE") {
        add(WM_MOUSEMOVE, 0, at);
      } else if (action == "UP") {
        add(WM_LBUTTONUP, 0, at);
      } else {
        return "pen takes down, move or up";
      }
      return {};
    }
    return "unknown command";
  }
};

struct Feed {
  std::vector<WinceUi_InputStep> steps;
  HWND fallback;
};

// The window that takes the input: for a key, the active window's menu bar when the bar takes it
// (the soft keys and overridden keys, as the keyboard driver delivers them); else the focus
// window, else the active window, else the fallback.
HWND targetWindow(const WinceUi_InputStep& step, HWND fallback) {
  if (step.message == WM_KEYDOWN || step.message == WM_KEYUP) {
    if (HWND bar = winsys::menuBarForKey(static_cast<UINT>(step.wParam))) return bar;
  }
  if (HWND focus = GetFocus()) return focus;
  if (HWND active = GetActiveWindow()) return active;
  return fallback;
}

DWORD feedSteps(LPVOID parameter) {
  std::unique_ptr<Feed> feed(static_cast<Feed*>(parameter));
  for (const WinceUi_InputStep& step : feed->steps) {
    if (step.delayMs > 0) Sleep(step.delayMs);
    if (step.card == WinceUi_CardChange::kInsert) {
      wince::insertStorageCard(step.cardName);
    } else if (step.card == WinceUi_CardChange::kRemove) {
      wince::removeStorageCard(step.cardName);
    } else {
      PostMessageW(targetWindow(step, feed->fallback), step.message, step.wParam, step.lParam);
    }
  }
  return 0;
}

}  // namespace

bool WinceUi_ParseInputScript(std::string_view text, std::vector<WinceUi_InputStep>* steps, std::string* error) {
  steps->clear();
  Parser parser{steps};
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string problem = parser.line(line);
    if (!problem.empty()) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + problem;
      steps->clear();
      return false;
    }
  }
  return true;
}

HANDLE WinceUi_StartInputFeeder(std::vector<WinceUi_InputStep> steps, HWND fallback) {
  auto* feed = new Feed{std::move(steps), fallback};
  HANDLE thread = CreateThread(nullptr, 0, feedSteps, feed, 0, nullptr);
  if (thread == nullptr) delete feed;
  return thread;
}

namespace winsys {

void inputScriptEnsureStarted(HWND firstWindow) {
  static std::once_flag once;
  std::call_once(once, [firstWindow] {
    const char* path = std::getenv("VORN_INPUT_SCRIPT");
    if (path == nullptr || *path == 0) return;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf()) || text.str().size() > kMaxScriptBytes) {
      std::fprintf(stderr, "VORN_INPUT_SCRIPT: cannot read %s (at most %zu bytes)\n", path, kMaxScriptBytes);
      return;
    }
    std::vector<WinceUi_InputStep> steps;
    std::string error;
    if (!WinceUi_ParseInputScript(text.str(), &steps, &error)) {
      std::fprintf(stderr, "VORN_INPUT_SCRIPT %s: %s; nothing is fed\n", path, error.c_str());
      return;
    }
    if (HANDLE thread = WinceUi_StartInputFeeder(std::move(steps), firstWindow)) CloseHandle(thread);
  });
}

}  // namespace winsys
