#include "nativeui/text_editor.h"

#include <string_view>

#include "nativeui/nativeui_posters.h"

namespace vorn::nativeui {

std::u16string controlTextOf(const char16_t* chars, int32_t count) {
  std::u16string out;
  if (chars == nullptr || count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (chars[i] == u'\n') out.push_back(u'\r');
    out.push_back(chars[i]);
  }
  return out;
}

std::u16string javaTextOf(const std::u16string& control) {
  std::u16string out;
  out.reserve(control.size());
  for (size_t i = 0; i < control.size(); ++i) {
    if (control[i] == u'\r' && i + 1 < control.size() && control[i + 1] == u'\n') continue;
    out.push_back(control[i]);
  }
  return out;
}

int32_t controlPositionOf(const std::u16string& control, int64_t javaPosition) {
  size_t i = 0;
  for (int64_t java = 0; java < javaPosition && i < control.size(); ++java) {
    i += control[i] == u'\r' && i + 1 < control.size() && control[i + 1] == u'\n' ? 2 : 1;
  }
  return static_cast<int32_t>(i);
}

int32_t javaPositionOf(const std::u16string& control, int32_t controlPosition) {
  const size_t end = std::min(static_cast<size_t>(std::max(controlPosition, 0)), control.size());
  int32_t java = 0;
  for (size_t i = 0; i < end; ++i) {
    if (control[i] == u'\r' && i + 1 < control.size() && control[i + 1] == u'\n') {
      if (i + 1 == end) break;  // inside the pair: before it
      ++i;
    }
    ++java;
  }
  return java;
}

bool textFitsMode(int32_t mode, const std::u16string& text) {
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  switch (mode) {
    case kTextNumeric:
    case kTextDecimal: {
      bool point = false;
      for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (digit(c) || (c == u'-' && i == 0)) continue;
        if (c == u'.' && mode == kTextDecimal && !point) {
          point = true;
          continue;
        }
        return false;
      }
      return true;
    }
    case kTextPhoneNumber:
      return std::all_of(text.begin(), text.end(), [&](char16_t c) {
        return digit(c) || std::u16string_view(u"+-()#*").find(c) != std::u16string_view::npos;
      });
    default:
      return true;
  }
}

TextEditor* textEditorOf(NativeItem* item) {
  if (auto* box = itemAs<NativeTextBox>(item)) return box;
  if (auto* field = itemAs<NativeTextField>(item)) return field;
  return nullptr;
}

// ---- NativeTextBox ----

int32_t NativeTextBox::postText(int32_t peer, const char16_t* chars, int32_t count) {
  return jpl_nativeui_postTextBoxText(peer, chars, count);
}
void NativeTextBox::wakeVm() { wakeVmThread(); }

// ---- NativeTextField ----

int32_t NativeTextField::postText(int32_t peer, const char16_t* chars, int32_t count) {
  return jpl_nativeui_postTextFieldText(peer, chars, count);
}
void NativeTextField::wakeVm() { wakeVmThread(); }

}  // namespace vorn::nativeui
