// The form window and its bridge on a real UI thread: the test's thread plays the VM thread, sends
// the form protocol through the bridge and the peer natives, and reads the native-UI events as
// Java receives them (decoded into Java objects) and the codes the main window puts into the
// input ring.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/strings.h"
#include "kernel/vorn_upcall.h"
#include "lcdui/lcdui_services.h"
#include "nativeui/choice_lists.h"
#include "nativeui/custom_item.h"
#include "nativeui/command_manager.h"
#include "nativeui/form_protocol.h"
#include "nativeui/form_wnd.h"
#include "nativeui/native_form.h"
#include "nativeui/nativeui_posters.h"
#include "nativeui/value_items.h"
#include "port/jpl_ams_upcallevent.h"
#include "port/jpl_nativeui_queue.h"
#include "port/vorn_event_code.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/bounded_wait.h"
#include "tests/wince/ui_support.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

extern "C" {
int32_t jpl_nativeui_showCanvas(vorn::ClassObject*, vorn::ObjectHeader* canvas);
int32_t jpl_nativeui_showList(vorn::ClassObject*, vorn::ObjectHeader* list, vorn::ObjectHeader* flags);
int32_t jpl_nativeui_resetForm(vorn::ClassObject*);
int32_t jpl_nativeui_nextNativeId(vorn::ClassObject*);
void jpl_nativeui_canvasFlushAll(vorn::ClassObject*, vorn::ObjectHeader* graphics);
void jpl_nativeui_flushAll(vorn::ClassObject*, vorn::ObjectHeader* graphics);
void jpl_nativeui_listSetSelectedFlags(vorn::ClassObject*, vorn::ObjectHeader* flags);
int32_t jpl_nativeui_listSetSelectedIndex(vorn::ClassObject*, int32_t index, int32_t selected);
int32_t jpl_nativeui_setCommands(vorn::ClassObject*, vorn::ObjectHeader* displayable);
int32_t jpl_nativeui_getColor(vorn::ClassObject*, int32_t specifier);
int32_t jpl_nativeui_playAlertSound(vorn::ClassObject*, int32_t type);
int32_t jpl_nativeui_customItemSetSize(vorn::ClassObject*, int32_t item, int32_t minW, int32_t minH, int32_t prefW,
                                       int32_t prefH);
void jpl_lcdui_createMutableImage(vorn::ObjectHeader* self, int32_t width, int32_t height);
}

namespace vorn {
namespace {

using nativeui::FormWnd;
using Args = std::vector<std::u16string>;

// The codes the main window puts into the input ring, from the UI thread.
std::mutex g_codesLock;
std::vector<int32_t> g_codes;
void capture(int32_t code) {
  std::lock_guard<std::mutex> lock(g_codesLock);
  g_codes.push_back(code);
}
std::vector<int32_t> takeCodes() {
  std::lock_guard<std::mutex> lock(g_codesLock);
  std::vector<int32_t> out;
  out.swap(g_codes);
  return out;
}

constexpr int32_t kSubCode = 7;
constexpr int32_t kTarget = 99;
const int32_t kWake = Vorn_keyEventCode(true, -5);  // the SELECT key-down that wakes the VM

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Counts the canvas flushes that reach the form window.
WNDPROC g_formProc = nullptr;
std::atomic<int> g_flushes{0};
LRESULT CALLBACK countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == nativeui::kMsgFlushGraphics) ++g_flushes;
  return CallWindowProcW(g_formProc, hwnd, message, wParam, lParam);
}

class Form : public ::testing::Test {
 public:
  void SetUp() override {
    startVmWithRuntimeTypes(false);
    runBootInitialisers();
    roots_.emplace();
    Vorn_resetMainWindowForTesting();
    Vorn_setEventPosterForTesting(capture);
    jpl_setMenuToggle(1);  // activation changes never pause (and never sleep) here
    ASSERT_EQ(Vorn_uiStart(), 0);
    ASSERT_NE(g_formWnd, nullptr);
    ASSERT_TRUE(IsWindow(g_formWnd));
    jpl_nativeui_openUpcallQueue(nullptr);
    jpl_nativeui_setUpcallTarget(nullptr, kSubCode, kTarget);
    nativeui::nativeForm_resetFlushForTesting();
    takeCodes();
  }
  void TearDown() override {
    nativeui::nativeForm_setClockForTesting(nullptr);
    Vorn_uiStop();
    Vorn_setEventPosterForTesting(nullptr);
    Vorn_resetMainWindowForTesting();
    jpl_nativeui_resetForTesting();
    roots_.reset();
    stopVm();
  }

  FormWnd& form() { return nativeui::formWindow(); }
  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(g_formWnd, message, wParam, lParam); }
  // Drops the events posted so far, once the UI thread has painted the window a show invalidated
  // (its paint posts a repaint): the test then sees only what it does itself.
  void dropEventsOfTheShow() {
    UpdateWindow(g_formWnd);
    send(WM_NULL);  // returns once a paint the UI thread began by itself is done
    takeEvents();
  }

  // Every native-UI event posted so far, each as its arguments (ints in decimal), after checking
  // that it carries the registered words.
  std::vector<Args> takeEvents() {
    std::vector<Args> events;
    UpcallQueue* queue = Vorn_firstEventQueue();
    while (queue != nullptr && Vorn_eventsPending() != 0) {
      UpcallRecord record{};
      if (Vorn_decodeEvent(queue, &record) != 1) break;
      EXPECT_EQ(record.type, 600);
      EXPECT_EQ(record.subCode, kSubCode);
      EXPECT_EQ(record.target, kTarget);
      Args args;
      auto describe = [](ObjectHeader* o) -> std::u16string {
        if (o->descriptor->classObject == kernelClasses().intArray) {
          return u16(std::to_string(reinterpret_cast<ArrayObject*>(o)->elements<int32_t>()[0]));
        }
        const auto* s = reinterpret_cast<const StringObject*>(o);
        return std::u16string(s->chars(), static_cast<size_t>(s->count));
      };
      if (record.arguments != nullptr && record.arguments->descriptor->classObject == kernelClasses().objectArray) {
        auto* a = reinterpret_cast<ArrayObject*>(record.arguments);
        for (int32_t i = 0; i < a->length; ++i) args.push_back(describe(a->elements<ObjectRef>()[i].get()));
      } else if (record.arguments != nullptr) {
        args.push_back(describe(record.arguments));
      }
      events.push_back(args);
    }
    return events;
  }
  std::vector<Args> takeEventsForHelper() { return takeEvents(); }
  static Args ints(std::initializer_list<int32_t> values) {
    Args a;
    for (int32_t v : values) a.push_back(u16(std::to_string(v)));
    return a;
  }

  template <class T>
  T*& kept(T* object) {
    ObjectHeader*& slot = slots_.emplace_back(reinterpret_cast<ObjectHeader*>(object));
    roots_->push(&slot);
    return reinterpret_cast<T*&>(slot);
  }
  ObjectHeader*& newObject(const char* className) { return kept(heap::VornRT_newObject(imageClass(className))); }
  ObjectHeader*& newString(const char* text) { return kept(reinterpret_cast<ObjectHeader*>(newStringFromUtf8(text))); }
  void setField(ObjectHeader* o, const char* className, const char* name, const char* descriptor, uint32_t value) {
    const uint32_t offset = VornKNI_FindField(imageClass(className), name, descriptor, 0);
    ASSERT_NE(offset, 0u) << name;
    std::memcpy(reinterpret_cast<uint8_t*>(o) + offset, &value, 4);
  }
  static uint32_t word(const void* p) { return p == nullptr ? 0 : wordFromPointer(p); }

  // A Command with a native id and label.
  ObjectHeader*& newCommand(int32_t id, const char* label) {
    ObjectHeader*& text = newString(label);
    ObjectHeader*& c = newObject("javax/microedition/lcdui/Command");
    setField(c, "javax/microedition/lcdui/Command", "id", "I", static_cast<uint32_t>(id));
    setField(c, "javax/microedition/lcdui/Command", "type", "I", 1);
    setField(c, "javax/microedition/lcdui/Command", "label", "Ljava/lang/String;", word(text));
    return c;
  }

  // A Java Canvas (the demo's class) with its commands, ready to be shown.
  ObjectHeader*& newCanvas(const char* title) {
    ObjectHeader*& canvas = newObject("com/vorn/demo/DemoCanvas");
    ObjectHeader*& list = newObject("com/vorn/lcdui/CommandList");
    ObjectHeader*& items = kept(reinterpret_cast<ObjectHeader*>(
        VornKNI_NewObjectArray(4)));
    setField(list, "com/vorn/lcdui/CommandList", "items", "[Ljavax/microedition/lcdui/Command;", word(items));
    setField(canvas, "javax/microedition/lcdui/Displayable", "commands", "Lcom/vorn/lcdui/CommandList;", word(list));
    if (title != nullptr) {
      ObjectHeader*& text = newString(title);
      setField(canvas, "javax/microedition/lcdui/Displayable", "title", "Ljava/lang/String;", word(text));
    }
    return canvas;
  }

  // A Java List or ChoiceGroup with its element strings as the class library keeps them.
  ObjectHeader*& newChoice(const char* className, int32_t type, int32_t count) {
    ObjectHeader*& choice = newObject(className);
    ObjectHeader*& vector = newObject("java/util/Vector");
    ObjectHeader*& data = kept(reinterpret_cast<ObjectHeader*>(VornKNI_NewObjectArray(count + 2)));
    const char* names[] = {"zero", "one", "two", "three"};
    for (int32_t i = 0; i < count; ++i) {
      ObjectHeader*& text = newString(names[i]);
      reinterpret_cast<ArrayObject*>(data)->elements<ObjectRef>()[i] = ObjectRef(text);
    }
    setField(vector, "java/util/Vector", "elementData", "[Ljava/lang/Object;", word(data));
    setField(vector, "java/util/Vector", "elementCount", "I", static_cast<uint32_t>(count));
    setField(choice, className, "strings", "Ljava/util/Vector;", word(vector));
    setField(choice, className, "choiceType", "I", static_cast<uint32_t>(type));
    return choice;
  }
  // Selection flags as Java hands them over (a boolean array).
  ObjectHeader*& newFlags(std::initializer_list<uint8_t> values) {
    ObjectHeader*& array = kept(reinterpret_cast<ObjectHeader*>(VornKNI_NewByteArray(static_cast<int32_t>(values.size()))));
    std::memcpy(reinterpret_cast<ArrayObject*>(array)->elements<uint8_t>(), values.begin(), values.size());
    return array;
  }

  std::u16string title() {
    char16_t text[64] = {};
    GetWindowTextW(g_formWnd, text, 64);
    return text;
  }

  std::optional<NativeRootScope> roots_;
  std::deque<ObjectHeader*> slots_;
};

