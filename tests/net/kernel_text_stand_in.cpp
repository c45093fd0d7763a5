// The kernel's UTF-16 to 8-bit conversion as the socket port calls it, for the port's tests while
// they build without the kernel: the same contract as kernel/native_text.h.
#include <cstdint>

int32_t Vorn_utf16ToAscii(const char16_t* units, int32_t count, char* buffer, int32_t capacity) {
  if (count < 0 || units == nullptr) count = 0;
  const int64_t needed = int64_t{count} + 1;
  if (capacity <= 0 || buffer == nullptr) return needed > INT32_MAX ? -1 : static_cast<int32_t>(needed);
  const int32_t n = count < capacity - 1 ? count : capacity - 1;
  for (int32_t i = 0; i < n; ++i) buffer[i] = (units[i] == 0 || units[i] >= 256) ? '?' : static_cast<char>(units[i]);
  buffer[n] = '\0';
  return n < count ? -1 : static_cast<int32_t>(needed);
}
