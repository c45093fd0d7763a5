// The text editors on the test's own thread, as the UI thread runs them: a TextField and a TextBox
// made through the item manager, driven by the form window's text operations and by characters and
// keys through the stand-in's keyboard; what Java would receive is each editor's last commit.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <string>

#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "tests/nativeui/form_managers.h"
#include "nativeui/text_editor.h"
#include "tests/wince/ui_support.h"
#include "wince_ui_testing.h"

namespace vorn::nativeui {
namespace {

std::u16string windowText(HWND hwnd) {
  char16_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 255);
  return buffer;
}

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c == u'\r' ? std::string("\\r") : c == u'\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
  return out;
}

class TextEditors : public FormManagersTest {
 protected:
  void SetUp() override {
    uitest::registerClass(u"TextTestForm", DefWindowProcW, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    const RECT r = formRect();
    form_ = CreateWindowExW(0, u"TextTestForm", u"Text", WS_VISIBLE, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(form_, nullptr);
    manage(form_);
  }
  void TearDown() override {
    unmanage();
    DestroyWindow(form_);
    SipShowIM(SIPF_OFF);
  }

  // A focused TextField with these constraints, maximum size and initial text.
  NativeTextField* field(int32_t constraints, const char16_t* text, int32_t maxSize = 100) {
    auto* f = itemAs<NativeTextField>(items_->createTextField(0));
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return nullptr;
    f->setMaxSize(maxSize);
    f->setConstraints(constraints);
    f->setText(text, text == nullptr ? 0 : static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
    SetFocus(f->getHwnd());
    uitest::pumpWaiting();
    return f;
  }

  // Types the keys: characters as the input panel gives them, '\b' as the Backspace key, '\r' as
  // the Enter key, '\x7f' as the Delete key.
  static void type(const std::u16string& keys) {
    for (char16_t c : keys) {
      if (c == u'\b') {
        WinceUi_KeyPress(VK_BACK);
      } else if (c == u'\r') {
        WinceUi_KeyPress(VK_RETURN);
      } else if (c == 0x7F) {
        WinceUi_KeyPress(VK_DELETE);
      } else {
        WinceUi_Char(static_cast<WCHAR>(c));
      }
      uitest::pumpWaiting();
    }
  }

  HWND form_ = nullptr;
};

TEST(LineBreaks, TextAndPositionsMapBothWays) {
  const std::u16string control = controlTextOf(u"ab\ncd\n", 6);
  EXPECT_EQ(control, u"ab\r\ncd\r\n");
  EXPECT_EQ(javaTextOf(control), u"ab\ncd\n");
  EXPECT_EQ(javaTextOf(u"a\rb\n"), u"a\rb\n") << "a lone CR or LF stays";
  EXPECT_EQ(controlTextOf(nullptr, 3), u"");
  struct {
    int32_t java, controlPos;
  } cases[] = {{0, 0}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {99, 8}, {-1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(controlPositionOf(control, c.java), c.controlPos) << c.java;
    if (c.java >= 0 && c.java <= 6) {
      EXPECT_EQ(javaPositionOf(control, c.controlPos), c.java) << c.controlPos;
    }
  }
  EXPECT_EQ(javaPositionOf(control, 3), 2) << "between CR and LF counts as before the break";
}

TEST(LineBreaks, WholeTextsAgainstTheModes) {
  EXPECT_TRUE(textFitsMode(kTextNumeric, u"-12"));
  EXPECT_FALSE(textFitsMode(kTextNumeric, u"1-2"));
  EXPECT_FALSE(textFitsMode(kTextNumeric, u"1.5"));
  EXPECT_TRUE(textFitsMode(kTextDecimal, u"-1.5"));
  EXPECT_FALSE(textFitsMode(kTextDecimal, u"1.5.1"));
  EXPECT_TRUE(textFitsMode(kTextPhoneNumber, u"+1 (2)#*-3") == false);
  EXPECT_TRUE(textFitsMode(kTextPhoneNumber, u"+1(2)#*-3"));
  EXPECT_TRUE(textFitsMode(kTextAny, u"anything\n"));
}

// The typing table: mode, start text, caret (Java position, -1 the end), keys -> shown text and
// the last text Java received.
TEST_F(TextEditors, TypingTable) {
  struct Case {
    int32_t constraints;
    const char16_t* start;
    int32_t caret;
    std::u16string keys;
    std::u16string shown;
    std::u16string committed;
    int32_t maxSize = 100;
  } cases[] = {
      {kTextNumeric, u"12", -1, u"-", u"-12", u"-12"},
      {kTextNumeric, u"", -1, u"-", u"", u""},
      {kTextNumeric, u"-5", -1, u"\b", u"", u""},
      {kTextNumeric, u"-12", 0, u"7", u"-12", u"-12"},
      {kTextNumeric, u"1", -1, u"a2\r", u"12", u"12"},
      {kTextDecimal, u"1.5", -1, u".", u"1.5", u"1.5"},
      {kTextDecimal, u"-3", 0, u".", u"-3", u"-3"},
      {kTextDecimal, u"3", -1, u".25-", u"-3.25", u"-3.25"},
      {kTextPhoneNumber, u"", -1, u"a+1b(2)", u"+1(2)", u"+1(2)"},
      {kTextAny, u"ab", -1, u"\r", u"ab\r\n", u"ab\n"},
      {kTextAny, u"ab\ncd", 4, u"X", u"ab\r\ncXd", u"ab\ncXd"},
      {kTextEmailAddr, u"", -1, u"a@b.c", u"a@b.c", u"a@b.c"},
      {kTextAny | kTextPassword, u"", -1, u"abc", u"***", u"abc"},
      {kTextAny | kTextPassword, u"abc", -1, u"\b", u"**", u"ab"},
      {kTextAny | kTextPassword, u"abc", 1, u"\x7f", u"**", u"ac"},
      {kTextAny | kTextPassword, u"ab", -1, u"\r", u"**", u""},  // Enter swallowed: nothing committed
      {kTextNumeric | kTextPassword, u"12", -1, u"-x3", u"****", u"-123"},
      {kTextAny | kTextUneditable, u"ab", -1, u"c\b", u"ab", u"ab"},
      // The maximum size counts Java characters: "a\nb" is three however the control keeps it.
      {kTextAny, u"a\nb", -1, u"cd", u"a\r\nb", u"a\nb", 3},
      {kTextAny, u"a\nb", -1, u"cd", u"a\r\nbc", u"a\nbc", 4},
      {kTextAny | kTextPassword, u"ab", -1, u"cd", u"***", u"abc", 3},
      {kTextAny, u"x", -1, u"\x7f", u"x", u""},  // Delete at the end changes nothing: nothing committed
      {kTextAny, u"xy", 0, u"\x7f", u"y", u"y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.start) + " + " + narrow(c.keys) + " constraints " + std::to_string(c.constraints));
    NativeTextField* f = field(c.constraints, c.start, c.maxSize);
    ASSERT_NE(f, nullptr);
    if (c.caret >= 0) {
      const int32_t at = (c.constraints & kTextPassword) != 0 ? c.caret : controlPositionOf(windowText(f->getHwnd()), c.caret);
      SendMessageW(f->getHwnd(), EM_SETSEL, static_cast<WPARAM>(at), at);
    }
    type(c.keys);
    EXPECT_EQ(narrow(windowText(f->getHwnd())), narrow(c.shown));
    EXPECT_EQ(narrow(f->lastCommitted()), narrow(c.committed));
    if (!c.committed.empty()) {
      EXPECT_EQ(narrow(f->text()), narrow(c.committed));
    }
    items_->clear();
  }
}

TEST_F(TextEditors, ReplaceTextCountsJavaCharactersAndConvertsLineBreaks) {
  struct Case {
    int32_t constraints;
    const char16_t* start;
    int64_t position, length;
    const char16_t* inserted;  // null: the String was null
    std::u16string shown, text;
  } cases[] = {
      {kTextAny, u"ab\ncd", 4, 0, u"X", u"ab\r\ncXd", u"ab\ncXd"},
      {kTextAny, u"ab\ncd", 1, 3, u"Z\nY", u"aZ\r\nYd", u"aZ\nYd"},
      {kTextAny, u"ab\ncd", 2, 1, nullptr, u"abcd", u"abcd"},
      {kTextAny, u"abc", -5, 1000, u"q", u"q", u"q"},  // clamped to the text
      {kTextAny, u"abc", 99, 1, u"!", u"abc!", u"abc!"},
      {kTextAny | kTextPassword, u"abcd", 1, 2, u"xy", u"****", u"axyd"},
      {kTextAny | kTextPassword, u"abcd", 1, 2, u"xyz", u"*****", u"axyzd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.start) + " at " + std::to_string(c.position));
    NativeTextField* f = field(c.constraints, c.start);
    ASSERT_NE(f, nullptr);
    const std::u16string inserted = c.inserted == nullptr ? u"" : c.inserted;
    f->replaceText(c.position, c.length, c.inserted, static_cast<int32_t>(inserted.size()));
    EXPECT_EQ(narrow(windowText(f->getHwnd())), narrow(c.shown));
    EXPECT_EQ(narrow(f->text()), narrow(c.text));
    items_->clear();
  }
}

TEST_F(TextEditors, ConstraintsFilterTheTextAndSetTheStyle) {
  struct Case {
    const char16_t* start;
    int32_t from, to;
    std::u16string text;
  } cases[] = {
      {u"abc", kTextAny, kTextNumeric, u""},
      {u"123", kTextAny, kTextNumeric, u"123"},
      {u"-1.5", kTextAny, kTextDecimal, u"-1.5"},
      {u"1.5", kTextAny, kTextNumeric, u""},
      {u"+1(2)", kTextAny, kTextPhoneNumber, u"+1(2)"},
      {u"abc", kTextAny | kTextPassword, kTextNumeric | kTextPassword, u""},
      {u"a\nb", kTextAny, kTextAny | kTextPassword, u"a\nb"},
      {u"a\nb", kTextAny | kTextPassword, kTextAny, u"a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.start) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    NativeTextField* f = field(c.from, c.start);
    ASSERT_NE(f, nullptr);
    f->setConstraints(c.to);
    EXPECT_EQ(narrow(f->text()), narrow(c.text));
    const std::u16string shown = windowText(f->getHwnd());
    if ((c.to & kTextPassword) != 0) {
      EXPECT_EQ(shown, std::u16string(c.text.size(), u'*'));
    } else {
      EXPECT_EQ(narrow(shown), narrow(controlTextOf(c.text.data(), static_cast<int32_t>(c.text.size()))));
    }
    const LONG style = GetWindowLongW(f->getHwnd(), GWL_STYLE);
    EXPECT_EQ((style & ES_NUMBER) != 0, (c.to & kTextModeMask) == kTextNumeric);
    EXPECT_EQ((style & ES_PASSWORD) != 0, (c.to & kTextPassword) != 0);
    items_->clear();
  }
  NativeTextField* f = field(kTextAny | kTextUneditable, u"ro");
  EXPECT_NE(GetWindowLongW(f->getHwnd(), GWL_STYLE) & ES_READONLY, 0);
  f->setConstraints(kTextAny);
  EXPECT_EQ(GetWindowLongW(f->getHwnd(), GWL_STYLE) & ES_READONLY, 0);
}

TEST_F(TextEditors, NullInitialTextIsEmptyAndTheCaretCountsJavaCharacters) {
  NativeTextField* f = field(kTextAny, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text(), u"");
  f->setText(u"ab\ncd", 5);
  EXPECT_EQ(f->caretPosition(), 5) << "the caret at the end, in Java characters";
  SendMessageW(f->getHwnd(), EM_SETSEL, 4, 4);  // after the break
  EXPECT_EQ(f->caretPosition(), 3);
  f->setConstraints(kTextAny | kTextPassword);
  f->setText(nullptr, 0);
  EXPECT_EQ(f->text(), u"");
  EXPECT_EQ(f->caretPosition(), 0);
}

TEST_F(TextEditors, TheFieldCommitsOnEnterWithoutItsDefaultCommandAndUpDownTraverse) {
  NativeTextField* first = field(kTextAny, u"a");
  NativeTextField* second = itemAs<NativeTextField>(items_->createTextField(0));
  ASSERT_NE(second, nullptr);
  first->defaultCommandId = 77;
  type(u"\r");
  EXPECT_EQ(narrow(first->lastCommitted()), "a\\n") << "Enter is a line break";
  EXPECT_EQ(GetFocus(), first->getHwnd());
  WinceUi_KeyPress(VK_DOWN);
  uitest::pumpWaiting();
  EXPECT_EQ(GetFocus(), second->getHwnd());
  first->fireStateChanged();
  EXPECT_EQ(narrow(first->lastCommitted()), "a\\n");
}

TEST_F(TextEditors, TheInputPanelFollowsTheFocus) {
  SipShowIM(SIPF_OFF);
  NativeTextField* f = field(kTextAny, u"");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(WinceUi_Shell().sipShown);
  SetFocus(form_);
  uitest::pumpWaiting();
  EXPECT_FALSE(WinceUi_Shell().sipShown);
}

TEST_F(TextEditors, TheTextBoxFillsTheFormAndEditsLikeTheField) {
  auto* box = itemAs<NativeTextBox>(items_->createTextBox());
  ASSERT_NE(box, nullptr);
  RECT client{}, r{};
  GetClientRect(form_, &client);
  GetWindowRect(box->getHwnd(), &r);
  EXPECT_EQ(r.right - r.left, client.right - client.left);
  EXPECT_EQ(r.bottom - r.top, client.bottom - client.top);
  box->setMaxSize(10);
  box->setConstraints(kTextNumeric);
  box->setText(u"42", 2);
  SetFocus(box->getHwnd());
  uitest::pumpWaiting();
  type(u"-\r1");
  EXPECT_EQ(box->lastCommitted(), u"-421");
  EXPECT_EQ(narrow(windowText(box->getHwnd())), "-421");
  char16_t name[32] = {};
  GetClassNameW(box->getHwnd(), name, 31);
  EXPECT_EQ(std::u16string(name), u"VORN_TEXTBOX");
}

}  // namespace
}  // namespace vorn::nativeui