// ---- The key road on a Canvas ----

TEST_F(Form, HoldingSelectOnACanvasPressesRepeatsEvery150MsAndReleasesEachWithAWakeUp) {
  ObjectHeader*& canvas = newCanvas("Demo");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  EXPECT_EQ(form().currentKind(), nativeui::kKindCanvas);
  EXPECT_EQ(title(), u"Demo");
  dropEventsOfTheShow();
  takeCodes();
  send(WM_KEYDOWN, VK_RETURN, 1);
  send(WM_KEYDOWN, VK_RETURN, 0x40000001);  // the platform's own repeat is ignored while repeating
  EXPECT_TRUE(form().repeating());
  send(WM_TIMER, nativeui::kRepeatTimerId);  // as the 150 ms timer fires
  send(WM_TIMER, nativeui::kRepeatTimerId);
  send(WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_FALSE(form().repeating());
  send(WM_TIMER, nativeui::kRepeatTimerId);  // a late tick after the release: nothing repeats
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({20, id, -5, 0}), ints({20, id, -5, 1}), ints({20, id, -5, 1}),
                                             ints({20, id, -5, 2}), ints({20, id, -5, 1})}))
      << "the timer itself is killed by the release; a tick already queued still posts";
  EXPECT_EQ(takeCodes(), std::vector<int32_t>(5, kWake)) << "each event wakes the VM through the main window";
}

TEST_F(Form, KeysOnACanvasMapCharactersAndIgnoreTheActionKey) {
  ObjectHeader*& canvas = newCanvas(nullptr);
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  EXPECT_EQ(title(), u"Java") << "no title";
  dropEventsOfTheShow();
  send(WM_KEYDOWN, VK_UP, 1);
  send(WM_KEYDOWN, VK_UP, 0x40000001);  // the platform's repeat
  send(WM_KEYUP, VK_UP, 0xC0000001);
  send(WM_KEYDOWN, VK_ACTION, 1);
  send(WM_KEYUP, VK_ACTION, 0xC0000001);
  send(WM_KEYDOWN, 'A', 1);  // no MIDP code: its character names it
  send(WM_CHAR, 'a', 1);
  send(WM_KEYUP, 'A', 0xC0000001);
  send(WM_KEYUP, 'A', 0xC0000001);  // a second release has no character left
  send(WM_KEYDOWN, VK_F9, 1);
  send(WM_KEYUP, VK_F9, 0xC0000001);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({20, id, -1, 0}), ints({20, id, -1, 1}), ints({20, id, -1, 2}),
                                             ints({20, id, 'a', 0}), ints({20, id, 'a', 2}), ints({20, id, 35, 0}),
                                             ints({20, id, 35, 2})}));
}

TEST_F(Form, KeysOfOtherDisplayablesAndBeforeAnyShowPostNothing) {
  send(WM_KEYDOWN, VK_RETURN, 1);
  send(WM_KEYUP, VK_RETURN, 0xC0000001);
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));
  EXPECT_TRUE(takeEvents().empty());
  nativeui::nativeForm_setCurrent(5, nativeui::kKindForm);
  send(WM_KEYDOWN, VK_LEFT, 1);
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(Form, PointerDragsCloserThan41MsAreDropped) {
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  ObjectHeader*& canvas = newCanvas("p");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  dropEventsOfTheShow();
  clock.advance(1000);
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
  for (int t = 0; t <= 120; t += 20) {
    send(WM_MOUSEMOVE, 1, MAKELPARAM(t, 7));
    clock.advance(20);
  }
  send(WM_LBUTTONUP, 0, MAKELPARAM(8, 9));
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({21, id, 5, 6, 0}), ints({21, id, 0, 7, 1}),
                                             ints({21, id, 60, 7, 1}), ints({21, id, 120, 7, 1}),
                                             ints({21, id, 8, 9, 2})}));
}

// Waits (in real time, bounded) until the UI thread has posted at least `count` events, and takes
// them; fewer when they did not come.
std::vector<Args> awaitEvents(Form* test, size_t count) {
  std::vector<Args> events;
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        for (Args& a : test->takeEventsForHelper()) events.push_back(a);
        return events.size() >= count;
      },
      "the UI thread's events"));
  return events;
}

TEST_F(Form, SoftKeyHotKeysReachACanvasWithoutCommands) {
  ObjectHeader*& canvas = newCanvas("s");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  dropEventsOfTheShow();
  send(WM_HOTKEY, 1, MAKELPARAM(0, VK_F1));               // press: posted on as a key
  send(WM_HOTKEY, 1, MAKELPARAM(0x1000, VK_F1));          // release (MOD_KEYUP), lParam 0: no repeat count
  EXPECT_EQ(awaitEvents(this, 2), (std::vector<Args>{ints({20, id, -6, 0}), ints({20, id, -6, 2})}));
}

TEST_F(Form, TheInputPanelShrinksTheCanvas) {
  ObjectHeader*& canvas = newCanvas("i");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  dropEventsOfTheShow();
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  send(WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  ASSERT_TRUE(SipGetInfo(&sip));
  const int32_t panel = sip.rcSipRect.bottom - sip.rcSipRect.top;
  EXPECT_GT(panel, 0);
  std::vector<Args> events = takeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], ints({24, id, 240, 268 - panel}));
  EXPECT_EQ(events[1], ints({18, id}));
  SipShowIM(SIPF_OFF);
  send(WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  // The repaint the shrinking asked for may come only now, before the size change.
  events = takeEvents();
  const auto size = std::find_if(events.begin(), events.end(), [](const Args& a) { return a[0] == u"24"; });
  ASSERT_NE(size, events.end());
  EXPECT_EQ(*size, ints({24, id, 240, 268}));
}

// The Java display manager: it shows a Canvas through its peer and hands the Canvas only the events
// of the displayable it shows. The demo's Canvas turns full screen on at '*', which the form window
// answers with a size change and a repaint for the Canvas.
TEST_F(Form, TheDisplayManagerHandsTheCurrentCanvasItsEvents) {
  ObjectHeader*& midlet = newObject("com/vorn/demo/DemoMIDlet");  // never constructed: only its identity is used
  ObjectHeader*& display = kept(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(
      engine::callJava(methodOf("javax/microedition/lcdui/Display", "getDisplay"), std::vector<uint32_t>{word(midlet)}.data()))));
  ASSERT_NE(display, nullptr);
  jpl_nativeui_setUpcallTarget(nullptr, kSubCode, kTarget);  // the test's words until the events go to Java
  ObjectHeader*& canvas = newObject("com/vorn/demo/DemoCanvas");
  const uint32_t init[] = {word(canvas), word(midlet), 10};
  engine::callJava(methodOf("com/vorn/demo/DemoCanvas", "<init>"), init);
  const uint32_t show[] = {word(display), word(canvas)};
  engine::callJava(methodOf("javax/microedition/lcdui/Display", "setCurrent"), show);
  EXPECT_EQ(title(), u"Demo");
  EXPECT_EQ(form().currentKind(), nativeui::kKindCanvas);
  const int32_t id = form().commandManager()->displayablePeer;
  // The show's own paint, done late on a loaded machine, would post a repaint ahead of the ones
  // looked at below.
  dropEventsOfTheShow();
  // An event with the display manager's own words (its getDisplay registered them), as Java
  // receives it; what the form window posts meanwhile carries the test's words again.
  auto deliver = [&](std::initializer_list<int32_t> values) {
    std::vector<int32_t> v(values);
    jpl_nativeui_setUpcallTarget(nullptr, 1, 0);
    ASSERT_EQ(jpl_nativeui_post("iiii", v[0], v[1], v[2], v[3]), 1);
    jpl_nativeui_setUpcallTarget(nullptr, kSubCode, kTarget);
    UpcallRecord record{};
    ASSERT_EQ(Vorn_decodeEvent(Vorn_firstEventQueue(), &record), 1);
    ObjectHeader*& arguments = kept(record.arguments);
    const uint32_t call[] = {word(display), static_cast<uint32_t>(record.subCode), word(arguments)};
    engine::callJava(methodOf("javax/microedition/lcdui/Display", "upcall"), call);
  };
  deliver({20, id + 1, 42, 0});  // another displayable's key
  EXPECT_EQ(form().fullScreen(), 0);
  deliver({20, id, 42, 0});
  EXPECT_EQ(form().fullScreen(), 1);
  const std::vector<Args> events = takeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], ints({24, id, 240, 320}));
  EXPECT_EQ(events[1], ints({18, id}));
}

// ---- Full screen, titles, commands ----

