// UTF-8 and UTF-16 conversions with limits.
#include "port/jpl_text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

size_t utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void appendUtf8(std::string& out, char32_t cp) {
  const size_t n = utf8Length(cp);
  if (n == 1) {
    out += static_cast<char>(cp);
    return;
  }
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[n] | (cp >> (6 * (n - 1))));
  for (size_t k = n - 1; k-- > 0;) out += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
}

// Decodes one character at text[i]; sets *length to the bytes used (at least 1).
char32_t decodeUtf8(std::string_view text, size_t i, size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  *length = 1;
  if (lead < 0x80) return lead;
  const size_t extra = (lead >= 0xC2 && lead <= 0xDF) ? 1 : (lead >= 0xE0 && lead <= 0xEF) ? 2
                       : (lead >= 0xF0 && lead <= 0xF4)  ? 3 : 0;
  if (extra == 0 || text.size() - i - 1 < extra) return kReplacement;
  char32_t cp = lead & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (next & 0x3F);
  }
  if (utf8Length(cp) != extra + 1 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return kReplacement;
  *length = extra + 1;
  return cp;
}

}  // namespace

std::string jpl_utf16ToUtf8(std::u16string_view text, size_t maxBytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    size_t units = 1;
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = kReplacement;
    }
    if (out.size() + utf8Length(cp) > maxBytes) break;
    appendUtf8(out, cp);
    i += units - 1;
  }
  return out;
}

std::u16string jpl_utf8ToUtf16(std::string_view text, size_t maxUnits) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const char32_t cp = decodeUtf8(text, i, &length);
    const size_t units = cp >= 0x10000 ? 2 : 1;
    if (out.size() + units > maxUnits) break;
    if (units == 2) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

size_t jpl_utf8CutLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the character that the limit splits.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}
