#include "kernel/kernel_classes.h"

#include <string>

#include "kernel/java_throw.h"
#include "kernel/string_natives.h"

namespace vorn {

namespace {
KernelClasses g_classes;
ClassLookup g_lookup = nullptr;
}  // namespace

KernelClasses& kernelClasses() { return g_classes; }

void setClassLookup(ClassLookup lookup) { g_lookup = lookup; }

ClassObject* lookupClassBySlashName(const char* slashName) {
  return g_lookup != nullptr && slashName != nullptr ? g_lookup(slashName) : nullptr;
}

ClassObject* findClassBySlashName(const char* slashName) {
  ClassObject* cls = lookupClassBySlashName(slashName);
  if (cls == nullptr || isErroneous(cls) || (cls->flags & kClassInitialised) == 0) return nullptr;
  return cls;
}

void throwErroneousClass(const ClassObject* cls) {
  std::string name;
  if ((cls->flags & kClassMissingName) != 0) {
    const auto* missing = reinterpret_cast<const Ref<StringObject>*>(reinterpret_cast<const uint8_t*>(cls) +
                                                                     ClassObject::kRecordsOffset);
    if (const StringObject* text = missing->get()) appendModifiedUtf8(text, &name);
  }
  throwNew(kernelClasses().noClassDefFoundError, name.empty() ? nullptr : name.c_str());
}

void loadKernelClasses() {
  struct Row {
    ClassObject* KernelClasses::*field;
    const char* name;
  };
  static constexpr Row kRows[] = {
      {&KernelClasses::object, "java/lang/Object"},
      {&KernelClasses::classClass, "java/lang/Class"},
      {&KernelClasses::string, "java/lang/String"},
      {&KernelClasses::charArray, "[C"},
      {&KernelClasses::byteArray, "[B"},
      {&KernelClasses::intArray, "[I"},
      {&KernelClasses::objectArray, "[Ljava/lang/Object;"},
      {&KernelClasses::error, "java/lang/Error"},
      {&KernelClasses::runtimeException, "java/lang/RuntimeException"},
      {&KernelClasses::outOfMemoryError, "java/lang/OutOfMemoryError"},
      {&KernelClasses::negativeArraySizeException, "java/lang/NegativeArraySizeException"},
      {&KernelClasses::nullPointerException, "java/lang/NullPointerException"},
      {&KernelClasses::arrayIndexOutOfBoundsException, "java/lang/ArrayIndexOutOfBoundsException"},
      {&KernelClasses::stringIndexOutOfBoundsException, "java/lang/StringIndexOutOfBoundsException"},
      {&KernelClasses::indexOutOfBoundsException, "java/lang/IndexOutOfBoundsException"},
      {&KernelClasses::illegalArgumentException, "java/lang/IllegalArgumentException"},
      {&KernelClasses::ioException, "java/io/IOException"},
      {&KernelClasses::noClassDefFoundError, "java/lang/NoClassDefFoundError"},
  };
  static_assert(sizeof kRows / sizeof kRows[0] == sizeof(KernelClasses) / sizeof(ClassObject*));
  for (const Row& row : kRows) g_classes.*row.field = findClassBySlashName(row.name);
}

}  // namespace vorn