TEST_F(Form, FullScreenCoversTheScreenAndTellsTheCanvasOnce) {
  ObjectHeader*& canvas = newCanvas("Full");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  dropEventsOfTheShow();
  RECT before{};
  GetWindowRect(g_formWnd, &before);
  EXPECT_EQ(before.bottom - before.top, 268);
  nativeui::nativeForm_setFullScreenMode(id, 1);
  nativeui::nativeForm_setFullScreenMode(id, 1);  // no change, no events
  RECT full{};
  GetWindowRect(g_formWnd, &full);
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(full.right, 240);
  EXPECT_EQ(full.bottom, 320);
  EXPECT_FALSE(WinceUi_Shell().taskBarShown);
  EXPECT_EQ(nativeui::nativeForm_getDisplayHeight(1), 320);
  nativeui::nativeForm_setFullScreenMode(id, 0);
  EXPECT_TRUE(WinceUi_Shell().taskBarShown);
  // Each change is a size change followed by a repaint (the moved window's own paints add repaints).
  const std::vector<Args> events = takeEvents();
  std::vector<Args> sizes;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i][0] != u"24") continue;
    sizes.push_back(events[i]);
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1], ints({18, id}));
  }
  EXPECT_EQ(sizes, (std::vector<Args>{ints({24, id, 240, 320}), ints({24, id, 240, 268})}));
}

TEST_F(Form, TitlesNullAndEmptyShowJava) {
  ObjectHeader*& empty = newString("");
  ObjectHeader*& named = newString("Named");
  nativeui::nativeForm_setTitle(named);
  EXPECT_EQ(title(), u"Named");
  nativeui::nativeForm_setTitle(nullptr);
  EXPECT_EQ(title(), u"Java");
  nativeui::nativeForm_setTitle(named);
  nativeui::nativeForm_setTitle(empty);
  EXPECT_EQ(title(), u"Java");
}

TEST_F(Form, CommandBatchesAndRemovalOfTheFirstOfTwoEqualIds) {
  ObjectHeader*& a = newCommand(200, "A");
  ObjectHeader*& b = newCommand(201, "B");
  ObjectHeader*& again = newCommand(200, "A2");
  nativeui::nativeForm_addCommand(a, 0);
  nativeui::nativeForm_addCommand(b, 0);
  EXPECT_TRUE(form().commandManager()->screenCommands().empty()) << "rebuilt only with the last of a batch";
  nativeui::nativeForm_addCommand(again, 1);
  ASSERT_EQ(form().commandManager()->screenCommands().size(), 3u);
  nativeui::nativeForm_removeCommand(a, 1);
  const auto& left = form().commandManager()->screenCommands();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].label, u"B");
  EXPECT_EQ(left[1].label, u"A2");
  nativeui::nativeForm_removeAllCommands();
  EXPECT_TRUE(form().commandManager()->screenCommands().empty());
  // A command chosen on screen reaches Java with the displayable's id.
  nativeui::nativeForm_setCurrent(42, nativeui::kKindForm);
  nativeui::nativeForm_addCommand(b, 1);
  takeEvents();
  send(WM_COMMAND, 201, 0);
  send(WM_COMMAND, 555, 0);  // not a screen command
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({1, 42, 201})}));
}

// A screen shows its commands before it gets its id (a List's is its peer's handle): a command the
// user chooses in between is the new screen's and reaches Java once the id is there, never with
// no id (which Java drops). A new show drops those still held.
TEST_F(Form, ACommandChosenBeforeTheScreenHasItsIdReachesJavaWithIt) {
  ObjectHeader*& a = newCommand(210, "A");
  nativeui::nativeForm_setCurrent(7, nativeui::kKindForm);
  nativeui::nativeForm_clearForm();
  nativeui::nativeForm_addCommand(a, 1);
  takeEvents();
  send(WM_COMMAND, 210, 0);
  EXPECT_TRUE(takeEvents().empty()) << "no id yet";
  nativeui::nativeForm_setCurrent(8, nativeui::kKindList);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({1, 8, 210})}));
  nativeui::nativeForm_setCurrent(9, nativeui::kKindForm);
  EXPECT_TRUE(takeEvents().empty()) << "delivered once";

  nativeui::nativeForm_clearForm();
  nativeui::nativeForm_addCommand(a, 1);
  send(WM_COMMAND, 210, 0);
  nativeui::nativeForm_clearForm();
  nativeui::nativeForm_setCurrent(10, nativeui::kKindForm);
  EXPECT_TRUE(takeEvents().empty()) << "the command of a screen that was replaced before it showed";
}

TEST_F(Form, SetCommandsSendsOneBatchAndAnEmptyListRemovesAll) {
  ObjectHeader*& canvas = newCanvas("c");
  nativeui::nativeForm_addCommand(newCommand(300, "x"), 1);
  EXPECT_EQ(jpl_nativeui_setCommands(nullptr, canvas), 1);
  EXPECT_TRUE(form().commandManager()->screenCommands().empty());
}

TEST_F(Form, ResetFormClearsTheFormAndNativeIdsStartAt113) {
  ObjectHeader*& canvas = newCanvas("c");
  const int32_t id = jpl_nativeui_showCanvas(nullptr, canvas);
  nativeui::nativeForm_setFullScreenMode(id, 1);
  EXPECT_EQ(jpl_nativeui_resetForm(nullptr), 1);
  EXPECT_EQ(form().currentKind(), nativeui::kKindNone);
  EXPECT_EQ(form().fullScreen(), 0);
  EXPECT_EQ(jpl_nativeui_nextNativeId(nullptr), 113);
  EXPECT_EQ(jpl_nativeui_nextNativeId(nullptr), 114);
  const int32_t next = jpl_nativeui_showCanvas(nullptr, canvas);
  EXPECT_EQ(next, id + 1) << "the show counter is never reset";
  EXPECT_NE(id, 0) << "0 stands for no displayable";
}

// ---- Peers, items, faults ----

// A live item of the item manager, as the widgets make them: in the low region, with a window
// that deletes the item when it is destroyed.
class FakeItem final : public nativeui::NativeItem {
 public:
  HWND hwnd = nullptr;
  int commits = 0;
  HWND getHwnd() const override { return hwnd; }
  void setDefaultCommand(ObjectHeader*) override {}
  void fireStateChanged() override { ++commits; }
  void clearCommands() override {}
};

TEST_F(Form, HandlesThatAreNotLiveItemsAreIgnored) {
  auto* item = lowNew<FakeItem>();
  item->hwnd = g_formWnd;  // never destroyed through the item manager here
  const uint32_t handle = wordFromPointer(item);
  EXPECT_EQ(nativeui::nativeForm_commitItem(handle), 0);
  EXPECT_EQ(item->commits, 0) << "not an item of the form yet";
  SendMessageW(g_formWnd, WM_NULL, 0, 0);
  form().itemManager()->appendItem(item);
  nativeui::nativeForm_commitItem(handle);
  EXPECT_EQ(item->commits, 1);
  nativeui::nativeForm_commitItem(handle + 8);  // a word next to it
  nativeui::nativeForm_setItemDefaultCommand(0x1234, nullptr);
  EXPECT_EQ(nativeui::nativeForm_setItem(0, 0x5678, 0, 0), 0) << "no item is inserted from a dead handle";
  EXPECT_EQ(nativeui::nativeForm_textFieldGetCaretPosition(0x5678), -1);
  EXPECT_EQ(nativeui::nativeForm_textBoxGetCaretPosition(handle), -1) << "no TextBox is shown";
  EXPECT_EQ(item->commits, 1);
  item->hwnd = nullptr;
  form().itemManager()->clear();
  lowDelete(item);
}

// The editors from Java: a null initial text is empty, positions and lengths count Java
// characters across line breaks, and the commit reaches Java with "\n" line breaks.
TEST_F(Form, TextEditorsFromJavaCountJavaCharactersAndReportJavaLineBreaks) {
  ObjectHeader*& field = newObject("javax/microedition/lcdui/TextField");  // ANY, no size limit
  const uint32_t handle = nativeui::nativeForm_createTextField(field, 0);  // a null initial text
  ASSERT_NE(handle, 0u);
  ObjectHeader*& text = newString("ab\ncd");
  ObjectHeader*& x = newString("X");
  nativeui::nativeForm_textFieldReplaceText(handle, 0, 0, text);
  nativeui::nativeForm_textFieldReplaceText(handle, 4, 0, x);
  EXPECT_EQ(nativeui::nativeForm_textFieldGetCaretPosition(handle), 5);
  takeEvents();
  nativeui::nativeForm_commitItem(handle);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{{u"13", u16(std::to_string(handle)), u"ab\ncXd", u"0"}}));
  nativeui::nativeForm_textFieldSetConstraints(handle, 0x10000);  // PASSWORD
  nativeui::nativeForm_textFieldReplaceText(handle, 0, 2, nullptr);
  nativeui::nativeForm_commitItem(handle);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{{u"13", u16(std::to_string(handle)), u"\ncXd", u"0"}}));
  EXPECT_EQ(nativeui::nativeForm_textBoxGetCaretPosition(handle), -1) << "a TextField is no TextBox";

  ObjectHeader*& box = newObject("javax/microedition/lcdui/TextBox");
  const uint32_t boxHandle = nativeui::nativeForm_createTextBox(box, 0);
  ASSERT_NE(boxHandle, 0u);
  nativeui::nativeForm_setCurrent(static_cast<int32_t>(boxHandle), 2);
  nativeui::nativeForm_textBoxReplaceText(boxHandle, 0, 0, text);
  EXPECT_EQ(nativeui::nativeForm_textBoxGetCaretPosition(boxHandle), 5);
  EXPECT_EQ(nativeui::nativeForm_textFieldGetCaretPosition(boxHandle), -1) << "a TextBox is no TextField";
  nativeui::nativeForm_commitItem(boxHandle);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{{u"8", u16(std::to_string(boxHandle)), u"ab\ncd", u"0"}}));
}

