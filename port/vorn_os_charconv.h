// The natives of the converter classes (com/vorn/io/CharConvGB2312, CharConvBIG5 and
// CharConvISO88592 to CharConvISO885916): code-page bytes to UTF-16 and back over slices of Java
// arrays, through the port's converters (port/jpl_charconv.h).
//
// Both are static direct natives of their common base class com/vorn/io/CharConv, extern "C" so
// that the class image binds them by name: the receiver (that class) comes first, then the Java
// arguments with their C++ types (kernel/native_caller.h). They do not allocate, so they hold their
// array pointers without root entries.
//
// The slices come from Java and are checked before anything is read or written: a null array
// throws NullPointerException; an offset or length that is negative or reaches past its array
// throws IndexOutOfBoundsException, the exception the class library's readers and writers throw
// for a bad (array, offset, length) triple; an empty consumed array throws
// ArrayIndexOutOfBoundsException, as storing into its element 0 would in Java.
#pragma once

#include "kernel/object_model.h"

#include <cstdint>

extern "C" {

// Decodes the bytes src[srcOffset, srcOffset + srcLength) into dst from dstOffset, with room for
// dst.length - dstOffset characters. consumed[0] receives the number of bytes used (an incomplete
// double-byte sequence at the end of the slice is left for the next call). Returns the number of
// characters written, or -1 for an unsupported id (then nothing is written).
int32_t OPL_os_charConvDecode(vorn::ClassObject* receiver, int32_t id, vorn::ArrayObject* src,
                              int32_t srcOffset, int32_t srcLength, vorn::ArrayObject* dst,
                              int32_t dstOffset, vorn::ArrayObject* consumed);

// Encodes the characters src[srcOffset, srcOffset + srcLength) into dst from dstOffset, with room
// for dst.length - dstOffset bytes; never writes part of a double-byte character. Returns the number
// of bytes written, or -1 for an unsupported id.
int32_t OPL_os_charConvEncode(vorn::ClassObject* receiver, int32_t id, vorn::ArrayObject* src,
                              int32_t srcOffset, int32_t srcLength, vorn::ArrayObject* dst,
                              int32_t dstOffset);

}  // extern "C"
