// What the contact, event and to-do converters share: the growing item text and its property
// lines, the date text, Java dates as store dates, quoted-printable encoding, and the item blob in
// which a finished text goes to Java.
//
// Texts are BSTRs; null stands for no text. Every routine runs on the VM thread and keeps no
// state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "kernel/object_model.h"

namespace vorn::pim {

// A BSTR freed when it goes out of scope.
struct BstrFree {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using OwnedBstr = std::unique_ptr<OLECHAR, BstrFree>;

}  // namespace vorn::pim

// The store's empty date (1 January 4501): a date property that holds it has no value.
inline constexpr double kPimEmptyDate = 949998.0;

// `text` followed by `addition`. The first text is freed (also when memory runs out, which gives
// null); a null addition returns the first text unchanged; a null first text gives a copy of the
// addition.
BSTR jpl_pim_bstrAppend(BSTR text, const WCHAR* addition);

// `text` with one property line appended: name, ";" and the parameters when there are any, ":",
// the value and CR LF. Unchanged when the name or the value is null. A value that holds a line
// break or another control character would end the line early and start a line of its own, so
// it is written quoted-printable (UTF-8) with the parameter ENCODING=QUOTED-PRINTABLE; a value
// whose parameters already say QUOTED-PRINTABLE is encoded already and goes in as it is.
BSTR jpl_pim_appendProperty(BSTR text, const WCHAR* name, const WCHAR* value, const WCHAR* parameters);

// A new text YYYYMMDDTHHMMSS of the calendar time, or null for null.
BSTR jpl_pim_formatDateTime(const SYSTEMTIME* time);

// The store date of a Java date (milliseconds since 1970-01-01 00:00; 0 stands for now, the
// device's local time). The wall-clock time the Java date denotes in UTC becomes the store's local
// date and time; milliseconds are dropped. Dates before 1899-12-30 follow the OLE convention: the
// integer part counts days back, the fraction is still the time of day.
double jpl_pim_javaTimeToOleDate(int64_t javaTime);

// The text quoted-printable over its UTF-8 bytes, as a new text; the argument is freed. Null when
// the text is null or cannot be converted or encoded (the argument is freed then too); the
// argument itself when only the way back to UTF-16 fails.
BSTR jpl_pim_quotedPrintable(BSTR text);

// Encodes `count` bytes quoted-printable into `out`, whose size in bytes *capacity gives: 1 with
// the output length in *capacity, or 0 when an argument is null, the capacity is below
// 3 x count + 3, or the output (soft line breaks included) would not fit; nothing is written past
// the capacity.
int32_t jpl_pim_qpEncodeChar(const uint8_t* bytes, int32_t count, char* out, int32_t* capacity);

// The item blob of a finished text: a Java byte[] holding the big-endian count of the text's
// UTF-8 bytes and its terminating zero, then those bytes. The text is freed (also when the array
// cannot be made, when the allocator's OutOfMemoryError leaves the native).
vorn::ArrayObject* jpl_pim_itemBlob(BSTR text);
