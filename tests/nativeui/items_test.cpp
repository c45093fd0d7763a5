// The item manager, the command manager and the simple widgets on the test's own thread, as the
// UI thread runs them: a form-like parent window with its soft-key bars, items made through the
// item manager, and keys injected through the stand-in's keyboard.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "kernel/ref.h"
#include "nativeui/choice_lists.h"
#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "tests/nativeui/form_managers.h"
#include "nativeui/nativeui_posters.h"
#include "nativeui/simple_items.h"
#include "tests/wince/ui_support.h"
#include "wince_ui_testing.h"

namespace vorn::nativeui {
namespace {

// Filled by parentProc and cleared in SetUp, so each test sees only the WM_COMMAND ids that
// reached its own form window, in the order they arrived.
std::vector<int> g_commands;  // WM_COMMAND ids the parent received

// Window procedure of the test form class: every WM_COMMAND id is logged, and those with
// notification code zero are also passed to the global command manager when one exists; every
// other message goes to the default procedure.
LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    g_commands.push_back(LOWORD(wParam));
    // The high word is the notification code, and zero means a menu or accelerator command, so
    // control notifications are logged but never forwarded.
    if (g_commandManager != nullptr && HIWORD(wParam) == 0) g_commandManager->onCommand(LOWORD(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Builds a CommandInfo from the four fields the ordering and soft-key code read; the label
// defaults to a one-letter text so that tests about order alone need not name it.
CommandInfo command(int32_t id, int32_t type, int32_t priority, const char16_t* label = u"c") {
  CommandInfo c;
  c.id = id;
  c.type = type;
  c.priority = priority;
  c.label = label;
  return c;
}

// Reduces a list to its ids so that expectations compare order alone, whatever the labels, types
// and priorities.
std::vector<int32_t> ids(const std::vector<CommandInfo>& list) {
  std::vector<int32_t> out;
  for (const CommandInfo& c : list) out.push_back(c.id);
  return out;
}

// Reads a toolbar button's text by command id; the buffer starts zeroed and cchText is one less
// than its size, so the result stays terminated and a failed query yields an empty string.
std::u16string buttonText(HWND bar, int id) {
  char16_t text[64] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = reinterpret_cast<LPWSTR>(text);
  info.cchText = 63;
  SendMessageW(bar, TB_GETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
  return text;
}

// Collects each menu entry's text by position (TRUE selects by position), in menu order; an entry
// whose query fails leaves an empty string at its index.
std::vector<std::u16string> menuTexts(HMENU menu) {
  std::vector<std::u16string> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char16_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = reinterpret_cast<LPWSTR>(text);
    info.cch = 63;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    out.push_back(text);
  }
  return out;
}

// GetWindowRect gives screen coordinates; mapping from the desktop (nullptr) to the parent
// converts both corners, passed as two POINTs, into the parent's client coordinates.
RECT rectInParent(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// SIF_ALL fills range, page and position in one call, which the scroll tests compare with item
// rectangles.
SCROLLINFO scrollInfo(HWND hwnd) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd, SB_VERT, &si);
  return si;
}

// A form window as the UI thread has it: the work area less the soft-key strip, its command
// manager (with the three bars) and its item manager.
class Items : public FormManagersTest {
 protected:
  // The brush is given as a system colour index plus one, the usual Win32 form; the form covers
  // formRect(), is handed to the fixture's managers by manage, and the command log is cleared last
  // so messages sent during setup do not count.
  void SetUp() override {
    uitest::registerClass(u"ItemsTestForm", parentProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    const RECT r = formRect();
    form_ = CreateWindowExW(0, u"ItemsTestForm", u"Items", WS_VISIBLE, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    // An assertion in SetUp ends the test, so no test body runs without a form.
    ASSERT_NE(form_, nullptr);
    manage(form_);
    g_commands.clear();
  }
  // The managers are detached before the form is destroyed, and the launcher table, kept by free
  // functions outside the fixture, is reset so entries set by one test do not reach the next.
  void TearDown() override {
    unmanage();
    DestroyWindow(form_);
    nativeForm_resetLauncherMenuForTesting();
  }

  // The length is counted in char16_t units without the terminator; if the created item is not a
  // NativeStringItem, the test records a failure and gets nullptr back.
  NativeStringItem* text(const char16_t* s, int32_t appearance = kPlain, int32_t layout = 0) {
    auto* item = itemAs<NativeStringItem>(
        items_->createStringItem(s, static_cast<int32_t>(std::char_traits<char16_t>::length(s)), appearance, layout));
    EXPECT_NE(item, nullptr);
    return item;
  }
  // Client height of the form, which the scroll tests expect to be the scroll bar's page.
  int32_t page() const {
    RECT r{};
    GetClientRect(form_, &r);
    return r.bottom - r.top;
  }

  HWND form_ = nullptr;
};

// ---- Command order ----

TEST(CommandOrder, RankThenPriorityStableAndConsistentAtTheEndsOfInt) {
  // Types numbered from 1 in this order, so SCREEN is 1 and ITEM 8; the cases show the ordering
  // ranks types by something other than these numbers, as OK (4) sorts before SCREEN (1).
  enum { SCREEN = 1, BACK, CANCEL, OK, HELP, STOP, EXIT, ITEM };
  // Each case states whether a sorts strictly before b.
  struct Case {
    CommandInfo a, b;
    bool less;
  } cases[] = {
      {command(1, OK, 9), command(2, SCREEN, 1), true},        // OK before a lower-priority SCREEN
      {command(1, SCREEN, 1), command(2, SCREEN, 2), true},    // lower priority first
      {command(1, EXIT, 0), command(2, HELP, 0), false},       // EXIT after HELP
      {command(1, HELP, 0), command(2, EXIT, 0), true},
      {command(1, ITEM, 0), command(2, CANCEL, 0), true},      // ITEM 3, CANCEL 4
      {command(1, BACK, 0), command(2, STOP, 0), true},
      {command(1, SCREEN, INT_MIN), command(2, SCREEN, INT_MAX), true},  // a subtraction overflows here
      {command(1, SCREEN, INT_MAX), command(2, SCREEN, INT_MIN), false},
      {command(1, SCREEN, 5), command(2, SCREEN, 5), false},   // ties are not less either way
  };
  // The message prints type and priority of both sides so a failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(commandLess(c.a, c.b), c.less) << c.a.type << "/" << c.a.priority << " vs " << c.b.type << "/"
                                             << c.b.priority;
  }
  // Ties keep their order, also in lists longer than an insertion sort's run.
  std::vector<CommandInfo> list;
  // Type depends on i modulo 3 and priority on i modulo 2, so the pattern repeats every six ids
  // and makes four tie groups of 7, 7, 13 and 13 commands, each created in rising id order.
  for (int32_t i = 0; i < 40; ++i) list.push_back(command(i, i % 3 == 0 ? SCREEN : EXIT, i % 2 == 0 ? INT_MIN : INT_MAX));
  sortCommands(list);
  // For each neighbouring pair the later must not sort before the earlier, and where the two tie
  // the smaller, earlier-created id must still come first, which only a stable sort keeps.
  for (size_t i = 1; i < list.size(); ++i) {
    ASSERT_FALSE(commandLess(list[i], list[i - 1])) << i;
    if (!commandLess(list[i - 1], list[i])) {
      EXPECT_LT(list[i - 1].id, list[i].id) << "tie out of order at " << i;
    }
  }
}

// Same id with different type, priority and label counts as equal; a different id, or a list
// against an empty one, does not.
TEST(CommandOrder, ListsAreEqualByIdsAlone) {
  EXPECT_TRUE(commandListsEqual({command(1, 1, 0, u"a")}, {command(1, 4, 9, u"b")}));
  EXPECT_FALSE(commandListsEqual({command(1, 1, 0)}, {command(2, 1, 0)}));
  EXPECT_FALSE(commandListsEqual({command(1, 1, 0)}, {}));
}

// ---- Soft keys and menus ----

TEST_F(Items, OneTwoAndThreeCommandsOnTheSoftKeysAndTheMenu) {
  // Both bars must exist before any commands are set.
  HWND b128 = commands_->bar(128);
  HWND b129 = commands_->bar(129);
  ASSERT_NE(b128, nullptr);
  ASSERT_NE(b129, nullptr);
  // This value comes back as the second field of each resolved command event below.
  commands_->displayablePeer = 42;
  // A single screen command shows bar 129 and sits on its left key.
  commands_->setScreenCommands({command(11, 1, 2, u"Second")});
  EXPECT_TRUE(IsWindowVisible(b129));
  EXPECT_EQ(buttonText(b129, kLeftSoftKeyId), u"Second");
  EXPECT_EQ(commands_->resolveCommand(kRightSoftKeyId), CommandEvent{}) << "one command: the right key does nothing";
  // Sorted by priority, First (1) takes the left key and Second (2) the right; each key resolves
  // to the peer and the command id.
  commands_->setScreenCommands({command(11, 1, 2, u"Second"), command(12, 1, 1, u"First")});
  EXPECT_EQ(buttonText(b129, kLeftSoftKeyId), u"First");
  EXPECT_EQ(buttonText(b129, kRightSoftKeyId), u"Second");
  EXPECT_EQ(commands_->resolveCommand(kRightSoftKeyId), (CommandEvent{kEventCommand, 42, 11}));
  EXPECT_EQ(commands_->resolveCommand(kLeftSoftKeyId), (CommandEvent{kEventCommand, 42, 12}));
  // With four commands Ok (type 4) ranks first and takes the left key of bar 128, the right key
  // becomes Menu, and the rest fill the menu in sorted order, Exit (type 7) last.
  commands_->setScreenCommands({command(11, 1, 2, u"Second"), command(12, 1, 1, u"First"), command(13, 7, 0, u"Exit"),
                                command(14, 4, 9, u"Ok")});
  EXPECT_TRUE(IsWindowVisible(b128));
  EXPECT_FALSE(IsWindowVisible(b129));
  EXPECT_EQ(buttonText(b128, kLeftSoftKeyId), u"Ok");
  EXPECT_EQ(buttonText(b128, kRightSoftKeyId), u"Menu");
  EXPECT_EQ(menuTexts(commands_->commandMenu()), (std::vector<std::u16string>{u"First", u"Second", u"Exit"}));
  EXPECT_EQ(commands_->resolveCommand(kRightSoftKeyId), CommandEvent{}) << "the menu opens by itself";
  EXPECT_EQ(commands_->resolveCommand(999), CommandEvent{}) << "neither a screen command nor a focused item";

  // F2 opens the menu, Down moves to the second entry, Enter chooses it: its id reaches the form.
  SetActiveWindow(form_);
  // Injected keys go to the active window, so the form is made active first.
  WinceUi_KeyPress(VK_F2);
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  // F1 sends the left soft key's id to the form after the menu choice.
  WinceUi_KeyPress(VK_F1);
  // The injected keys wait in the queue until this pump delivers them.
  uitest::pumpWaiting();
  // 11 is Second, the second menu entry after First.
  EXPECT_EQ(g_commands, (std::vector<int>{11, kLeftSoftKeyId}));
}

TEST_F(Items, TheListSelectCommandNeverShows) {
  // The command with the empty label and id 1 is left out of merged(), and the two that stay give
  // the two-key bar.
  commands_->setScreenCommands({command(1, 1, 0, u""), command(2, 1, 3, u"A"), command(3, 1, 4, u"B")});
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(IsWindowVisible(commands_->bar(129)));
}

TEST_F(Items, ItemCommandsShowOnlyWhileTheirItemHasTheFocus) {
  commands_->setScreenCommands({command(1, 1, 0, u"Screen")});
  // The first of the two items takes the focus as it is created.
  NativeStringItem* a = text(u"a");
  NativeStringItem* b = text(u"b");
  ASSERT_EQ(GetFocus(), a->getHwnd()) << "the first focusable item takes the focus";
  // Commands added for b appear in merged() only while b's window has the focus.
  commands_->addItemCommand(b, command(7, 8, 0, u"OfB"));
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{1})) << "b has no focus";
  SetFocus(b->getHwnd());
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{1, 7}));
  // An item command resolves to kEventItemCommand with b's handle, the word form of the address of
  // its NativeItem part, instead of the screen peer.
  EXPECT_EQ(commands_->resolveCommand(7), (CommandEvent{kEventItemCommand, static_cast<int32_t>(wordFromPointer(static_cast<NativeItem*>(b))), 7}));
  commands_->addItemCommand(b, command(8, 4, 0, u"Ok"));
  // The Ok type ranks ahead of the screen command and the item command type after it, giving 8, 1,
  // 7.
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{8, 1, 7}));
  SetFocus(a->getHwnd());
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{1}));
  SetFocus(b->getHwnd());
  // Set by hand so that the removal below can be seen to clear it.
  b->defaultCommandId = 8;
  commands_->removeItemCommand(b, 8);
  EXPECT_EQ(b->defaultCommandId, 0) << "removing the default command clears it";
  SetFocus(form_);
  EXPECT_EQ(ids(commands_->merged()), (std::vector<int32_t>{1})) << "focus on the form drops the item's commands";
  // An item that goes takes its commands off the screen.
  SetFocus(b->getHwnd());
  ASSERT_EQ(commands_->focusedItem(), b);
  // A null item with count 1 removes the item at b's index; removing the focused item clears
  // focusedItem.
  items_->insertItem(nullptr, items_->indexOf(b), 1);
  EXPECT_EQ(commands_->focusedItem(), nullptr);
}

