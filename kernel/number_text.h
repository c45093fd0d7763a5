// Decimal text of float and double values, as Java's Float/Double.toString and parseFloat/
// parseDouble define it; the class library formats and checks the text, these routines find the
// digits and do the rounding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// The decimal that Java prints for value (positive, finite, non-zero; isFloat: value is a float):
// the shortest decimal that reads back as value; among several of that length the closest, ties to
// an even last digit; when one digit would do, two-digit decimals are candidates too (so 4.9E-324,
// not 5E-324). Writes the ASCII digits without trailing zeros into digits (room for 17) and returns
// their count; *exponent receives E in value = d1.d2...dn x 10^E.
int shortestDecimal(double value, bool isFloat, char* digits, int32_t* exponent);

// text holds "d.ddd...e[-]ddd" (first digit non-zero, at most kMaxParseText bytes): the value
// rounded to the nearest double (or float, directly from the decimal), infinity when too large, 0
// when too small. Returns false for text of any other form.
inline constexpr size_t kMaxParseText = 1024;
bool parseDecimal(const char* text, size_t length, bool isFloat, double* value);

}  // namespace vorn
