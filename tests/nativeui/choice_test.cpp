// The List and ChoiceGroup widgets on the test's own thread, as the UI thread runs them: a
// form-like parent that reflects its children's notifications, widgets made through the item
// manager, and keys injected through the stand-in's keyboard.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>
#include <commctrl.h>
#include <wince_atl.h>

#include <string>
#include <vector>

#include "nativeui/choice_lists.h"
#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "tests/nativeui/form_managers.h"
#include "port/vorn_resources.h"
#include "tests/wince/ui_support.h"
#include "wince_ui_testing.h"

namespace vorn::nativeui {
namespace {

class TestForm : public ATL::CWindowImpl<TestForm, ATL::CWindow, ATL::CFrameWinTraits> {
 public:
  DECLARE_WND_CLASS(u"ChoiceTestForm")
  BEGIN_MSG_MAP(TestForm)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
};

std::vector<ItemIdRecord> records(std::initializer_list<std::pair<const char16_t*, int32_t>> rows) {
  std::vector<ItemIdRecord> out;
  for (const auto& [text, selected] : rows) {
    ItemIdRecord r;
    r.text = text;
    r.selected = selected;
    out.push_back(r);
  }
  return out;
}

template <class TList>
std::vector<int32_t> flags(const TList* list) {
  std::vector<int32_t> out;
  for (const ItemIdRecord& r : list->elements()) out.push_back(r.selected);
  return out;
}

template <class TList>
std::u16string texts(const TList* list) {
  std::u16string out;
  for (const ItemIdRecord& r : list->elements()) out += r.text + u",";
  return out;
}

int32_t itemCount(HWND list) { return static_cast<int32_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
int32_t mark(HWND list) { return static_cast<int32_t>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0)); }

class Choices : public FormManagersTest {
 protected:
  void SetUp() override {
    Vorn_programModule();  // the dialog templates
    RECT r = formRect();
    ASSERT_NE(form_.Create(nullptr, &r, u"Choices", WS_VISIBLE), nullptr);
    manage(form_.m_hWnd);
  }
  void TearDown() override {
    unmanage();
    form_.DestroyWindow();
    uitest::pumpWaiting();
  }

  NativeChoiceGroup* group(int32_t type, std::vector<ItemIdRecord> rows) {
    auto* g = itemAs<NativeChoiceGroup>(items_->createChoiceGroup(type, 0));
    EXPECT_NE(g, nullptr);
    if (g != nullptr) g->setElements(std::move(rows));
    uitest::pumpWaiting();
    return g;
  }
  NativeList* list(int32_t type, std::vector<ItemIdRecord> rows) {
    auto* l = itemAs<NativeList>(items_->createList(type));
    EXPECT_NE(l, nullptr);
    if (l != nullptr) l->setElements(std::move(rows));
    uitest::pumpWaiting();
    return l;
  }