TEST_F(Form, OperationsOnAListOrAlertThatIsNotShownDoNothing) {
  ObjectHeader*& command = newCommand(1, "c");
  EXPECT_EQ(nativeui::nativeForm_listSetSelectCommand(command), 1);
  EXPECT_EQ(nativeui::nativeForm_listSetSelected(3, 1), 1);
  EXPECT_EQ(nativeui::nativeForm_listUpdateElement(nullptr, nullptr, 0, 5), 1);
  EXPECT_EQ(nativeui::nativeForm_alertSetString(nullptr), 0);
  EXPECT_EQ(nativeui::nativeForm_alertSetIndicator(nullptr), 0);
  EXPECT_EQ(nativeui::nativeForm_alertSetIndicator(command), 0);
  EXPECT_NE(nativeui::itemAs<nativeui::NativeGauge>(form().alertIndicator()), nullptr) << "the indicator is a gauge";
  nativeui::nativeForm_alertSetIndicator(nullptr);
  EXPECT_EQ(form().alertIndicator(), nullptr) << "removed";
  for (int32_t kind : {4, 5, 6, 15, 0, -1}) {
    EXPECT_EQ(nativeui::nativeForm_createPeer(kind, 0), 0u) << kind;
  }
}

TEST_F(Form, ListAndChoiceGroupPeersTakeTheJavaElementsAndCheckEveryIndexFromJava) {
  // More flags than elements: only the elements' are read.
  ObjectHeader*& group = newChoice("javax/microedition/lcdui/ChoiceGroup", 2, 3);
  const uint32_t handle = nativeui::nativeForm_createChoiceGroup(group, word(newFlags({0, 1, 1, 1, 1})));
  auto* widget = nativeui::itemAs<nativeui::NativeChoiceGroup>(form().itemManager()->itemFromHandle(handle));
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget->elements().size(), 3u);
  EXPECT_EQ(widget->elements()[0].text, u"zero");
  EXPECT_EQ(widget->elements()[2].selected, 1);
  for (int32_t bad : {-1, 3, 1 << 30}) nativeui::nativeForm_choiceSetSelected(handle, bad, 1);
  nativeui::nativeForm_choiceSetSelected(handle, 0, 1);
  EXPECT_EQ(widget->elements()[0].selected, 1);
  ObjectHeader*& replacement = newString("ONE");
  nativeui::nativeForm_choiceUpdateElement(handle, replacement, nullptr, 1, 1);
  EXPECT_EQ(widget->elements()[1].text, u"ONE");
  nativeui::nativeForm_choiceUpdateElement(handle, nullptr, nullptr, 2, 1000);
  EXPECT_EQ(widget->elements().size(), 2u) << "the count is clamped to the elements there are";

  // Fewer flags than elements: the rest stay unselected. The List fills the form and its
  // operations reach it while it is shown.
  ObjectHeader*& list = newChoice("javax/microedition/lcdui/List", 1, 3);
  const uint32_t listHandle = nativeui::nativeForm_createList(list, word(newFlags({0})));
  auto* shown = nativeui::itemAs<nativeui::NativeList>(form().itemManager()->itemFromHandle(listHandle));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->elements().size(), 3u);
  EXPECT_EQ(shown->currentIndex(), -1);
  nativeui::nativeForm_listSetSelected(2, 1);
  nativeui::nativeForm_listSetSelected(9, 1);
  EXPECT_EQ(shown->currentIndex(), 2);
  ObjectHeader*& command = newCommand(200, "go");  // a SCREEN command becomes the select command
  nativeui::nativeForm_listSetSelectCommand(command);
  EXPECT_EQ(shown->selectCommandId(), 200);
  setField(command, "javax/microedition/lcdui/Command", "type", "I", 4);  // OK: the previous one stays
  setField(command, "javax/microedition/lcdui/Command", "id", "I", 201);
  nativeui::nativeForm_listSetSelectCommand(command);
  EXPECT_EQ(shown->selectCommandId(), 200);
  nativeui::nativeForm_listUpdateElement(nullptr, nullptr, 0, 1);
  EXPECT_EQ(shown->currentIndex(), 1) << "the current element follows its flag";
  SendMessageW(g_formWnd, nativeui::kMsgClearForm, 0, 0);
}

// What the user's choices in the list widgets post: the row and its flag after the choice (a
// MULTIPLE row toggles, an exclusive row always reports 1, also when it was selected already), the
// newly focused row of a List, and an IMPLICIT List's select command right after its row.
TEST_F(Form, ChoicesInListsAndChoiceGroupsPostTheRowAndItsFlag) {
  ObjectHeader*& list = newChoice("javax/microedition/lcdui/List", 3, 3);
  const int32_t peer = jpl_nativeui_showList(nullptr, list, newFlags({1, 0, 0}));
  ObjectHeader*& select = newCommand(300, "");  // as List.SELECT_COMMAND: a SCREEN command, no label
  nativeui::nativeForm_addCommand(select, 1);
  nativeui::nativeForm_listSetSelectCommand(select);
  HWND listWindow = form().itemManager()->itemFromHandle(static_cast<uint32_t>(peer))->getHwnd();
  takeEvents();
  takeCodes();
  SendMessageW(listWindow, WM_KEYDOWN, VK_DOWN, 1);
  SendMessageW(listWindow, WM_CHAR, VK_RETURN, 1);
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({12, peer, 1}), ints({11, peer, 1, 1}), ints({1, peer, 300})}));
  EXPECT_FALSE(takeCodes().empty()) << "the choice wakes the VM";

  struct Case {
    int32_t type;
    std::initializer_list<uint8_t> flags;
    std::vector<int32_t> reported;  // the flag of row 0 after each of two Enters
  } cases[] = {
      {nativeui::kMultiple, {0, 1}, {1, 0}},
      {nativeui::kExclusive, {1, 0}, {1, 1}},  // already selected: still reported
      {nativeui::kExclusive, {0, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    ObjectHeader*& group = newChoice("javax/microedition/lcdui/ChoiceGroup", c.type, 2);
    const auto handle = static_cast<int32_t>(nativeui::nativeForm_createChoiceGroup(group, word(newFlags(c.flags))));
    HWND groupWindow = form().itemManager()->itemFromHandle(static_cast<uint32_t>(handle))->getHwnd();
    takeEvents();
    SendMessageW(groupWindow, WM_CHAR, VK_RETURN, 1);
    SendMessageW(groupWindow, WM_CHAR, VK_RETURN, 1);
    EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({17, handle, 0, c.reported[0]}), ints({17, handle, 0, c.reported[1]})}))
        << "type " << c.type;
  }
  SendMessageW(g_formWnd, nativeui::kMsgClearForm, 0, 0);
}

// Tap and hold on a row of an IMPLICIT List in launcher mode: the row becomes the selection and
// the launcher's context menu offers the commands of its first sub-menu; the one chosen reaches
// Java as a command of the List.
TEST_F(Form, TapAndHoldOnALauncherListOpensTheContextMenu) {
  uitest::Watchdog watchdog(20);
  nativeui::nativeForm_setLauncherMenuCounts(3, 2, 0);
  ASSERT_EQ(nativeui::nativeForm_setLauncherMenuEntry(0, u"Run", 5, 1, 0), 1);
  ASSERT_EQ(nativeui::nativeForm_setLauncherMenuEntry(1, u"Info", 6, 1, 0), 1);
  ASSERT_EQ(nativeui::nativeForm_setLauncherMenuEntry(2, u"Open", 7, 0, 0), 1);
  ObjectHeader*& list = newChoice("javax/microedition/lcdui/List", 3, 3);
  const int32_t peer = jpl_nativeui_showList(nullptr, list, newFlags({1, 0, 0}));
  auto command = [&](int32_t id, const char* label, int32_t priority) -> ObjectHeader*& {
    ObjectHeader*& c = newCommand(id, label);
    setField(c, "javax/microedition/lcdui/Command", "priority", "I", static_cast<uint32_t>(priority));
    return c;
  };
  nativeui::nativeForm_addCommand(command(310, "Launcher", nativeui::kLauncherPriority), 0);
  nativeui::nativeForm_addCommand(command(311, "Info", 6), 1);
  ASSERT_EQ(nativeui::nativeForm_isLauncherMode(), 1);
  HWND listWindow = form().itemManager()->itemFromHandle(static_cast<uint32_t>(peer))->getHwnd();
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(listWindow, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  takeEvents();

  WinceUi_SetGestureAnswer(GN_CONTEXTMENU);
  PostMessageW(listWindow, WM_LBUTTONDOWN, 1, MAKELPARAM(row.left + 5, row.top + 2));
  ASSERT_TRUE(testsupport::waitUntil([] { return FindWindowW(u"#32768", nullptr) != nullptr; },
                                     "the list's context menu"));
  // "Run" has no command: greyed, passed over; "Info" is chosen.
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  ASSERT_TRUE(testsupport::waitUntil([] { return FindWindowW(u"#32768", nullptr) == nullptr; },
                                     "the context menu to close after its choice"));
  send(WM_NULL);
  WinceUi_SetGestureAnswer(0);
  EXPECT_EQ(WinceUi_LastGesture().client, listWindow);
  EXPECT_EQ(WinceUi_LastGesture().flags, static_cast<DWORD>(SHRG_RETURNCMD));
  EXPECT_EQ(takeEvents(), (std::vector<Args>{ints({12, peer, 2}), ints({11, peer, 2, 1}), ints({1, peer, 311})}));
  auto* shown = nativeui::itemAs<nativeui::NativeList>(form().itemManager()->itemFromHandle(static_cast<uint32_t>(peer)));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->currentIndex(), 2);
  SendMessageW(g_formWnd, nativeui::kMsgClearForm, 0, 0);
  nativeui::nativeForm_resetLauncherMenuForTesting();
}

