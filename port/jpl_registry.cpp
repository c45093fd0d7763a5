#include "port/jpl_registry.h"

#include <cstdlib>

namespace {

constexpr UINT kFirstUnits = 1000;
constexpr int kMaxReads = 10;
constexpr HRESULT kBufferTooSmall = static_cast<HRESULT>(0x8007007A);

}  // namespace

WCHAR* jpl_registryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName) {
  UINT units = kFirstUnits;
  for (int read = 0; read < kMaxReads; ++read, units *= 2) {
    auto* buffer = static_cast<WCHAR*>(std::calloc(units, sizeof(WCHAR)));
    if (buffer == nullptr) return nullptr;
    const HRESULT result = RegistryGetString(root, subKey, valueName, buffer, units);
    if (result == S_OK) return buffer;
    std::free(buffer);
    if (result != kBufferTooSmall) return nullptr;
  }
  return nullptr;
}
