// Starting the VM over the test image for the engine's tests and benchmark: the kernel's classes,
// the heap, the engine and the static initialisers; finding classes and methods by name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/kernel_classes.h"
#include "kernel/runtime_types.h"

namespace vorn {

inline ClassObject* imageClass(const char* name) { return imageDictionary().findImageClass(name); }

// The code of a method of the class by its name (the first with that name).
inline const MethodCode* methodOf(const char* className, const char* name) {
  const ClassObject* cls = imageClass(className);
  const uint16_t id = imageNames().methods.lookupCString(name);
  for (uint32_t i = 0; cls != nullptr && i < cls->methodCount; ++i) {
    if (cls->methods()[i].nameId == id) return cls->methods()[i].code;
  }
  std::fprintf(stderr, "no method %s.%s\n", className, name);
  std::abort();
}

// VM start over the test image: the static area zeroed (earlier tests of this process leave values
// there), the kernel's classes, the heap, the engine.
inline void startVm(bool debug) {
  std::memset(vorn_image.staticStart, 0, static_cast<size_t>(vorn_image.staticEnd - vorn_image.staticStart));
  setClassLookup([](const char* name) { return imageDictionary().findImageClass(name); });
  loadKernelClasses();
  heap::HeapConfig config{};
  config.sentinel = reinterpret_cast<const heap::FreeBlock*>(reinterpret_cast<const uint8_t*>(&vorn_image) + 0x80);
  config.referenceStaticsStart = reinterpret_cast<ObjectRef*>(vorn_image.referenceStaticStart.get());
  config.referenceStaticsEnd = reinterpret_cast<ObjectRef*>(vorn_image.referenceStaticEnd.get());
  config.debug = debug;
  heap::heapStart(config);
  engine::engineStart();
}

// The same with the run-time side of the class dictionary installed, as the product's VM start has
// it (classes found by name at run time: Class.forName, the converters of encodings).
inline void startVmWithRuntimeTypes(bool debug) {
  startVm(debug);
  installRuntimeTypes(imageDictionary(), &imageNames().fields);
}

// The boot initialiser list of the image, in order.
inline void runBootInitialisers() {
  for (const CodeAddress* init = vorn_image_components.components[0].bootInitialisers; *init != nullptr; ++init) {
    engine::callJava(*init, nullptr);
  }
}

inline void stopVm() {
  if (runtimeTypes() != nullptr) uninstallRuntimeTypes();
  engine::engineStop();
  heap::heapStop();
}

}  // namespace vorn