TEST_F(Form, SelectedFlagsOfNullThrowNullPointerException) {
  bool threw = false;
  try {
    jpl_nativeui_listSetSelectedFlags(nullptr, nullptr);
  } catch (const JavaThrow& t) {
    threw = t.exception->descriptor->classObject == VornKNI_FindClass("java/lang/NullPointerException");
  }
  EXPECT_TRUE(threw);
}

TEST_F(Form, FlushAllWithoutAGraphicsSendsNothing) {
  g_flushes.store(0);
  g_formProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
  jpl_nativeui_canvasFlushAll(nullptr, nullptr);
  jpl_nativeui_flushAll(nullptr, nullptr);
  ObjectHeader*& graphics = newObject("javax/microedition/lcdui/Graphics");  // no target Image
  jpl_nativeui_flushAll(nullptr, graphics);
  EXPECT_EQ(g_flushes.load(), 0);
  SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_formProc));
}

// ---- The flush throttle ----

int64_t g_now = 0;
int64_t injectedClock() { return g_now; }

TEST_F(Form, FlushThrottleUnderTheInjectedClock) {
  g_flushes.store(0);
  g_formProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
  nativeui::nativeForm_setClockForTesting(injectedClock);
  // The flush timer is armed on no window meanwhile, so that it never fires and the deadline
  // stays as the throttle left it.
  const HWND mainWindow = g_mainWindow;
  g_mainWindow = nullptr;
  struct Step {
    int64_t now;
    bool sent;
    int64_t deadline;  // the flush timer's deadline afterwards (0: none armed)
  };
  const Step steps[] = {
      {1000, true, 0},     // the first flush
      {1039, false, 1040}, // 39 ms later: the wake-up is asked for 40 ms after the first
      {1039, false, 1040},
      {1040, true, 1040},  // exactly 40 ms: sent (the armed timer stays until it fires)
      {1100, true, 1040},
      {500, true, 1040},   // the clock went back: the flush is sent, not held back
      {520, false, 540},   // and the throttle counts from there (an earlier deadline replaces a later one)
  };
  int sent = 0;
  for (const Step& s : steps) {
    g_now = s.now;
    nativeui::nativeForm_flushGraphics(nullptr, 0, 0, 1, 1);
    if (s.sent) ++sent;
    EXPECT_EQ(g_flushes.load(), sent) << "at " << s.now;
    EXPECT_EQ(Vorn_mainWindowFlagsForTesting().flushDeadline, s.deadline) << "at " << s.now;
  }
  KillTimer(nullptr, kVornFlushTimerId);
  g_mainWindow = mainWindow;
  SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_formProc));
}

// The throttle runs on the monotonic tick: setting the clock of the day back does not hold the
// flushes back.
TEST_F(Form, AClockSetBackDoesNotFreezeTheFlushes) {
  wince::FakeClock clock(10000);
  wince::ScopedClock installed(clock);
  g_flushes.store(0);
  g_formProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
  nativeui::nativeForm_flushGraphics(nullptr, 0, 0, 1, 1);
  for (int i = 0; i < 3; ++i) {
    clock.setLocalMs(clock.localMs() - 3600 * 1000);  // an hour back
    clock.advance(40);
    nativeui::nativeForm_flushGraphics(nullptr, 0, 0, 1, 1);
  }
  EXPECT_EQ(g_flushes.load(), 4);
  SetWindowLongPtrW(g_formWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_formProc));
}

// ---- Posters ----

TEST_F(Form, EveryPosterDecodesToItsCodeAndArgumentsAndNothingIsPostedWithoutAHandler) {
  jpl_nativeui_setUpcallTarget(nullptr, -1, kTarget);
  EXPECT_EQ(jpl_nativeui_postKey(1, 2, 0), 0);
  EXPECT_TRUE(takeEvents().empty()) << "no handler registered";
  jpl_nativeui_setUpcallTarget(nullptr, kSubCode, kTarget);
  const char16_t text[] = u"typed";
  const std::vector<std::pair<std::function<int32_t()>, Args>> cases = {
      {[] { return jpl_nativeui_postCommand(3, 113); }, ints({1, 3, 113})},
      {[] { return jpl_nativeui_postItemCommand(4, 114); }, ints({2, 4, 114})},
      {[] { return jpl_nativeui_postItemFocus(5, 6); }, ints({4, 5, 6})},
      {[&] { return jpl_nativeui_postTextBoxText(7, text, 5); }, Args{u"8", u"7", u"typed", u"0"}},
      {[] { return jpl_nativeui_postListSelect(8, 2, 1); }, ints({11, 8, 2, 1})},
      {[] { return jpl_nativeui_postListFocus(9, 4); }, ints({12, 9, 4})},
      {[&] { return jpl_nativeui_postTextFieldText(10, text, 3); }, Args{u"13", u"10", u"typ", u"0"}},
      {[] { return jpl_nativeui_postDateFieldValue(11, 0x123, -5); }, ints({14, 11, 0x123, -5})},
      {[] { return jpl_nativeui_postGaugeValue(12, 40); }, ints({15, 12, 40})},
      {[] { return jpl_nativeui_postChoiceSelect(13, 1, 0); }, ints({17, 13, 1, 0})},
      {[] { return jpl_nativeui_postRepaint(14); }, ints({18, 14})},
      {[] { return jpl_nativeui_postKey(15, -5, 1); }, ints({20, 15, -5, 1})},
      {[] { return jpl_nativeui_postPointer(16, 10, 20, 2); }, ints({21, 16, 10, 20, 2})},
      {[] { return jpl_nativeui_postSizeChanged(17, 240, 320); }, ints({24, 17, 240, 320})},
      {[] { return jpl_nativeui_postEvent25(18, 30, 40); }, ints({25, 18, 30, 40})},
      {[] { return jpl_nativeui_postCustomItemKey(19, 49, 0); }, ints({27, 19, 49, 0})},
      {[] { return jpl_nativeui_postCustomItemPointer(20, 1, 2, 1); }, ints({28, 20, 1, 2, 1})},
      {[] { return jpl_nativeui_postEvent31(21, 50, 60); }, ints({31, 21, 50, 60})},
      {[] { return jpl_nativeui_postGeometry(22, 6, 240, 268, 0, 10, 200, 30); },
       ints({32, 22, 6, 240, 268, 0, 10, 200, 30})},
      {[] { return jpl_nativeui_postEvent33(23); }, ints({33, 23})},
  };
  for (const auto& [post, expected] : cases) {
    EXPECT_EQ(post(), 1);
    const std::vector<Args> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], expected);
  }
}

// ---- Install hand-over, display manager natives, shutdown ----

TEST_F(Form, CopyDataHandsOverUrlsOfSensibleSizeOnly) {
  ASSERT_EQ(jpl_ams_createUpcallQueue(nullptr), 1);
  const char url[] = "http://x/a.jad";
  COPYDATASTRUCT data{kInstallHandOver, sizeof url - 1, const_cast<char*>(url)};
  EXPECT_EQ(send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
  COPYDATASTRUCT empty{kInstallHandOver, 0, nullptr};
  send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty));
  COPYDATASTRUCT missing{kInstallHandOver, 10, nullptr};
  send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&missing));
  std::string huge(kMaxInstallUrlBytes + 1, 'h');
  COPYDATASTRUCT tooLong{kInstallHandOver, static_cast<DWORD>(huge.size()), huge.data()};
  send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&tooLong));
  COPYDATASTRUCT other{0x8003, sizeof url - 1, const_cast<char*>(url)};
  send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other));
  int installs = 0;
  UpcallQueue* q = jpl_ams_getUpcallQueue();
  while (Vorn_eventsPending() != 0) {
    UpcallRecord record{};
    ASSERT_EQ(Vorn_decodeEvent(q, &record), 1);
    ++installs;
  }
  EXPECT_EQ(installs, 2) << "the URL and the empty text";
  jpl_ams_freeUpcallQueue(nullptr);
}

TEST_F(Form, DisplayColoursAndAlertSounds) {
  WinceUi_SetSysColor(COLOR_WINDOW, RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(jpl_nativeui_getColor(nullptr, 0), 0x123456);
  EXPECT_EQ(jpl_nativeui_getColor(nullptr, 6), 0);
  const size_t before = WinceUi_Shell().beeps.size();
  for (int32_t type : {1, 2, 3, 4, 5, 9}) EXPECT_EQ(jpl_nativeui_playAlertSound(nullptr, type), 1);
  const std::vector<UINT> beeps = WinceUi_Shell().beeps;
  ASSERT_EQ(beeps.size(), before + 6);
  EXPECT_EQ(std::vector<UINT>(beeps.end() - 6, beeps.end()),
            (std::vector<UINT>{MB_ICONASTERISK, MB_ICONEXCLAMATION, MB_ICONHAND, MB_OK, MB_ICONQUESTION, 0xFFFFFFFF}));
}

TEST_F(Form, DestroyIsDoneByTheUiThreadAndEndsIt) {
  HWND form = g_formWnd;
  nativeForm_destroy();
  EXPECT_FALSE(IsWindow(form));
  EXPECT_EQ(takeCodes(), std::vector<int32_t>{kVornShutdownCode}) << "the main window starts the shutdown";
}

// ---- Date fields and gauges ----

using nativeui::NativeDateField;
using nativeui::NativeGauge;

TEST(DateConversion, MillisAndSystemTimeWithoutTimeZoneAcrossTheRange) {
  struct Case {
    int64_t millis;
    WORD year, month, day, hour, minute, second, ms;
  };
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59, 999},
      {-11644473600000LL, 1601, 1, 1, 0, 0, 0, 0},
      {1262304000000LL + 3723004, 2010, 1, 1, 1, 2, 3, 4},
      {253402300799999LL, 9999, 12, 31, 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    ASSERT_TRUE(nativeui::millisToSystemTime(c.millis, &st)) << c.millis;
    EXPECT_EQ((std::vector<int>{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms}))
        << c.millis;
    int64_t back = 0;
    ASSERT_TRUE(nativeui::systemTimeToMillis(st, &back));
    EXPECT_EQ(back, c.millis);
  }
  // Before 1601 and near the ends of 64 bits nothing is converted (and nothing overflows).
  for (int64_t bad : std::initializer_list<int64_t>{-11644473600001LL, INT64_MIN, INT64_MAX, INT64_MAX - 11644473600000LL}) {
    SYSTEMTIME st{};
    st.wYear = 7;
    EXPECT_FALSE(nativeui::millisToSystemTime(bad, &st)) << bad;
    EXPECT_EQ(st.wYear, 7) << "nothing written";
  }
}

