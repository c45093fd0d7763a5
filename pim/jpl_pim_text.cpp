// Item texts: appending, property lines, dates, quoted-printable and the item blob.
#include "pim/jpl_pim_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>

#include "kernel/kni.h"
#include "kernel/native_text.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDays1899To1970 = 25569;
constexpr WCHAR kQuotedPrintableParameter[] = u"ENCODING=QUOTED-PRINTABLE";

UINT textLength(const WCHAR* text) {
  UINT n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A control character other than a tab: in a property value it would cut the line.
bool breaksLines(const WCHAR* value) {
  for (const WCHAR* p = value; *p != 0; ++p) {
    if ((*p < 0x20 && *p != u'\t') || *p == 0x7F) return true;
  }
  return false;
}

// Whether the parameters (";"-separated) say the value is quoted-printable already.
bool saysQuotedPrintable(const WCHAR* parameters) {
  if (parameters == nullptr) return false;
  const UINT length = textLength(parameters);
  const UINT wanted = static_cast<UINT>(sizeof kQuotedPrintableParameter / sizeof(WCHAR)) - 1;
  for (UINT start = 0; start + wanted <= length; ++start) {
    bool same = true;
    for (UINT i = 0; i < wanted && same; ++i) {
      WCHAR c = parameters[start + i];
      if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
      same = c == kQuotedPrintableParameter[i];
    }
    if (same) return true;
  }
  return false;
}


}  // namespace

BSTR jpl_pim_bstrAppend(BSTR text, const WCHAR* addition) {
  if (addition == nullptr) return text;
  if (text == nullptr) return SysAllocString(addition);
  const UINT first = SysStringLen(text);
  const UINT second = textLength(addition);
  BSTR joined = nullptr;
  if (second <= UINT32_MAX / 2 - first) {
    joined = SysAllocStringLen(nullptr, first + second);
    if (joined != nullptr) {
      std::memcpy(joined, text, static_cast<size_t>(first) * sizeof(WCHAR));
      std::memcpy(joined + first, addition, static_cast<size_t>(second) * sizeof(WCHAR));
    }
  }
  SysFreeString(text);
  return joined;
}

BSTR jpl_pim_appendProperty(BSTR text, const WCHAR* name, const WCHAR* value, const WCHAR* parameters) {
  if (name == nullptr || value == nullptr) return text;
  // A value that would break the line is written encoded, so it stays one value of one line.
  vorn::pim::OwnedBstr encoded;
  if (!saysQuotedPrintable(parameters) && breaksLines(value)) {
    encoded.reset(jpl_pim_quotedPrintable(SysAllocString(value)));
    if (!encoded) return text;  // an unencodable value is left out, as the converters do
    value = encoded.get();
  }
  text = jpl_pim_bstrAppend(text, name);
  if (parameters != nullptr) {
    text = jpl_pim_bstrAppend(text, u";");
    text = jpl_pim_bstrAppend(text, parameters);
  }
  if (encoded) {
    text = jpl_pim_bstrAppend(text, u";");
    text = jpl_pim_bstrAppend(text, kQuotedPrintableParameter);
  }
  text = jpl_pim_bstrAppend(text, u":");
  text = jpl_pim_bstrAppend(text, value);
  return jpl_pim_bstrAppend(text, u"\r\n");
}

BSTR jpl_pim_formatDateTime(const SYSTEMTIME* time) {
  if (time == nullptr) return nullptr;
  char digits[40];
  const int n = std::snprintf(digits, sizeof digits, "%04d%02d%02dT%02d%02d%02d", time->wYear, time->wMonth,
                              time->wDay, time->wHour, time->wMinute, time->wSecond);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof digits) return nullptr;
  WCHAR wide[40];
  const int units = MultiByteToWideChar(CP_ACP, 0, digits, n, wide, 40);
  return units > 0 ? SysAllocStringLen(wide, static_cast<UINT>(units)) : nullptr;
}

double jpl_pim_javaTimeToOleDate(int64_t javaTime) {
  if (javaTime == 0) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    double date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
  }
  const int64_t s = javaTime / 1000;  // milliseconds dropped, toward zero
  const int64_t d = s / kSecondsPerDay;
  const int64_t r = s - d * kSecondsPerDay;
  // Seconds since 1899-12-30 00:00. From that day on the date counts time forward; before it, the
  // OLE convention counts whole days back and the fraction forward from that day's midnight.
  const int64_t sinceOrigin = s + kDays1899To1970 * kSecondsPerDay;
  if (sinceOrigin >= 0) return static_cast<double>(r) / kSecondsPerDay + (static_cast<double>(d) + kDays1899To1970);
  const int64_t day = sinceOrigin / kSecondsPerDay - (sinceOrigin % kSecondsPerDay != 0 ? 1 : 0);
  const int64_t ofDay = sinceOrigin - day * kSecondsPerDay;
  return static_cast<double>(day) - static_cast<double>(ofDay) / kSecondsPerDay;
}

vorn::ArrayObject* jpl_pim_itemBlob(BSTR text) {
  vorn::pim::OwnedBstr owned(text);
  const int32_t units = static_cast<int32_t>(SysStringLen(text));
  const int32_t count = Vorn_utf16ToUtf8(text, units, nullptr, 0);  // bytes + 1 for the zero byte
  if (count < 1 || count > INT32_MAX - 4) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  vorn::ArrayObject* blob = vorn::VornKNI_NewByteArray(count + 4);
  uint8_t* bytes = blob->elements<uint8_t>();
  bytes[0] = static_cast<uint8_t>(count >> 24);
  bytes[1] = static_cast<uint8_t>(count >> 16);
  bytes[2] = static_cast<uint8_t>(count >> 8);
  bytes[3] = static_cast<uint8_t>(count);
  Vorn_utf16ToUtf8(text != nullptr ? text : u"", units, reinterpret_cast<char*>(bytes + 4), count);
  return blob;
}
