// Key and pen input from a script: what a person's fingers would do, fed into the running
// program's windows so that it can be driven without a display.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "wince_clock.h"
#include "wince_file_testing.h"
#include "wince_ui_testing.h"
#include "wince_utf.h"
#include "winsys_internal.h"

namespace {

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr long kMaxWaitMs = 3600000;  // an hour between two steps at most
constexpr long kMaxCoordinate = 0x7FFF;
constexpr LPARAM kKeyDownBits = 1;                // repeat count 1
constexpr LPARAM kKeyUpBits = 0xC0000001;         // repeat count 1, previously down, being released
constexpr LPARAM kKeyRepeatBits = 0x40000001;     // repeat count 1, previously down
// Printed lines kept for awaits that have not looked at them yet: a program that prints much
// between two awaits loses its oldest lines rather than grow the process without end.
constexpr size_t kMaxKeptOutputBytes = 4 << 20;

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

// The rest of a line after `word` (one of its words), without the blanks around it.
std::string_view restAfter(std::string_view line, std::string_view word) {
  std::string_view rest = line.substr(static_cast<size_t>(word.data() - line.data()) + word.size());
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
  return rest;
}

struct Parser {
  std::vector<WinceUi_InputStep>* steps;
  DWORD pendingWait = 0;
  int number = 0;  // of the line being parsed

  void add(UINT message, WPARAM wParam, LPARAM lParam) {
    WinceUi_InputStep step{};
    step.delayMs = pendingWait;
    step.message = message;
    step.wParam = wParam;
    step.lParam = lParam;
    step.line = number;
    steps->push_back(std::move(step));
    pendingWait = 0;
  }

