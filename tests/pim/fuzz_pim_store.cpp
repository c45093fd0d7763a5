// Fuzz target: the loader of the store's file. Any bytes are taken whole or refused, never read
// past their end; a text the loader takes is taken again after a second look (the parse depends
// on nothing but the text).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wince_pim_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool first = wince::pimParseStore(text);
  if (wince::pimParseStore(text) != first) std::abort();
  return 0;
}