TEST_F(Items, LauncherTableRefusesWhatDoesNotFit) {
  nativeForm_setLauncherMenuCounts(21, 0, 0);  // beyond the 20 entries: refused
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(0, u"x", 1, 0, 0), 0);
  nativeForm_setLauncherMenuCounts(3, 2, 2);  // F + G beyond the total: refused
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(0, u"x", 1, 0, 0), 0);
  nativeForm_setLauncherMenuCounts(3, 1, 1);
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(3, u"x", 1, 0, 0), 0) << "index equal to the total";
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(-1, u"x", 1, 0, 0), 0);
  // With a total of three, indexes 0 to 2 are accepted and each first call returns 1.
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(0, u"Run", 1, 1, 0), 1);
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(0, u"Run", 1, 1, 0), 0) << "entry 0 with the same label";
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(1, u"Info", 2, 2, 0), 1);
  EXPECT_EQ(nativeForm_setLauncherMenuEntry(2, u"Open", 3, 0, 0), 1);
  // A launcher command switches the layout: the left key is entry F + G, grey until a command
  // matches it.
  commands_->setScreenCommands({command(1, 1, kLauncherPriority, u"Launch"), command(2, 1, 1, u"Run"),
                                command(3, 1, 5, u"Other")});
  // The command with kLauncherPriority switches launcher mode on.
  EXPECT_EQ(nativeForm_isLauncherMode(), 1);
  // F and G are both 1, so the left key shows entry 1 + 1 = 2, Open, though no command yet carries
  // that label.
  EXPECT_EQ(buttonText(commands_->bar(128), kLeftSoftKeyId), u"Open");
  EXPECT_EQ(commands_->resolveCommand(kLeftSoftKeyId).id, 2) << "no match: the first command";
  commands_->setScreenCommands({command(1, 1, kLauncherPriority, u"Launch"), command(2, 1, 3, u"Open"),
                                command(3, 1, 5, u"Other")});
  // Once a command is labelled Open, the left key resolves to it.
  EXPECT_EQ(commands_->resolveCommand(kLeftSoftKeyId).id, 2);
  commands_->setScreenCommands({command(4, 1, 4, u"Plain")});
  // A list without a launcher-priority command leaves launcher mode.
  EXPECT_EQ(nativeForm_isLauncherMode(), 0);
}

