// The operating-system services that the kernel and the class image call directly: the console line
// behind System.out, the native property lookup of System.getProperty, the millisecond clock of
// System.currentTimeMillis, and the wake-up of the VM thread.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

extern "C" {

// Adds one character to the console line; a line feed writes the line ("[JAVA]" and the characters)
// to the debug output. A longer line than the buffer holds goes out in pieces that continue it, and
// a U+0000 goes out as a NUL byte in its place: nothing of the line is lost or broken.
void OPL_os_consoleWrite(int32_t c);
// Ends the console line that the run left unterminated: what it holds goes out with a line feed,
// so nothing a MIDlet printed last is lost and the next line begins with its tag. Nothing when the
// last line was ended.
void OPL_os_consoleEndLine();
// The native of com/vorn/io/ConsoleOutputStream.consoleWrite (a static native: its class first).
void ConsoleOutputStream_consoleWrite(vorn::ClassObject* cls, int32_t c);
// Writes a line of vorn's own (it begins "vorn: ") to the debug output as it stands, without the
// tag of the MIDlet's console lines, after ending a MIDlet's line that is left unterminated.
void OPL_os_vornLine(const char16_t* text, size_t count);
// The native of com/vorn/io/ConsoleOutputStream.writeVornLine.
void ConsoleOutputStream_writeVornLine(vorn::ClassObject* cls, vorn::StringObject* line);

// Milliseconds since 1970 of the local wall clock (System.currentTimeMillis, dates). It follows a
// change of the device clock, so intervals are measured on OPL_os_monotonicMillis instead.
int64_t OPL_os_currentTimeMillis();
// Forgets the clock's bases, so the next read starts from the wall clock (tests).
void Vorn_resetClockForTesting();
int64_t System_currentTimeMillis(vorn::ClassObject* cls);

// The native store's value of the property as a new String; null when absent or when the name takes
// more than 127 bytes of UTF-8.
vorn::StringObject* System_getProperty(vorn::ClassObject* cls, vorn::StringObject* name);

}  // extern "C"
