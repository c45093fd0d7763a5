// The name tables and class dictionary over the class image linked into this program.
#pragma once

#include "kernel/class_dictionary.h"
#include "kernel/name_table.h"

namespace vorn {

struct ImageNames {
  NameTable packages, classes, signatures, methods, fields;
};

// Made on first use from the image's symbols (vorn_image_components and the name tables).
ImageNames& imageNames();
ClassDictionary& imageDictionary();

// The Java name of a class ("java.lang.Object", "[I", "[Ljava.lang.String;") written into buffer
// as modified UTF-8; returns its length, or -1 when it does not fit or the class has no name.
int32_t javaNameOf(const ClassDictionary& dictionary, const ClassObject* cls, char* buffer, uint32_t capacity);

// The String of an image's intern table (1024 buckets of literals) with these UTF-16 units, or
// null.
StringObject* findInternedString(const ArrayObject* table, const char16_t* units, uint32_t count);
// The literal with these units of the library's image or of the running suite's, or null.
StringObject* findImageLiteral(const char16_t* units, uint32_t count);

}  // namespace vorn