  TestForm form_;
};

TEST_F(Choices, ExclusiveKeepsOneMarkAndIgnoresIndexesOutOfRange) {
  // Two flags from Java: the last one counts and the list shows one mark.
  NativeChoiceGroup* g = group(kExclusive, records({{u"a", 1}, {u"b", 0}, {u"c", 1}}));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->currentIndex(), 2);
  EXPECT_EQ(flags(g), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(itemCount(g->getHwnd()), 3);

  g->setSelected(0, 1);
  EXPECT_EQ(flags(g), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(g->currentIndex(), 0);
  for (int32_t bad : {-1, 3, 0x7fffffff, static_cast<int32_t>(0x80000000)}) g->setSelected(bad, 1);
  g->setSelected(1, 0);  // a flag other than 1 does nothing outside MULTIPLE
  g->setSelected(0, 1);  // the current, selected element: nothing changes
  EXPECT_EQ(flags(g), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(g->currentIndex(), 0);
}

TEST_F(Choices, UpdateElementReplacesInsertsDeletesClampsAndRecomputesTheCurrentIndex) {
  NativeChoiceGroup* g = group(kExclusive, records({{u"a", 0}, {u"b", 1}, {u"c", 0}}));
  ASSERT_NE(g, nullptr);
  HWND hwnd = g->getHwnd();
  struct Case {
    const char16_t* text;  // null: no String
    int32_t index, count;
    const char16_t* texts;
    int32_t current;
  } cases[] = {
      {u"B", 1, 1, u"a,B,c,", -1},            // a replacement: a new, unselected record
      {nullptr, 0, 1, u"B,c,", -1},
      {u"x", 99, 5, u"B,c,x,", -1},           // index past the end: appended
      {u"y", -4, 0, u"y,B,c,x,", -1},         // negative index: at the front
      {nullptr, 2, 0x7fffffff, u"y,B,", -1},  // count clamped to what there is
  };
  for (const Case& c : cases) {
    const std::u16string text = c.text == nullptr ? u"" : c.text;
    g->updateElement(text.data(), static_cast<int32_t>(text.size()), c.text != nullptr, nullptr, 0, 0, c.index,
                     c.count);
    EXPECT_EQ(texts(g), c.texts);
    EXPECT_EQ(itemCount(hwnd), static_cast<int32_t>(g->elements().size()));
    EXPECT_EQ(g->currentIndex(), c.current);
  }
  // The flags stay with the records and the current index follows them: selecting after an
  // update never leaves a second mark.
  g->setSelected(1, 1);
  g->updateElement(u"z", 1, true, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(g->currentIndex(), 2);
  g->setSelected(0, 1);
  EXPECT_EQ(flags(g), (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(Choices, EnterTogglesAMultipleRowAndSelectsAnExclusiveOne) {
  NativeChoiceGroup* multiple = group(kMultiple, records({{u"a", 0}, {u"b", 1}}));
  ASSERT_NE(multiple, nullptr);
  SetFocus(multiple->getHwnd());
  WinceUi_KeyPress(VK_RETURN);
  uitest::pumpWaiting();
  EXPECT_EQ(flags(multiple), (std::vector<int32_t>{1, 1}));
  WinceUi_KeyPress(VK_DOWN);  // stays in the group: row 1
  uitest::pumpWaiting();
  EXPECT_EQ(mark(multiple->getHwnd()), 1);
  EXPECT_EQ(GetFocus(), multiple->getHwnd());
  WinceUi_KeyPress(VK_RETURN);
  WinceUi_KeyPress(VK_RETURN);
  WinceUi_KeyPress(VK_RETURN);
  uitest::pumpWaiting();
  EXPECT_EQ(flags(multiple), (std::vector<int32_t>{1, 0}));

  NativeChoiceGroup* exclusive = group(kExclusive, records({{u"a", 1}, {u"b", 0}}));
  ASSERT_NE(exclusive, nullptr);
  SetFocus(exclusive->getHwnd());
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  WinceUi_KeyPress(VK_RETURN);  // again: still selected
  uitest::pumpWaiting();
  EXPECT_EQ(flags(exclusive), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(exclusive->currentIndex(), 1);
  // Down on the last row leaves the group for the next item (none: the focus stays).
  WinceUi_KeyPress(VK_DOWN);
  uitest::pumpWaiting();
  EXPECT_EQ(mark(exclusive->getHwnd()), 1);
}

TEST_F(Choices, ImplicitListSelectsTheRowEnterIsPressedOn) {
  NativeList* l = list(kImplicit, records({{u"one", 0}, {u"two", 1}, {u"three", 0}}));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(GetFocus(), l->getHwnd());
  EXPECT_EQ(mark(l->getHwnd()), 1) << "the selected element of an IMPLICIT list starts focused";
  WinceUi_KeyPress(VK_DOWN);
  WinceUi_KeyPress(VK_RETURN);
  uitest::pumpWaiting();
  EXPECT_EQ(flags(l), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(l->currentIndex(), 2);
  WinceUi_KeyPress(VK_UP);
  uitest::pumpWaiting();
  l->fireStateChanged();  // the row under the selection mark becomes the selection
  EXPECT_EQ(l->currentIndex(), 1);
  // A null command clears the select command.
  l->setSelectCommandId(7);
  l->setSelectCommand(nullptr);
  EXPECT_EQ(l->selectCommandId(), 0);
}

TEST_F(Choices, PopupShowsOneRowAndPooledGroupsComeBackEmpty) {
  NativeChoiceGroup* popup = group(kPopup, records({{u"a", 0}, {u"b", 0}, {u"c", 1}}));
  ASSERT_NE(popup, nullptr);
  RECT client{};
  GetClientRect(popup->getHwnd(), &client);
  EXPECT_EQ(client.bottom - client.top, itemLineHeight());
  RECT window{};
  GetWindowRect(popup->getHwnd(), &window);
  EXPECT_EQ(window.right - window.left, items_->usableWidth()) << "a centred group stays inside the form";
  EXPECT_EQ(popup->currentIndex(), 2);
  NativeChoiceGroup* multiple = group(kMultiple, records({{u"a", 0}, {u"b", 0}, {u"c", 1}}));
  ASSERT_NE(multiple, nullptr);
  GetClientRect(multiple->getHwnd(), &client);
  EXPECT_EQ(client.bottom - client.top, 3 * itemLineHeight()) << "every row shows; the form scrolls";

  items_->insertItem(nullptr, 0, 2);
  EXPECT_EQ(items_->poolSize(ItemManager::kPoolPopupChoice), 1u);
  EXPECT_EQ(items_->poolSize(ItemManager::kPoolChoice), 1u);
  EXPECT_TRUE(popup->elements().empty());
  EXPECT_EQ(group(kPopup, {}), popup) << "a POPUP group comes from its own pool";
}

TEST_F(Choices, AFocusedLongRowRunsTheMarqueeTwoPixelsATickPausingAtTheEnds) {
  std::u16string longText(200, u'w');
  NativeList* l = list(kImplicit, records({{longText.c_str(), 1}, {u"b", 0}}));
  ASSERT_NE(l, nullptr);
  UpdateWindow(l->getHwnd());
  uitest::pumpWaiting();
  ASSERT_EQ(l->marqueeText(), longText);
  for (int i = 0; i < kMarqueePause; ++i) SendMessageW(l->getHwnd(), WM_TIMER, kMarqueeTimerId, 0);
  EXPECT_EQ(l->marqueeOffset(), 0) << "1.5 s pause first";
  SendMessageW(l->getHwnd(), WM_TIMER, kMarqueeTimerId, 0);
  SendMessageW(l->getHwnd(), WM_TIMER, kMarqueeTimerId, 0);
  EXPECT_EQ(l->marqueeOffset(), -4);
  SetFocus(nullptr);
  EXPECT_TRUE(l->marqueeText().empty()) << "the marquee stops with the focus";
}

TEST_F(Choices, TapAndHoldOnAnImplicitRowSelectsItAndTakesTheTap) {
  NativeList* l = list(kImplicit, records({{u"a", 1}, {u"b", 0}, {u"c", 0}}));
  ASSERT_NE(l, nullptr);
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(l->getHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  WinceUi_SetGestureAnswer(GN_CONTEXTMENU);
  SendMessageW(l->getHwnd(), WM_LBUTTONDOWN, 1, MAKELPARAM(row.left + 5, row.top + 2));
  WinceUi_SetGestureAnswer(0);
  uitest::pumpWaiting();
  EXPECT_EQ(mark(l->getHwnd()), 2);
  EXPECT_EQ(l->currentIndex(), 2);
  EXPECT_EQ(flags(l), (std::vector<int32_t>{0, 0, 1}));
  // Below the rows: the list view has the tap and nothing is selected.
  SendMessageW(l->getHwnd(), WM_LBUTTONDOWN, 1, MAKELPARAM(5, row.bottom + 3 * itemLineHeight()));
  SendMessageW(l->getHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, row.bottom + 3 * itemLineHeight()));
  uitest::pumpWaiting();
  EXPECT_EQ(l->currentIndex(), 2);
}

TEST(LauncherIcons, ThePropertyIsComparedUnsignedAndClampedTo16And48) {
  struct Case {
    const char* value;
    int32_t size;
  } cases[] = {{"5", 16}, {"16", 16}, {"17", 17}, {"32", 32}, {"47", 47}, {"48", 48}, {"100", 48}, {"-1", 48},
               {"junk", 16}, {nullptr, 21}};
  for (const Case& c : cases) EXPECT_EQ(iconSizeFromProperty(c.value, 21), c.size) << (c.value ? c.value : "none");
  resetLauncherIconSizeForTesting();
  EXPECT_EQ(launcherIconSize(20), 20) << "without the property: the row height at the first call";
  EXPECT_EQ(launcherIconSize(30), 30) << "never below the current row height";
  EXPECT_EQ(launcherIconSize(10), 20);
  resetLauncherIconSizeForTesting();
}

// What the user does while the popup dialog is up: keys, then Done when `done`.
std::vector<UINT> g_popupKeys;
bool g_popupDone = false;
HWND g_popupSeen = nullptr;
int32_t g_popupFocusRow = -2;

void CALLBACK drivePopup(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_popupSeen = currentPopupDialog();
  if (HWND focus = GetFocus()) g_popupFocusRow = mark(focus);
  for (UINT key : g_popupKeys) WinceUi_KeyPress(key);
  if (g_popupDone && g_popupSeen != nullptr) SendMessageW(g_popupSeen, WM_COMMAND, IDOK, 0);
}

TEST_F(Choices, EnterOnAPopupOpensTheDialogWhereAChoiceSelectsAndDoneChangesNothing) {
  uitest::Watchdog watchdog(20);
  NativeChoiceGroup* popup = group(kPopup, records({{u"a", 0}, {u"b", 0}, {u"c", 1}}));
  ASSERT_NE(popup, nullptr);
  SetFocus(popup->getHwnd());

  g_popupKeys = {VK_UP, VK_RETURN};  // from the current row 2 up to row 1
  g_popupDone = false;
  SetTimer(nullptr, 0, 10, drivePopup);
  WinceUi_KeyPress(VK_RETURN);
  uitest::pumpWaiting();
  EXPECT_NE(g_popupSeen, nullptr) << "the dialog was up";
  EXPECT_EQ(g_popupFocusRow, 2) << "it opens on the current element";
  EXPECT_EQ(popup->currentIndex(), 1);
  EXPECT_EQ(flags(popup), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(currentPopupDialog(), nullptr);
  EXPECT_EQ(GetFocus(), popup->getHwnd()) << "the focus comes back to the group";

  g_popupKeys = {VK_DOWN};
  g_popupDone = true;
  g_popupSeen = nullptr;
  SetTimer(nullptr, 0, 10, drivePopup);
  popup->openPopup();
  EXPECT_NE(g_popupSeen, nullptr);
  EXPECT_EQ(popup->currentIndex(), 1) << "Done returns -1 and changes nothing";
  EXPECT_EQ(flags(popup), (std::vector<int32_t>{0, 1, 0}));

  // Without elements nothing opens.
  NativeChoiceGroup* empty = group(kPopup, {});
  g_popupSeen = nullptr;
  g_popupDone = true;
  SetTimer(nullptr, 0, 10, drivePopup);
  empty->openPopup();
  uitest::pumpWaiting();
  EXPECT_EQ(g_popupSeen, nullptr);
}

}  // namespace
}  // namespace vorn::nativeui