// ---- Items and layout ----

TEST_F(Items, SixteenStringItemsRemovedLeaveFifteenPooledAndTheSixteenthDestroyed) {
  // The windows are kept so their fate can be checked after their items are removed.
  std::vector<HWND> windows;
  for (int i = 0; i < 16; ++i) windows.push_back(text(u"pooled")->getHwnd());
  // Taken while item 0 lives, to show the handle stops resolving once the item is pooled.
  const uint32_t firstHandle = wordFromPointer(items_->itemAt(0));
  // All sixteen are removed in one call; the test expects fifteen hidden windows in the string
  // pool.
  EXPECT_EQ(items_->insertItem(nullptr, 0, 16), 1);
  EXPECT_EQ(items_->itemCount(), 0);
  EXPECT_EQ(items_->poolSize(ItemManager::kPoolString), 15u);
  EXPECT_FALSE(IsWindow(windows[15])) << "the pool was full";
  // Pooled windows still exist but are hidden.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(IsWindow(windows[static_cast<size_t>(i)]) && !IsWindowVisible(windows[static_cast<size_t>(i)]));
  EXPECT_EQ(items_->itemFromHandle(firstHandle), nullptr) << "a pooled item is no live item";
  // The next string item comes from the pool (its last window), shown again.
  NativeStringItem* again = text(u"again");
  // The pool hands out the window it received most recently.
  EXPECT_EQ(again->getHwnd(), windows[14]);
  EXPECT_TRUE(IsWindowVisible(again->getHwnd()));
  EXPECT_EQ(items_->poolSize(ItemManager::kPoolString), 14u);
  // clear() empties the pool as well and destroys the pooled windows.
  items_->clear();
  EXPECT_EQ(items_->poolSize(ItemManager::kPoolString), 0u);
  EXPECT_FALSE(IsWindow(windows[0]));
}

