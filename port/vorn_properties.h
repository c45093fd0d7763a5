// The native system-property store: zero-terminated 8-bit name/value pairs that start-up fills
// from the command line, the registry and the platform, that later code adds to at run time, and
// that native code of every subsystem reads. Java's System.getProperty asks this store first.
//
// The store is shared by the main thread (start-up), the VM thread and the UI thread; every
// operation runs under one lock.
//
// Lifetime of a value pointer: the pointer that Vorn_getProperty and Vorn_setProperty hand out
// points into the property's entry, which is freed when the name is set again or removed. A caller
// may keep it only while no other thread can set or remove that name; in practice that is the VM
// thread reading what the VM thread writes. Every other reader (the UI thread, the form window,
// the command manager, fonts) reads through Vorn_copyProperty or the typed readers of
// jpl_deviceinfo.h, which parse the value under the lock, so no pointer into an entry crosses
// threads.
#pragma once

#include <cstddef>

// Adds or replaces a property. Returns the stored value, or null when the entry cannot be
// allocated (the old value then stays). Null name or value: null, nothing changes.
const char* Vorn_setProperty(const char* name, const char* value);

// The value of the first entry named exactly `name` (byte-wise, case-sensitive), else the value of
// the default table, else null.
const char* Vorn_getProperty(const char* name);

// Removes every entry of the name; the default table is not touched. Returns 0 for a null name,
// else 1.
int Vorn_removeProperty(const char* name);

// Copies the value that Vorn_getProperty would give, with its terminator, into buffer. Returns the
// value's length, or -1 when the property is absent or does not fit (buffer left empty when
// capacity > 0). The copy is taken under the store's lock: safe on any thread.
int Vorn_copyProperty(const char* name, char* buffer, int capacity);

// Calls `reader` with the value that Vorn_getProperty would give (null when absent) while the
// store's lock is held, and returns its result. `reader` must not call back into the store.
int Vorn_withProperty(const char* name, int (*reader)(const char* value, void* context),
                      void* context);

// Test hook: the allocator of new entries (null: malloc again).
void Vorn_setPropertyAllocatorForTesting(void* (*allocate)(size_t size));
