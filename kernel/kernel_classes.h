// The classes that kernel C++ code allocates and throws, found once at VM start.
#pragma once

#include "kernel/object_model.h"

namespace vorn {

struct KernelClasses {
  ClassObject* object;
  ClassObject* classClass;
  ClassObject* string;
  ClassObject* charArray;
  ClassObject* byteArray;
  ClassObject* intArray;
  ClassObject* objectArray;
  ClassObject* error;
  ClassObject* runtimeException;
  ClassObject* outOfMemoryError;
  ClassObject* negativeArraySizeException;
  ClassObject* nullPointerException;
  ClassObject* arrayIndexOutOfBoundsException;
  ClassObject* stringIndexOutOfBoundsException;
  ClassObject* indexOutOfBoundsException;
  ClassObject* illegalArgumentException;
  ClassObject* ioException;
  ClassObject* noClassDefFoundError;
};

KernelClasses& kernelClasses();

// Looks a class up by its name with '/' separators (arrays as descriptors, "[I"): the Class in
// whatever state it is, or null when no such class exists. Set by the class dictionary (tests set
// their own).
using ClassLookup = ClassObject* (*)(const char* slashName);
void setClassLookup(ClassLookup lookup);
ClassObject* lookupClassBySlashName(const char* slashName);

// The Class when it exists, is initialised and is not erroneous (negative instance size); null
// otherwise. Never throws.
ClassObject* findClassBySlashName(const char* slashName);
inline bool isErroneous(const ClassObject* cls) { return cls->instanceSize < 0; }

// Throws the NoClassDefFoundError that a use of an erroneous class meets: it names the class whose
// absence made it erroneous, as the JVM names it, when the class keeps that name.
[[noreturn]] void throwErroneousClass(const ClassObject* cls);

// Fills kernelClasses() through the class lookup.
void loadKernelClasses();

}  // namespace vorn