TEST_F(Items, InsertClampsIndexAndCountAndTakesTheItemFromWhereItStands) {
  NativeStringItem* a = text(u"a");
  NativeStringItem* b = text(u"b");
  NativeStringItem* c = text(u"c");
  // Count 0 removes nothing; a is taken from index 0 first, so b and c shift down and a lands at
  // index 2.
  EXPECT_EQ(items_->insertItem(a, 2, 0), 1);  // a was first, not last
  EXPECT_EQ(items_->itemAt(0), b);
  EXPECT_EQ(items_->itemAt(1), c);
  EXPECT_EQ(items_->itemAt(2), a);
  // From b, c, a the null item removes one item at index 0, after -5 is raised to 0, leaving c, a.
  EXPECT_EQ(items_->insertItem(nullptr, -5, 1), 1);  // clamped to index 0
  EXPECT_EQ(items_->itemCount(), 2);
  EXPECT_EQ(items_->itemAt(0), c);
  // From index 1 the huge count covers only a, leaving c alone.
  EXPECT_EQ(items_->insertItem(nullptr, 1, INT_MAX), 1);  // count clamped to what is there
  EXPECT_EQ(items_->itemCount(), 1);
  // An index past the end still returns 1 and removes nothing.
  EXPECT_EQ(items_->insertItem(nullptr, INT_MAX, INT_MAX), 1);
  EXPECT_EQ(items_->itemCount(), 1);
}

