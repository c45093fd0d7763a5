// The resources of the program file itself: its string table (the form window's title 128 and the
// soft-key labels 40001 and 40002), its menus and its soft-key bars 128, 129 and 130.
#pragma once

#include <windows.h>

// The program's own module, its string table in place: use this handle (rather than
// GetModuleHandleW) wherever the program's resources are read, so that the table is there.
HMODULE Vorn_programModule();