  // await [<ms>] printed|title <text>
  std::string await(std::string_view text, const std::vector<std::string_view>& words) {
    size_t next = 1;
    long limit = kWinceUi_AwaitDefaultMs;
    if (words.size() > next && std::isdigit(static_cast<unsigned char>(words[next].front()))) {
      if (!parseNumber(words[next], 1, kMaxWaitMs, &limit)) return "await's limit is milliseconds (1 to 3600000)";
      ++next;
    }
    const std::string source = words.size() > next ? upper(words[next]) : std::string();
    WinceUi_Await kind = WinceUi_Await::None;
    if (source == "PRINTED") {
      kind = WinceUi_Await::Printed;
    } else if (source == "TITLE") {
      kind = WinceUi_Await::Title;
    } else if (source == "FILE") {
      kind = WinceUi_Await::File;
    } else {
      return "await takes printed, title or file";
    }
    const std::string_view sought = restAfter(text, words[next]);
    std::u16string units;
    if (sought.empty()) return "await needs the text it waits for";
    if (!wince::utf8ToUtf16(sought, &units)) return "await's text is not UTF-8";
    WinceUi_InputStep step{};
    step.delayMs = pendingWait;
    step.await = kind;
    step.text = std::string(sought);
    step.limitMs = static_cast<DWORD>(limit);
    step.line = number;
    steps->push_back(std::move(step));
    pendingWait = 0;
    return {};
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
    if (command == "AWAIT") return await(text, words);
    if (command == "SCREEN") {
      if (words.size() != 1) return "screen takes nothing after it";
      WinceUi_InputStep step{};
      step.delayMs = pendingWait;
      step.await = WinceUi_Await::Screen;
      step.limitMs = kWinceUi_AwaitDefaultMs;
      step.line = number;
      steps->push_back(std::move(step));
      pendingWait = 0;
      return {};
    }
    if (command == "CARD") {
      const std::string action = words.size() >= 3 ? upper(words[1]) : std::string();
      if (action != "INSERT" && action != "REMOVE") return "card takes insert or remove and a name";
      // The name is the rest of the line (names may hold blanks).
      std::u16string units;
      if (!wince::utf8ToUtf16(restAfter(text, words[1]), &units)) return "card name is not UTF-8";
      WinceUi_InputStep step{};
      step.delayMs = pendingWait;
      step.line = number;
      step.card = action == "INSERT" ? WinceUi_CardChange::Insert : WinceUi_CardChange::Remove;
      step.cardName = std::move(units);
      steps->push_back(std::move(step));
      pendingWait = 0;
      return {};
    }
    auto needs = [&](size_t n) { return words.size() == n; };
    if (command == "TURN") {
      long degrees = -1;
      if (words.size() > 2 || (needs(2) && (!parseNumber(words[1], 0, 270, &degrees) || degrees % 90 != 0))) {
        return "turn takes nothing, 0, 90, 180 or 270";
      }
      WinceUi_InputStep step{};
      step.delayMs = pendingWait;
      step.line = number;
      step.turn = true;
      step.turnDegrees = static_cast<int>(degrees);
      steps->push_back(std::move(step));
      pendingWait = 0;
      return {};
    }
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
    if (command == "HOLD") {
      // As the keyboard driver repeats a held key: the press, after the first delay a repeat, then
      // one at each interval while the key is down, and the release when the time is up.
      int vk = 0;
      long ms = 0;
      if (!needs(3) || !parseKey(words[1], &vk) || !parseNumber(words[2], 0, kMaxWaitMs, &ms)) {
        return "hold takes a key and milliseconds (0 to 3600000)";
      }
      add(WM_KEYDOWN, static_cast<WPARAM>(vk), kKeyDownBits);
      long at = 0;
      for (long next = kWinceUi_KeyRepeatDelayMs; next < ms; next += kWinceUi_KeyRepeatIntervalMs) {
        pendingWait = static_cast<DWORD>(next - at);
        add(WM_KEYDOWN, static_cast<WPARAM>(vk), kKeyRepeatBits);
        at = next;
      }
      pendingWait = static_cast<DWORD>(ms - at);
      add(WM_KEYUP, static_cast<WPARAM>(vk), kKeyUpBits);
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

// What awaits watch: the lines the program prints and the changes of the active title. The
// printers and the window system call in from any thread; the feeder waits here.
struct Watch {
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<bool> recording{false};  // a feeder with printed awaits runs
  std::string partial;                 // the line being printed
  std::deque<std::string> lines;       // whole lines no await has looked at yet
  size_t keptBytes = 0;
  uint64_t titleChanges = 0;
};

Watch& watch() {
  static Watch* w = new Watch;  // never destroyed: printers may run while the process exits
  return *w;
}

void wakeWatchers() {
  Watch& w = watch();
  { std::lock_guard<std::mutex> guard(w.lock); }
  w.changed.notify_all();
}

void startRecording() {
  Watch& w = watch();
  std::lock_guard<std::mutex> guard(w.lock);
  static bool listening = false;
  if (!listening) {
    // A test's clock that jumps ends an await whose limit it passes.
    listening = true;
    wince::addClockListener(wakeWatchers);
  }
  w.partial.clear();
  w.lines.clear();
  w.keptBytes = 0;
  w.recording = true;
}

void stopRecording() {
  Watch& w = watch();
  std::lock_guard<std::mutex> guard(w.lock);
  w.recording = false;
  w.partial.clear();
  w.lines.clear();
  w.keptBytes = 0;
}

// Waits for the step's condition on the stand-in's clock; false when its limit passed first.
bool awaitPrinted(const WinceUi_InputStep& step) {
  Watch& w = watch();
  wince::WinceClock& clock = wince::currentClock();
  const uint64_t deadline = clock.monotonicMs() + step.limitMs;
  std::unique_lock<std::mutex> lock(w.lock);
  for (;;) {
    while (!w.lines.empty()) {
      const std::string line = std::move(w.lines.front());
      w.lines.pop_front();
      w.keptBytes -= line.size();
      if (line.find(step.text) != std::string::npos) return true;
    }
    if (clock.monotonicMs() >= deadline) return false;
    clock.waitUntil(lock, w.changed, deadline);
  }
}

std::u16string activeTitle() {
  HWND active = GetActiveWindow();
  return active != nullptr ? winsys::storedWindowText(active) : std::u16string();
}

bool awaitTitle(const WinceUi_InputStep& step) {
  std::u16string sought;
  wince::utf8ToUtf16(step.text, &sought);  // checked when the script was parsed
  Watch& w = watch();
  wince::WinceClock& clock = wince::currentClock();
  const uint64_t deadline = clock.monotonicMs() + step.limitMs;
  for (;;) {
    // The title is read outside the watch's lock: the window system notes changes while it holds
    // its own lock, so the two are never taken in the other order.
    uint64_t seen;
    {
      std::lock_guard<std::mutex> guard(w.lock);
      seen = w.titleChanges;
    }
    if (activeTitle() == sought) return true;
    std::unique_lock<std::mutex> lock(w.lock);
    if (w.titleChanges != seen) continue;
    if (clock.monotonicMs() >= deadline) return false;
    clock.waitUntil(lock, w.changed, deadline);
  }
}

// Whether a host file exists is only seen by asking: the feeder asks every few milliseconds.
bool awaitFile(const WinceUi_InputStep& step) {
  constexpr uint64_t kLookEveryMs = 10;
  Watch& w = watch();
  wince::WinceClock& clock = wince::currentClock();
  const uint64_t deadline = clock.monotonicMs() + step.limitMs;
  for (;;) {
    if (::access(step.text.c_str(), F_OK) == 0) return true;
    std::unique_lock<std::mutex> lock(w.lock);
    const uint64_t now = clock.monotonicMs();
    if (now >= deadline) return false;
    clock.waitUntil(lock, w.changed, std::min(deadline, now + kLookEveryMs));
  }
}

bool awaitStep(const WinceUi_InputStep& step) {
  switch (step.await) {
    case WinceUi_Await::Printed:
      return awaitPrinted(step);
    case WinceUi_Await::Title:
      return awaitTitle(step);
    case WinceUi_Await::File:
      return awaitFile(step);
    case WinceUi_Await::Screen:
      return winsys::writeScreenOnRequest(step.limitMs);
    case WinceUi_Await::None:
      break;
  }
  return true;
}

// What a step that gave up waited for, for its report.
const char* awaitedThing(WinceUi_Await await) {
  switch (await) {
    case WinceUi_Await::Printed:
      return "a printed line containing";
    case WinceUi_Await::Title:
      return "the active window's title";
    case WinceUi_Await::File:
      return "the file";
    case WinceUi_Await::Screen:
      return "the screen PNG to be written";
    case WinceUi_Await::None:
      break;
  }
  return "";
}

struct Feed {
  std::vector<WinceUi_InputStep> steps;
  HWND fallback;
  std::string name;
  bool endProcess;  // the program's own script: giving up ends the program
};

DWORD feedSteps(LPVOID parameter) {
  std::unique_ptr<Feed> feed(static_cast<Feed*>(parameter));
  size_t printedAwaitsLeft = 0;
  for (const WinceUi_InputStep& step : feed->steps) printedAwaitsLeft += step.await == WinceUi_Await::Printed;
  for (const WinceUi_InputStep& step : feed->steps) {
    if (step.delayMs > 0) Sleep(step.delayMs);
    if (step.turn) {
      WinceUi_TurnDisplay(step.turnDegrees);
      continue;
    }
    if (step.card != WinceUi_CardChange::None) {
      if (step.card == WinceUi_CardChange::Insert) {
        wince::insertStorageCard(step.cardName);
      } else {
        wince::removeStorageCard(step.cardName);
      }
      continue;
    }
    if (step.await == WinceUi_Await::None) {
      // The window that takes it is chosen when the program takes it, as for the drivers' input.
      winsys::postInput(step.message, step.wParam, step.lParam, feed->fallback);
      continue;
    }
    const bool printed = step.await == WinceUi_Await::Printed;
    if (awaitStep(step)) {
      if (printed && --printedAwaitsLeft == 0) stopRecording();
      continue;
    }
    const std::string sought = step.text.empty() ? std::string() : " \"" + step.text + "\"";
    std::fprintf(stderr, "%s line %d: gave up after %lu ms waiting for %s%s\n", feed->name.c_str(), step.line,
                 static_cast<unsigned long>(step.limitMs), awaitedThing(step.await), sought.c_str());
    std::fflush(stderr);
    if (printed) stopRecording();
    if (feed->endProcess) std::_Exit(kWinceUi_InputScriptGaveUp);
    return kWinceUi_InputScriptGaveUp;
  }
  return 0;
}

HANDLE startFeeder(std::vector<WinceUi_InputStep> steps, HWND fallback, std::string name, bool endProcess) {
  bool printedAwaits = false;
  for (const WinceUi_InputStep& step : steps) printedAwaits |= step.await == WinceUi_Await::Printed;
  // Recording starts before the feeder runs, so a line printed at once is not missed.
  if (printedAwaits) startRecording();
  auto* feed = new Feed{std::move(steps), fallback, std::move(name), endProcess};
  HANDLE thread = CreateThread(nullptr, 0, feedSteps, feed, 0, nullptr);
  if (thread == nullptr) {
    delete feed;
    if (printedAwaits) stopRecording();
  }
  return thread;
}

}  // namespace

bool WinceUi_ParseInputScript(std::string_view text, std::vector<WinceUi_InputStep>* steps, std::string* error) {
  steps->clear();
  Parser parser{steps};
  int& number = parser.number;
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

HANDLE WinceUi_StartInputFeeder(std::vector<WinceUi_InputStep> steps, HWND fallback, std::string name) {
  return startFeeder(std::move(steps), fallback, std::move(name), false);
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
    const std::string name = std::string("VORN_INPUT_SCRIPT ") + path;
    if (HANDLE thread = startFeeder(std::move(steps), firstWindow, name, true)) CloseHandle(thread);
  });
}

void inputScriptNoteOutput(std::string_view text) {
  Watch& w = watch();
  if (!w.recording.load(std::memory_order_relaxed)) return;
  bool whole = false;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.recording) return;
    for (char c : text) {
      if (c != '\n') {
        if (c != '\r') w.partial += c;
        continue;
      }
      w.keptBytes += w.partial.size();
      w.lines.push_back(std::move(w.partial));
      w.partial.clear();
      whole = true;
    }
    while (w.keptBytes > kMaxKeptOutputBytes && !w.lines.empty()) {
      w.keptBytes -= w.lines.front().size();
      w.lines.pop_front();
    }
    // A line never ended is cut where it would outgrow what is kept.
    if (w.partial.size() > kMaxKeptOutputBytes) w.partial.resize(kMaxKeptOutputBytes);
  }
  if (whole) w.changed.notify_all();
}

void inputScriptNoteTitle() {
  Watch& w = watch();
  {
    std::lock_guard<std::mutex> guard(w.lock);
    ++w.titleChanges;
  }
  w.changed.notify_all();
}

}  // namespace winsys