TEST_F(Items, ScrollRangeFollowsTheContentAndScrollingStaysWithinItFromTopMinusFive) {
  // One short item fits the page, so there is no bar and the range is 0 to 0.
  NativeStringItem* first = text(u"first");
  EXPECT_FALSE(items_->scrollBarShown());
  SCROLLINFO si = scrollInfo(form_);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 0);
  NativeItem* last = first;
  while (!items_->scrollBarShown()) last = text(u"more");
  si = scrollInfo(form_);
  const RECT top = rectInParent(first->getHwnd());
  const RECT bottom = rectInParent(last->getHwnd());
  // The range is the content's extent plus 5 pixels each side, from the first item's top minus 5
  // to the last item's bottom plus 5.
  EXPECT_EQ(si.nMin, top.top - 5);
  EXPECT_EQ(si.nMax, bottom.bottom + 5);
  EXPECT_EQ(static_cast<int32_t>(si.nPage), page());
  EXPECT_EQ(si.nPos, 0);
  // Beyond the end: max - page + 1, the windows moved by as much as the bar.
  nativeForm_scrollBy(form_, 10000);
  si = scrollInfo(form_);
  const int32_t end = si.nMax - static_cast<int32_t>(si.nPage) + 1;
  EXPECT_EQ(si.nPos, end);
  // Items move up by exactly the scroll position.
  EXPECT_EQ(rectInParent(first->getHwnd()).top, top.top - end);
  nativeForm_scrollBy(form_, -10000);
  // Scrolling far back stops at nMin, and the items return by the same amount.
  EXPECT_EQ(scrollInfo(form_).nPos, si.nMin);
  EXPECT_EQ(rectInParent(first->getHwnd()).top, top.top - si.nMin);

  // With a ticker the content starts at 0, so the range starts at -5, and scrolling up reaches it.
  items_->createTicker(u"news", 4, -1);
  si = scrollInfo(form_);
  EXPECT_EQ(si.nMin, -5);
  // The expected 45 is the way from position 40 back to -5, which the items must follow pixel for
  // pixel.
  nativeForm_scrollBy(form_, 40);
  const RECT before = rectInParent(first->getHwnd());
  nativeForm_scrollBy(form_, -1000);
  EXPECT_EQ(scrollInfo(form_).nPos, -5);
  EXPECT_EQ(rectInParent(first->getHwnd()).top, before.top + 45) << "the windows moved with the bar";
}

// A Form scrolled down and then replaced by a List: the List fills the form window from the top.
TEST_F(Items, ClearingAScrolledFormLaysTheNextScreenOutFromTheTop) {
  while (!items_->scrollBarShown()) text(u"more");
  nativeForm_scrollBy(form_, 10000);
  ASSERT_GT(scrollInfo(form_).nPos, 0);
  // clear() resets range and position to zero along with hiding the bar.
  items_->clear();
  EXPECT_FALSE(items_->scrollBarShown());
  const SCROLLINFO si = scrollInfo(form_);
  EXPECT_EQ(si.nPos, 0);
  EXPECT_EQ(si.nMax, 0);
  // A list created after clear() spans the whole client height, top to bottom, not an offset left
  // from the old scroll.
  NativeItem* list = items_->createList(kImplicit);
  ASSERT_NE(list, nullptr);
  RECT client{};
  GetClientRect(form_, &client);
  const RECT r = rectInParent(list->getHwnd());
  EXPECT_EQ(r.top, client.top);
  EXPECT_EQ(r.bottom, client.bottom);
}