TEST(GaugeTap, ValueIsProportionalIn64Bits) {
  EXPECT_EQ(NativeGauge::tapValue(50, 100, 10), 5);
  EXPECT_EQ(NativeGauge::tapValue(99, 100, 10), 9);
  EXPECT_EQ(NativeGauge::tapValue(0, 100, 10), 0);
  // 150 x 2,000,000,000 is far above 2^31.
  EXPECT_EQ(NativeGauge::tapValue(150, 300, 2000000000), 1000000000);
  EXPECT_EQ(NativeGauge::tapValue(299, 300, INT32_MAX), static_cast<int32_t>(299LL * INT32_MAX / 300));
  EXPECT_EQ(NativeGauge::tapValue(10, 0, 10), 0) << "no width, no value";
}

class ValueItems : public Form {
 protected:
  void TearDown() override {
    form().itemManager()->clear();
    wince::restoreClock();
    Form::TearDown();
  }
  NativeGauge* gauge(bool interactive, int32_t maximum, int32_t value) {
    auto* g = nativeui::itemAs<NativeGauge>(form().itemManager()->createGauge(interactive ? 1 : 0, maximum, value, 0));
    EXPECT_NE(g, nullptr);
    return g;
  }
  NativeDateField* dateField(int32_t mode, int64_t millis, bool hasValue) {
    const auto bits = static_cast<uint64_t>(millis);
    auto* d = nativeui::itemAs<NativeDateField>(form().itemManager()->createDateField(
        mode, static_cast<int32_t>(bits >> 32), static_cast<int32_t>(bits & 0xFFFFFFFFu), hasValue ? 1 : 0, 0));
    EXPECT_NE(d, nullptr);
    return d;
  }
  wince::FakeClock clock_;  // installed by the tests that need it; outlives TearDown's restore
  static std::u16string shown(HWND hwnd) {
    char16_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return text;
  }
  static void key(HWND hwnd, UINT vk, int repeat = 1) {
    SendMessageW(hwnd, WM_KEYDOWN, vk, static_cast<LPARAM>(repeat));
  }
  // The handle Java holds: the address of the NativeItem part.
  static int32_t handle(const nativeui::NativeItem* item) { return static_cast<int32_t>(wordFromPointer(item)); }
  // The value events alone (the focus events of new items left out).
  std::vector<Args> valueEvents() {
    std::vector<Args> out;
    for (Args& a : takeEvents()) {
      if (a[0] == u"14" || a[0] == u"15") out.push_back(a);
    }
    return out;
  }
  static void pumpHere() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Returns once the UI thread has painted the form. gauge() makes the gauge's window on this
  // thread while the form is the UI thread's, so nothing orders their paints, and a parent's paint
  // covers its children: a form painted after the gauge leaves the form's background where a test
  // reads the bar. Placing the gauge invalidated the form; a message sent after UpdateWindow
  // returns only once a paint the UI thread began by itself is done. Call it before this thread
  // paints the gauge.
  void waitForTheFormsPaint() {
    UpdateWindow(g_formWnd);
    send(WM_NULL);
  }
};

TEST_F(ValueItems, DateFieldWithoutValueShowsThePlaceholderAndPostsNothingUntilThePick) {
  NativeDateField* d = dateField(nativeui::kDateModeDate, 0, false);
  HWND w = d->getHwnd();
  EXPECT_EQ(shown(w), u"?-?-?");
  EXPECT_FALSE(d->hasValue());
  d->fireStateChanged();  // a commit (Enter, a command) before any pick
  SendMessageW(w, WM_CHAR, 13, 0);
  EXPECT_TRUE(valueEvents().empty()) << "the picker's own time is no value";
  key(w, VK_F4);  // the drop-down picks a date
  EXPECT_TRUE(d->hasValue());
  EXPECT_NE(shown(w).find(u'-'), std::u16string::npos);
  EXPECT_EQ(shown(w).find(u'?'), std::u16string::npos);
  const auto events = valueEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][0], u"14");
  EXPECT_EQ(events[0][1], u16(std::to_string(handle(d))));
}

TEST_F(ValueItems, DateModesShowTheirFormatsOfUtcMillis) {
  NativeDateField* d = dateField(nativeui::kDateModeDateTime, 0, true);
  EXPECT_EQ(shown(d->getHwnd()), u"1-1-1970 0:00:00") << "no time-zone shift";
  EXPECT_EQ(valueEvents(), (std::vector<Args>{ints({14, handle(d), 0, 0})}));
  // Beyond 32 bits: 2010-01-01 01:02:03.
  const int64_t later = 1262304000000LL + 3723000;
  SendMessageW(g_formWnd, nativeui::kMsgSetDateField, 0, 0);  // no block: nothing
  nativeui::nativeForm_dateFieldSetModeAndDate(handle(d), nativeui::kDateModeTime, static_cast<int32_t>(later >> 32),
                                               static_cast<int32_t>(later & 0xFFFFFFFF));
  EXPECT_EQ(shown(d->getHwnd()), u"1:02:03");
  EXPECT_NE(GetWindowLongW(d->getHwnd(), GWL_STYLE) & nativeui::kDateTimeStyleBit, 0);
  valueEvents();
  d->fireStateChanged();
  EXPECT_EQ(valueEvents(), (std::vector<Args>{ints({14, handle(d), static_cast<int32_t>(later >> 32),
                                                   static_cast<int32_t>(later & 0xFFFFFFFF)})}));
  nativeui::nativeForm_dateFieldSetModeAndDate(handle(d), nativeui::kDateModeDate, 0, 0);
  EXPECT_EQ(shown(d->getHwnd()), u"1-1-1970");
  EXPECT_EQ(GetWindowLongW(d->getHwnd(), GWL_STYLE) & nativeui::kDateTimeStyleBit, 0);
  // A TIME field has a value from the start; a date from Java gives an unset field its value.
  NativeDateField* t = dateField(nativeui::kDateModeTime, 0, false);
  EXPECT_TRUE(t->hasValue());
  EXPECT_EQ(shown(t->getHwnd()).find(u'?'), std::u16string::npos);
  NativeDateField* u = dateField(nativeui::kDateModeDate, 0, false);
  nativeui::nativeForm_dateFieldSetDate(handle(u), 0, 86400000);
  EXPECT_TRUE(u->hasValue());
  EXPECT_EQ(shown(u->getHwnd()), u"2-1-1970");
}

TEST_F(ValueItems, InteractiveGaugeKeysTapsAndLabel) {
  NativeGauge* g = gauge(true, 10, 10);
  HWND w = g->getHwnd();
  SetFocus(w);
  valueEvents();
  key(w, VK_RIGHT);
  EXPECT_EQ(g->value(), 10) << "nothing above the maximum";
  EXPECT_TRUE(valueEvents().empty());
  key(w, VK_LEFT, 3);
  EXPECT_EQ(g->value(), 7) << "the repeat count";
  EXPECT_EQ(SendMessageW(w, PBM_GETPOS, 0, 0), 7);
  EXPECT_EQ(valueEvents(), (std::vector<Args>{ints({15, handle(g), 7})}));
  key(w, VK_LEFT, 50);
  EXPECT_EQ(g->value(), 0);
  key(w, VK_LEFT);
  EXPECT_EQ(valueEvents(), (std::vector<Args>{ints({15, handle(g), 0})})) << "nothing at 0";
  RECT rc{};
  GetClientRect(w, &rc);
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(rc.right / 2, rc.bottom / 2));
  EXPECT_EQ(g->value(), 10 * (rc.right / 2) / rc.right);
  EXPECT_EQ(valueEvents().size(), 1u);
  // The up and down keys still move between items.
  MSG m{w, WM_KEYDOWN, VK_RIGHT, 0, 0, {}};
  EXPECT_EQ(SendMessageW(w, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&m)), DLGC_WANTARROWS);
  m.wParam = VK_DOWN;
  EXPECT_EQ(SendMessageW(w, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&m)), DLGC_WANTALLKEYS);
  // Definite gauges are two thirds of the form wide and one row high.
  RECT client{};
  GetClientRect(g_formWnd, &client);
  EXPECT_EQ(rc.right, client.right * 2 / 3);
  EXPECT_EQ(rc.bottom, nativeui::itemLineHeight());
}

TEST_F(ValueItems, NonInteractiveGaugesPostNothingAndIgnoreArrows) {
  NativeGauge* g = gauge(false, 10, 4);
  valueEvents();
  key(g->getHwnd(), VK_RIGHT);
  g->fireStateChanged();
  EXPECT_EQ(g->value(), 4);
  EXPECT_TRUE(valueEvents().empty());
}

