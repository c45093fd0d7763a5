// Kernel routines behind the class library's natives that other kernel code also uses.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

// `Class.isAssignableFrom`: whether a reference to an instance of source may be stored in a
// variable of target (source not null).
bool isAssignableFrom(const ClassObject* target, const ClassObject* source);

// The current main task and the wake-up of the event thread, as the thread machinery provides them
// (null: no main task yet; nothing to wake).
extern ObjectHeader* (*Vorn_currentMainTaskHook)();
extern void (*Vorn_eventsQueuedHook)();

}  // namespace vorn