TEST_F(Items, AlignmentIsCarriedUntilAnItemBringsItsOwn) {
  // Layout 2 aligns right, 3 centres and 1 aligns left; an item given 0 takes the alignment of the
  // one before.
  NativeStringItem* right = text(u"r", kPlain, 2);
  NativeStringItem* carried = text(u"carried");
  NativeStringItem* center = text(u"c", kPlain, 3);
  NativeStringItem* left = text(u"l", kPlain, 1);
  NativeStringItem* after = text(u"after");
  const int32_t usable = items_->usableWidth();
  auto x = [](NativeItem* i) { return rectInParent(i->getHwnd()).left; };
  auto w = [](NativeItem* i) {
    RECT r = rectInParent(i->getHwnd());
    return r.right - r.left;
  };
  // Right alignment puts the left edge at 3 + usable - width; with a usable width of 228 and a
  // width of 40 that is 191.
  EXPECT_EQ(x(right), 3 + usable - w(right));
  EXPECT_EQ(x(carried), 3 + usable - w(carried));
  // Centring divides in integers: usable 228 and width 41 give 3 + 187 / 2 = 96.
  EXPECT_EQ(x(center), 3 + (usable - w(center)) / 2);
  EXPECT_EQ(x(left), 3);
  // after carries the left alignment of l.
  EXPECT_EQ(x(after), 3);
  // Items follow each other 5 pixels apart.
  EXPECT_EQ(rectInParent(carried->getHwnd()).top, rectInParent(right->getHwnd()).bottom + 5);
}

TEST_F(Items, LabelsSitAboveTheirItemAndAreMadeOnce) {
  NativeStringItem* item = text(u"value");
  // The first label creates a window, stored in labelWindow.
  items_->setItemLabel(item, u"Name", -1);
  HWND label = item->labelWindow;
  ASSERT_NE(label, nullptr);
  const RECT l = rectInParent(label);
  const RECT r = rectInParent(item->getHwnd());
  // The label starts 5 pixels down; the item starts a 1-pixel gap plus the 5-pixel item spacing
  // below the label.
  EXPECT_EQ(l.top, 5);
  EXPECT_EQ(r.top, l.bottom + 1 + 5);
  RECT rect{};
  // getItemRect gives screen coordinates, hence the mapping into the form.
  item->getItemRect(&rect);
  MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.top, l.top) << "the item's rectangle covers its label";
  EXPECT_EQ(rect.right, std::max(l.right, r.right));
  // Setting a label again reuses the existing window.
  items_->setItemLabel(item, u"Name", 4);
  EXPECT_EQ(item->labelWindow, label);
  items_->setItemLabel(item, u"", 0);
  EXPECT_EQ(item->labelWindow, label) << "an empty label keeps its window";
  EXPECT_TRUE(IsWindow(label));
  // Removing the item destroys its label window too.
  items_->insertItem(nullptr, 0, 1);
  EXPECT_FALSE(IsWindow(label)) << "the label goes with its item";
}

TEST_F(Items, StringItemsMeasureTheirTextAndBreakWordsThatDoNotFit) {
  // An empty text gives a 2 by 2 client, so anything larger shows the text was measured.
  NativeStringItem* shortText = text(u"Hi");
  RECT r{};
  GetClientRect(shortText->getHwnd(), &r);
  EXPECT_GT(r.right, 2) << "a text under 16 characters is measured too";
  EXPECT_GT(r.bottom, 2);
  NativeStringItem* empty = text(u"");
  GetClientRect(empty->getHwnd(), &r);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.bottom, 2);
  // The button appearance adds 6 to both width and height of the same text.
  NativeStringItem* button = text(u"Hi", kButton);
  RECT b{};
  GetClientRect(button->getHwnd(), &b);
  GetClientRect(shortText->getHwnd(), &r);
  EXPECT_EQ(b.right, r.right + 6);
  EXPECT_EQ(b.bottom, r.bottom + 6);
  // Sixty W without a space cannot fit; a line break is put inside the word and the width stays
  // within usableWidth, and the forty CJK characters below, also without spaces, are broken the
  // same way.
  const std::u16string word(60, u'W');
  NativeStringItem* wide = text(word.c_str());
  EXPECT_NE(wide->displayText().find(u'\n'), std::u16string::npos) << "the word is broken inside";
  GetClientRect(wide->getHwnd(), &r);
  EXPECT_LE(r.right, items_->usableWidth());
  NativeStringItem* cjk = text(std::u16string(40, u'\u4E2D').c_str());
  EXPECT_NE(cjk->displayText().find(u'\n'), std::u16string::npos);
  GetClientRect(cjk->getHwnd(), &r);
  EXPECT_LE(r.right, items_->usableWidth());
}

