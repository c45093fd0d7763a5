// Fuzz target: the reading of a certificate file behind the certificate stores. Whatever the
// bytes, every certificate it gives is one DER certificate that reads back as itself.
#include <cstdint>
#include <cstdlib>

#include "wince_net_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& der : wince::certificatesInFile(data, size)) {
    const auto again = wince::certificatesInFile(der.data(), der.size());
    if (again.size() != 1 || again[0] != der) std::abort();
  }
  return 0;
}
