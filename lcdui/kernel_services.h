// The kernel routines the LCDUI's native side calls.
#pragma once

#include <cstdint>

namespace vorn {

struct ObjectHeader;
struct ArrayObject;

int32_t VornKNI_CollectGarbage(int32_t mode);
[[noreturn]] void VornKNI_ThrowByCode(int32_t code);

}  // namespace vorn