TEST_F(Items, ImageItemsTakeTheImageSizePlusTheButtonFrame) {
  // A null bitmap gives a zero-width client even though 30 by 30 is passed.
  NativeItem* none = items_->createImageItem(nullptr, 30, 30, kPlain, 0);
  RECT r{};
  GetClientRect(none->getHwnd(), &r);
  EXPECT_EQ(r.right, 0) << "no image: no size";
  HDC screen = GetDC(nullptr);
  // The screen DC is released once the bitmap exists; the bitmap is deleted only after clear(),
  // when no item uses it.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 10);
  ReleaseDC(nullptr, screen);
  NativeItem* button = items_->createImageItem(bitmap, 20, 10, kButton, 0);
  GetClientRect(button->getHwnd(), &r);
  // The same 6 as for button text: 20 by 10 becomes 26 by 16.
  EXPECT_EQ(r.right, 26);
  EXPECT_EQ(r.bottom, 16);
  items_->clear();
  DeleteObject(bitmap);
}

TEST_F(Items, SpacersTakeTheirSizeAndNeverTheFocus) {
  // A spacer takes exactly the size given, and as the only item it leaves nothing focused.
  NativeItem* spacer = items_->createSpacer(40, 30, 0);
  RECT r{};
  GetClientRect(spacer->getHwnd(), &r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);
  EXPECT_EQ(items_->focused(), nullptr);
  EXPECT_NE(GetFocus(), spacer->getHwnd());
}

TEST_F(Items, TheTickerRunsTwoPixelsATickAsOneLineAndComesBackFromTheRight) {
  // The line break becomes a space so the ticker runs as one line.
  auto* ticker = itemAs<NativeTicker>(items_->createTicker(u"a\nb", 3, -1));
  ASSERT_NE(ticker, nullptr);
  EXPECT_EQ(ticker->text(), u"a b");
  EXPECT_EQ(items_->itemAt(0), ticker) << "first, whatever came before";
  RECT client{};
  GetClientRect(ticker->getHwnd(), &client);
  // The offset starts at the client width, just beyond the right edge.
  EXPECT_EQ(ticker->offset(), client.right);
  // Each tick moves the text 2 pixels left, so ten ticks give client.right - 20.
  for (int i = 0; i < 10; ++i) SendMessageW(ticker->getHwnd(), WM_TIMER, kTickerTimerId, 0);
  EXPECT_EQ(ticker->offset(), client.right - 20);
  // The third argument is a position: kept when the last argument is false, replaced by the right
  // edge when it is true.
  ticker->setText(u"x", 1, 17, false);
  EXPECT_EQ(ticker->offset(), 17) << "a stored position is resumed";
  ticker->setText(u"x", 1, 17, true);
  EXPECT_EQ(ticker->offset(), client.right) << "a restart enters from the right";
  // At -200 the one-character text is past the left edge; the forced repaint puts it back at the
  // client width.
  ticker->setText(u"x", 1, -200, false);
  UpdateWindow(ticker->getHwnd());
  InvalidateRect(ticker->getHwnd(), nullptr, TRUE);
  UpdateWindow(ticker->getHwnd());
  EXPECT_EQ(ticker->offset(), client.right - client.left) << "the text left completely: in again from the right";
  EXPECT_EQ(GetFocus() == ticker->getHwnd(), false);
}

TEST_F(Items, DownAndUpMoveTheFocusItemByItemScrollingAndStopAtTheEnds) {
  std::vector<NativeStringItem*> list;
  // Fourteen items overflow the page so focus moves must scroll.
  for (int i = 0; i < 14; ++i) list.push_back(text(u"line of the form"));
  ASSERT_TRUE(items_->scrollBarShown());
  ASSERT_EQ(GetFocus(), list[0]->getHwnd());
  size_t at = 0;
  // Down is pressed until the last item has the focus, at most 30 times so a stuck focus fails
  // instead of looping; after each press the focused item must be in the list and wholly inside
  // the page.
  for (int step = 0; step < 30 && at + 1 < list.size(); ++step) {
    WinceUi_KeyPress(VK_DOWN);
    uitest::pumpWaiting();
    auto it = std::find_if(list.begin(), list.end(), [](NativeStringItem* i) { return i->getHwnd() == GetFocus(); });
    ASSERT_NE(it, list.end());
    at = static_cast<size_t>(it - list.begin());
    const RECT r = rectInParent(GetFocus());
    EXPECT_GE(r.top, 0) << "focused item " << at << " visible";
    EXPECT_LE(r.bottom, page()) << "focused item " << at << " visible";
  }
  EXPECT_EQ(at, list.size() - 1);
  // Reaching the last item must have scrolled the form down.
  const int32_t position = scrollInfo(form_).nPos;
  EXPECT_GT(position, 0);
  WinceUi_KeyPress(VK_DOWN);  // the tab order wraps to the first item: nothing happens
  uitest::pumpWaiting();
  EXPECT_EQ(GetFocus(), list.back()->getHwnd());
  // Up moves the focus back by one item.
  WinceUi_KeyPress(VK_UP);
  uitest::pumpWaiting();
  EXPECT_EQ(GetFocus(), list[list.size() - 2]->getHwnd());
}