TEST_F(ValueItems, AMaximumAbove65535KeepsAProportionalBar) {
  NativeGauge* g = gauge(true, 100000, 50000);
  EXPECT_EQ(SendMessageW(g->getHwnd(), PBM_GETPOS, 0, 0), 50000);
  nativeui::nativeForm_gaugeSetMaxAndValue(handle(g), 100000, 99999);
  EXPECT_EQ(SendMessageW(g->getHwnd(), PBM_GETPOS, 0, 0), 99999) << "a 16-bit range would have clamped it";
  EXPECT_EQ(g->maxValue(), 100000);
  // Half the bar is filled at half the value.
  nativeui::nativeForm_gaugeSetMaxAndValue(handle(g), 100000, 50000);
  waitForTheFormsPaint();
  UpdateWindow(g->getHwnd());
  RECT rc{};
  GetClientRect(g->getHwnd(), &rc);
  HDC dc = GetDC(g->getHwnd());
  const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(GetPixel(dc, rc.right / 4, 1), bar);
  EXPECT_NE(GetPixel(dc, rc.right * 3 / 4, 1), bar);
  ReleaseDC(g->getHwnd(), dc);
  // Its window goes to the pool; the next gauge made from it gets its own range.
  form().itemManager()->insertItem(nullptr, form().itemManager()->indexOf(g), 1);
  NativeGauge* next = gauge(false, 100, 100);
  EXPECT_EQ(next, g) << "taken from the pool";
  waitForTheFormsPaint();
  UpdateWindow(next->getHwnd());
  dc = GetDC(next->getHwnd());
  EXPECT_EQ(GetPixel(dc, rc.right * 3 / 4, 1), bar) << "full at 100 of 100";
  ReleaseDC(next->getHwnd(), dc);
}

TEST_F(ValueItems, IndefiniteGaugesBlinkEvery200MsAndStepWhenUpdated) {
  wince::FakeClock& clock = clock_;
  wince::installClock(&clock);
  NativeGauge* g = gauge(false, nativeui::kGaugeIndefinite, nativeui::kContinuousIdle);
  waitForTheFormsPaint();  // before this thread paints the gauge: the frames read below are its own
  RECT rc{};
  GetClientRect(g->getHwnd(), &rc);
  EXPECT_EQ(rc.right, 2 * nativeui::itemLineHeight()) << "a square of two rows";
  EXPECT_EQ(rc.bottom, rc.right);
  nativeui::nativeForm_gaugeSetMaxAndValue(handle(g), -1, nativeui::kContinuousRunning);
  pumpHere();
  EXPECT_EQ(g->frame(), 0);
  clock.advance(199);
  pumpHere();
  EXPECT_EQ(g->frame(), 0);
  clock.advance(1);
  pumpHere();
  EXPECT_EQ(g->frame(), 1);
  for (int i = 0; i < 7; ++i) {
    clock.advance(200);
    pumpHere();
  }
  EXPECT_EQ(g->frame(), 0) << "eight frames";
  // Odd frames an outline, even frames the dark fill.
  clock.advance(200);
  pumpHere();
  UpdateWindow(g->getHwnd());
  HDC dc = GetDC(g->getHwnd());
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  EXPECT_NE(GetPixel(dc, rc.right / 2, rc.bottom / 2), dark);
  ReleaseDC(g->getHwnd(), dc);
  nativeui::nativeForm_gaugeSetValue(handle(g), nativeui::kIncrementalUpdating);
  EXPECT_EQ(g->frame(), 0);
  clock.advance(1000);
  pumpHere();
  EXPECT_EQ(g->frame(), 0) << "the timer stopped with the running state";
  nativeui::nativeForm_gaugeSetValue(handle(g), nativeui::kIncrementalUpdating);
  EXPECT_EQ(g->frame(), 1) << "the same updating state again steps once";
  UpdateWindow(g->getHwnd());
  dc = GetDC(g->getHwnd());
  EXPECT_NE(GetPixel(dc, rc.right / 2, rc.bottom / 2), dark);
  ReleaseDC(g->getHwnd(), dc);
}

TEST_F(ValueItems, AnAlertIndicatorIsAGaugeOfTheForm) {
  const char* const kGauge = "javax/microedition/lcdui/Gauge";
  ObjectHeader*& indicator = newObject(kGauge);
  setField(indicator, kGauge, "maxValue", "I", static_cast<uint32_t>(-1));
  setField(indicator, kGauge, "value", "I", nativeui::kContinuousRunning);
  nativeui::nativeForm_alertSetIndicator(indicator);
  auto* g = nativeui::itemAs<NativeGauge>(form().alertIndicator());
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->interactive());
  EXPECT_TRUE(g->indefinite());
  EXPECT_EQ(g->value(), nativeui::kContinuousRunning);
  ObjectHeader*& notAGauge = newString("indicator");  // read as no gauge: a definite 0 of 100
  nativeui::nativeForm_alertSetIndicator(notAGauge);
  g = nativeui::itemAs<NativeGauge>(form().alertIndicator());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->maxValue(), 100);
}

TEST_F(ValueItems, AValueAloneKeepsTheMaximumWhileMinusOneMakesTheGaugeIndefinite) {
  NativeGauge* g = gauge(true, 10, 4);
  nativeui::nativeForm_gaugeSetValue(handle(g), 7);
  EXPECT_EQ(g->maxValue(), 10) << "a value alone is no INDEFINITE maximum";
  EXPECT_EQ(g->value(), 7);
  EXPECT_EQ(SendMessageW(g->getHwnd(), PBM_GETPOS, 0, 0), 7);
  nativeui::nativeForm_gaugeSetMaxAndValue(handle(g), -1, nativeui::kContinuousRunning);
  EXPECT_TRUE(g->indefinite()) << "Gauge.setMaxValue(INDEFINITE)";
  EXPECT_EQ(g->value(), nativeui::kContinuousRunning);
  nativeui::nativeForm_gaugeSetMaxAndValue(handle(g), 20, 15);
  EXPECT_EQ(g->maxValue(), 20);
  EXPECT_EQ(g->value(), 15);
}

TEST_F(ValueItems, ADateFieldIsOneRowAcrossTheUsableWidth) {
  NativeDateField* d = dateField(nativeui::kDateModeDate, 0, false);
  RECT rc{};
  GetClientRect(d->getHwnd(), &rc);
  EXPECT_EQ(rc.right, form().itemManager()->usableWidth());
  EXPECT_EQ(rc.bottom, nativeui::itemLineHeight());
}

// ---- Custom items ----

using nativeui::NativeCustomItem;

class CustomItems : public ValueItems {
 protected:
  // A Java CustomItem (the editors demo's panel) of this layout, and its peer.
  int32_t create(int32_t minW, int32_t minH, int32_t prefW, int32_t prefH, int32_t layout = 0) {
    ObjectHeader*& panel = newObject("com/vorn/demo/EditorsDemo$Panel");
    setField(panel, "javax/microedition/lcdui/Item", "layout", "I", static_cast<uint32_t>(layout));
    return static_cast<int32_t>(nativeui::nativeForm_createCustomItem(panel, minW, minH, prefW, prefH));
  }
  NativeCustomItem* custom(int32_t h) {
    auto* item = nativeui::itemAs<NativeCustomItem>(form().itemManager()->itemFromHandle(static_cast<uint32_t>(h)));
    EXPECT_NE(item, nullptr);
    return item;
  }
  // A Graphics onto a new mutable Image of this size, filled with one RGB565 colour.
  ObjectHeader*& picture(int32_t width, int32_t height, uint16_t colour) {
    ObjectHeader*& image = newObject("javax/microedition/lcdui/MutableImage");
    jpl_lcdui_createMutableImage(image, width, height);
    fill(image, colour);
    ObjectHeader*& g = newObject("javax/microedition/lcdui/Graphics");
    setField(g, "javax/microedition/lcdui/Graphics", "target", "Ljavax/microedition/lcdui/Image;", word(image));
    return g;
  }
  static void fill(ObjectHeader* image, uint16_t colour) {
    ImageBuffer* b = Vorn_getImageBuffer(image);
    ASSERT_NE(b, nullptr);
    for (uint32_t y = 0; y < b->height; ++y) std::fill_n(imageRow(*b, y), b->width, colour);
  }
  // A colour as the screen's RGB565 pixels hold it.
  static COLORREF onScreen(COLORREF c) { return c & 0xF8FCF8; }
  static COLORREF pixel(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  }
  // Brings the item's window up to date. The UI thread owns it and may already be painting it by
  // itself, which UpdateWindow does not wait for: a message sent after it returns only once that
  // paint is done.
  static void paintNow(HWND hwnd) {
    // The form first: a paint of it still pending from an earlier change (the focus moved to it)
    // would cover the item's pixels after the item's own paint.
    if (HWND form = GetParent(hwnd)) UpdateWindow(form);
    UpdateWindow(hwnd);
    SendMessageW(hwnd, WM_NULL, 0, 0);
  }
  // The custom-item events alone, the focus and command events of the form left out.
  std::vector<Args> customEvents() {
    std::vector<Args> out;
    for (Args& a : takeEvents()) {
      if (a[0] == u"25" || a[0] == u"27" || a[0] == u"28" || a[0] == u"31" || a[0] == u"32" || a[0] == u"33") {
        out.push_back(a);
      }
    }
    return out;
  }
  Args geometry(int32_t h, int32_t direction, HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return ints({32, h, direction, nativeui::nativeForm_getScreenWidth(), nativeui::nativeForm_getScreenHeight(), 0, 0,
                 rc.right, rc.bottom});
  }
};

