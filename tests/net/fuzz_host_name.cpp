// Fuzz target: host lookup from the UTF-16 units of a Java string (little-endian pairs of bytes)
// through the socket port's conversion and the stand-in's name rules. Checks that the lookup never
// keeps a connection-manager reference, never writes the address on failure, and finds exactly the
// names that a plain reading of the rules finds, with their addresses.
#include <winsock2.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/jpl_connmgr.h"
#include "net/jpl_socket.h"
#include "wince_net_testing.h"

namespace {

constexpr uint32_t kFuzzHostAddress = 0x0A000001;

// The expected answer: dotted decimal without leading zeros, or one of the known names.
bool expected(const std::string& name, uint32_t* address) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "localhost" || lower == "vorn-device") {
    *address = 0x7F000001;
    return true;
  }
  if (lower == "fuzz.example") {
    *address = kFuzzHostAddress;
    return true;
  }
  uint32_t value = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (at >= name.size() || name[at++] != '.')) return false;
    const size_t start = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    const size_t digits = at - start;
    if (digits == 0 || digits > 3 || (digits > 1 && name[start] == '0')) return false;
    const uint32_t number = static_cast<uint32_t>(std::stoul(name.substr(start, digits)));
    if (number > 255) return false;
    value = (value << 8) | number;
  }
  if (at != name.size()) return false;
  *address = value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  jpl_socket_init();
  wince::winsockSetHostAddress("fuzz.example", kFuzzHostAddress);
  // Names that nothing else answers would go to the host's resolver: here they find nothing, and
  // only host names may get there at all.
  wince::winsockSetResolverForTesting([](const std::string& name, uint32_t*) {
    if (name.empty() || name.size() > 253) std::abort();
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') std::abort();
    }
    return WSAHOST_NOT_FOUND;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  uint32_t address = 0xDEADBEEF;
  const int32_t result = jpl_socket_resolve(units.data(), static_cast<int32_t>(units.size()), &address);
  if (jpl_connmgr_useCount() != 0) std::abort();
  // The name as the lookup sees it, when it can see it at all.
  std::string name;
  bool plain = units.size() <= 255;
  for (char16_t u : units) {
    if (u == 0 || u >= 256) plain = false;
    name += static_cast<char>(u);
  }
  uint32_t want = 0;
  const bool found = plain && expected(name, &want);
  if (result != (found ? kSocketOk : kSocketFailed)) std::abort();
  if (address != (found ? want : 0xDEADBEEF)) std::abort();
  return 0;
}