TEST_F(Items, AnItemTallerThanThePageScrollsByAThirdBeforeTheFocusMoves) {
  std::u16string tall;
  // Forty five-character words make 200 characters, and doubling three times gives 1600, taller
  // than the page.
  for (int i = 0; i < 40; ++i) tall += u"word ";
  for (int i = 0; i < 3; ++i) tall += tall;
  NativeStringItem* big = text(tall.c_str());
  NativeStringItem* next = text(u"next");
  ASSERT_GT(rectInParent(big->getHwnd()).bottom, page());
  // The tall item is first and already focused, so Down keeps the focus on it and scrolls instead.
  WinceUi_KeyPress(VK_DOWN);
  uitest::pumpWaiting();
  EXPECT_EQ(GetFocus(), big->getHwnd());
  // A third of the page in integer division; a page of 268 gives 89.
  EXPECT_EQ(scrollInfo(form_).nPos, page() / 3);
  (void)next;
}

TEST_F(Items, CheckedConversionsAndHandlesOfLiveItemsOnly) {
  NativeStringItem* item = text(u"x");
  NativeItem* spacer = items_->createSpacer(1, 1, 0);
  // itemAs gives nullptr for the wrong type and the same item for the right one.
  EXPECT_EQ(itemAs<NativeImageItem>(item), nullptr);
  EXPECT_EQ(itemAs<NativeSpacer>(spacer), spacer);
  // The handle is the address of the item's NativeItem part.
  const uint32_t handle = wordFromPointer(static_cast<NativeItem*>(item));
  EXPECT_EQ(items_->itemFromHandle(handle), item);
  // Only the exact handle of a live item resolves; an address 8 bytes off, the widget's address
  // and zero give nullptr.
  EXPECT_EQ(items_->itemFromHandle(handle + 8), nullptr);
  EXPECT_EQ(items_->itemFromHandle(wordFromPointer(item)), nullptr) << "the widget's own address is no handle";
  EXPECT_EQ(items_->itemFromHandle(0), nullptr);
}

TEST(CustomItemSize, PreferredWithinLimitsElseAvailableOrTwoThirds) {
  const RECT client{0, 0, 240, 268};  // two thirds: 178; available: 234 (228 + 6 without margins)
  // Each case holds the minimum, preferred size, layout and the expected width and height.
  struct Case {
    int32_t minW, minH, prefW, prefH, layout, width, height;
  } cases[] = {
      {10, 10, 100, 50, 0, 100, 50},
      {10, 10, 0, 0, 0, 234, 178},           // nothing preferred: all the width, two thirds high
      {10, 200, 0, 0, 0, 234, 200},          // the minimum height wins over two thirds
      {10, 10, 500, 300, 0, 234, 178},       // beyond the form: available width, two thirds
      {10, 10, 100, 50, 0x800, 234, 50},     // expanding
      {120, 60, 100, 50, 0, 120, 60},        // minimums
      {10, 10, 0, 0, kLayoutNoMargins, 240, 178},
  };
  // Traced on the cases: a preferred size inside the form and above the minimums is used as is; no
  // preference or one beyond the form gives the available 234 and two thirds of 268, 178; the
  // minimum height 200 beats 178; minimums 120 by 60 beat a smaller preference; the expanding case
  // widens to 234 but keeps height 50; kLayoutNoMargins gives the full 240.
  for (const Case& c : cases) {
    const SIZE s = customItemSize(client, c.minW, c.minH, c.prefW, c.prefH, c.layout);
    EXPECT_EQ(s.cx, c.width) << c.prefW << "x" << c.prefH;
    EXPECT_EQ(s.cy, c.height) << c.prefW << "x" << c.prefH;
  }
}

}  // namespace
}  // namespace vorn::nativeui