TEST_F(CustomItems, ThePeerAndSizeRequestsTakeTheirSizeFromTheContentSizesAndJavaHearsOfIt) {
  RECT client{};
  GetClientRect(g_formWnd, &client);
  const int32_t h = create(10, 10, 120, 60);
  ASSERT_NE(h, 0);
  EXPECT_EQ(nativeui::nativeForm_customItemGetWidth(h), 120);
  EXPECT_EQ(nativeui::nativeForm_customItemGetHeight(h), 60);
  const int32_t expanded = create(10, 10, 50, 20, 0x800);  // LAYOUT_EXPAND
  EXPECT_EQ(nativeui::nativeForm_customItemGetWidth(expanded), client.right - 6);
  customEvents();
  takeCodes();
  // Too wide and of no preferred height: the usable width, two thirds of the form.
  jpl_nativeui_customItemSetSize(nullptr, h, 10, 10, 5000, 0);
  const int32_t w = client.right - 6;
  const int32_t ht = 2 * client.bottom / 3;
  EXPECT_EQ(nativeui::nativeForm_customItemGetWidth(h), w);
  EXPECT_EQ(nativeui::nativeForm_customItemGetHeight(h), ht);
  const Args before = ints({32, h, 0, nativeui::nativeForm_getScreenWidth(), nativeui::nativeForm_getScreenHeight(),
                            0, 0, 120, 60});
  EXPECT_EQ(customEvents(), (std::vector<Args>{before, ints({31, h, w, ht}), ints({25, h, w, ht})}));
  const std::vector<int32_t> codes = takeCodes();
  EXPECT_GE(std::count(codes.begin(), codes.end(), kWake), 2) << "the VM is woken for them";
  // A minimum above the preferred size wins.
  jpl_nativeui_customItemSetSize(nullptr, h, 200, 90, 100, 40);
  EXPECT_EQ(nativeui::nativeForm_customItemGetWidth(h), 200);
  EXPECT_EQ(nativeui::nativeForm_customItemGetHeight(h), 90);
}

TEST_F(CustomItems, ThePictureIsTakenDuringTheMessageAndPaintedWithoutTheJavaObjects) {
  const int32_t h = create(10, 10, 60, 30);
  NativeCustomItem* item = custom(h);
  HWND w = item->getHwnd();
  SetFocus(g_formWnd);  // no focus rectangle over the pixels
  paintNow(w);
  EXPECT_EQ(pixel(w, 5, 5), onScreen(GetSysColor(COLOR_WINDOW))) << "no picture yet";
  ObjectHeader*& g = picture(40, 20, 0xF800);
  nativeui::nativeForm_customItemRepaint(h, g);
  EXPECT_NE(item->bitmap(), nullptr);
  // Once the message returned, the Java Graphics and Image may move or change: painting must not
  // need them.
  setField(g, "javax/microedition/lcdui/Graphics", "target", "Ljavax/microedition/lcdui/Image;", 0);
  paintNow(w);
  EXPECT_EQ(pixel(w, 5, 5), RGB(0xF8, 0, 0));
  EXPECT_EQ(pixel(w, 50, 25), onScreen(GetSysColor(COLOR_WINDOW))) << "beyond the 40 x 20 picture";
  // A region is clamped to the picture; an exposure later repaints the whole picture, not only the
  // region last asked for.
  ObjectHeader*& green = picture(40, 20, 0x07E0);
  nativeui::nativeForm_customItemRepaintRegion(h, static_cast<int32_t>(word(green)), 30, 10, 1000, 1000);
  EXPECT_EQ(item->region().left, 30);
  EXPECT_EQ(item->region().top, 10);
  EXPECT_EQ(item->region().right, 40);
  EXPECT_EQ(item->region().bottom, 20);
  InvalidateRect(w, nullptr, FALSE);
  paintNow(w);
  EXPECT_EQ(pixel(w, 5, 5), RGB(0, 0xFC, 0));
  // A region without a Graphics keeps the picture; one wholly outside it is empty.
  nativeui::nativeForm_customItemRepaintRegion(h, 0, -50, -50, 10, 10);
  const RECT outside = item->region();
  EXPECT_TRUE(IsRectEmpty(&outside));
  EXPECT_NE(item->bitmap(), nullptr);
  // Back in the pool and out again: the next item starts without a picture.
  form().itemManager()->insertItem(nullptr, form().itemManager()->indexOf(item), 1);
  const int32_t again = create(10, 10, 60, 30);
  EXPECT_EQ(custom(again), item) << "taken from the pool";
  EXPECT_EQ(item->bitmap(), nullptr);
  SetFocus(g_formWnd);
  InvalidateRect(w, nullptr, FALSE);
  paintNow(w);
  EXPECT_EQ(pixel(w, 5, 5), onScreen(GetSysColor(COLOR_WINDOW)));
}

TEST_F(CustomItems, KeysAreReportedWithRepeatAndReleaseArrowsAskToTraverseSoftKeysAreNot) {
  const int32_t h = create(10, 10, 60, 30);
  HWND w = custom(h)->getHwnd();
  SetFocus(w);
  customEvents();
  struct Step {
    UINT message;
    WPARAM key;
    LPARAM lParam;
    std::vector<Args> events;
  };
  const LPARAM repeat = 1 | (1 << 30);
  const std::vector<Step> steps = {
      {WM_KEYDOWN, '1', 1, {ints({27, h, 49, 0})}},
      {WM_KEYDOWN, '1', repeat, {ints({27, h, 49, 1})}},
      {WM_KEYUP, '1', 1, {ints({27, h, 49, 2})}},
      {WM_KEYUP, '1', 1, {}},  // no key down any more
      {WM_KEYDOWN, VK_F1, 1, {}},
      {WM_KEYUP, VK_F1, 1, {}},
      {WM_KEYDOWN, VK_LEFT, 1, {geometry(h, 2, w)}},
      {WM_KEYDOWN, VK_UP, 1, {geometry(h, 1, w)}},
      {WM_KEYDOWN, VK_RIGHT, 1, {geometry(h, 5, w)}},
      {WM_KEYDOWN, VK_DOWN, 1, {geometry(h, 6, w)}},
      {WM_KEYUP, VK_DOWN, 1, {}},
  };
  for (const Step& s : steps) {
    takeCodes();
    SendMessageW(w, s.message, s.key, s.lParam);
    EXPECT_EQ(customEvents(), s.events) << s.message << " " << s.key;
    EXPECT_EQ(takeCodes().empty(), s.events.empty()) << "a wake-up with every event";
  }
  EXPECT_EQ(GetFocus(), w) << "arrows only ask Java";
}

TEST_F(CustomItems, PointerDragsCloserThan41MsAreDropped) {
  wince::ScopedClock installed(clock_);
  const int32_t h = create(10, 10, 60, 30);
  HWND w = custom(h)->getHwnd();
  SetFocus(w);
  clock_.advance(1000);
  customEvents();
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
  for (int t = 0; t <= 120; t += 20) {
    SendMessageW(w, WM_MOUSEMOVE, 1, MAKELPARAM(t / 4, 7));  // the pen is down
    clock_.advance(20);
  }
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(8, 9));
  EXPECT_EQ(customEvents(), (std::vector<Args>{ints({28, h, 5, 6, 0}), ints({28, h, 0, 7, 1}), ints({28, h, 15, 7, 1}),
                                               ints({28, h, 30, 7, 1}), ints({28, h, 8, 9, 2})}));
}

TEST_F(CustomItems, JavasTraversalAnswersMoveTheFocusOnlyWhenItDidNotTraverseInside) {
  nativeui::nativeForm_setCurrent(1, nativeui::kKindForm);
  const int32_t a = create(10, 10, 60, 30);
  const int32_t b = create(10, 10, 60, 30);
  create(10, 10, 60, 30);  // a third, so that the tab order around the first does not wrap to b
  HWND wa = custom(a)->getHwnd();
  HWND wb = custom(b)->getHwnd();
  ASSERT_EQ(GetFocus(), wa) << "the first item takes the focus";
  EXPECT_TRUE(custom(a)->traverseIn());
  customEvents();
  // The answer to the request that came with the focus keeps the focus where it is.
  nativeui::nativeForm_customItemOp2(a, 0, 0);
  EXPECT_EQ(GetFocus(), wa);
  EXPECT_FALSE(custom(a)->traverseIn());
  // Down: Java first traverses inside, then lets the focus go on to the next item, which hears
  // that it came from above; the item left hears that it lost the focus.
  SendMessageW(wa, WM_KEYDOWN, VK_DOWN, 1);
  nativeui::nativeForm_customItemOp2(a, 1, 6);
  EXPECT_EQ(GetFocus(), wa);
  nativeui::nativeForm_customItemOp2(a, 0, 6);
  EXPECT_EQ(GetFocus(), wb);
  EXPECT_EQ(customEvents(), (std::vector<Args>{geometry(a, 6, wa), ints({33, a}), geometry(b, 6, wb)}));
  // An answer for an item that no longer has the focus does nothing.
  nativeui::nativeForm_customItemOp2(a, 0, 1);
  EXPECT_EQ(GetFocus(), wb);
  // Up out of the second: the first hears the focus came from below. Java traversing inside on
  // that first request still ends it, so NONE then gives the focus back to where it came from (the
  // second hears it came from above).
  nativeui::nativeForm_customItemOp2(b, 0, 6);
  nativeui::nativeForm_customItemOp2(b, 0, 1);
  EXPECT_EQ(GetFocus(), wa);
  nativeui::nativeForm_customItemOp2(a, 1, 1);
  nativeui::nativeForm_customItemOp2(a, 0, 0);
  EXPECT_EQ(GetFocus(), wb);
  EXPECT_EQ(customEvents(),
            (std::vector<Args>{ints({33, b}), geometry(a, 1, wa), ints({33, a}), geometry(b, 6, wb)}));
}

}  // namespace
}  // namespace vorn
