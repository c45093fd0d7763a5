// Monitor enter and exit as compiled code and the engine call them (monitorenter, monitorexit,
// synchronized methods). A null object throws NullPointerException; exiting a monitor that is not
// held throws the preallocated IllegalMonitorStateException.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

void VornRT_monitorEnter(ObjectHeader* object);
void VornRT_monitorExit(ObjectHeader* object);
// How often the current thread holds the object's monitor (0: not held).
uint32_t monitorDepth(const ObjectHeader* object);

}  // namespace vorn
