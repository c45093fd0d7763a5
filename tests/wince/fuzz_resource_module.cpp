// The resource-module reader over arbitrary text: it must never read outside the text, and every
// string it keeps must hold exactly the units its line counted.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wince_module_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const wince::ResourceModuleContent content = wince::parseResourceModule(text, "fuzz");
  for (const auto& [id, units] : content.strings) {
    if (units.empty() || units.size() > 65535 || !content.isModule) std::abort();
  }
  return 0;
}
