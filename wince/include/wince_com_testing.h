// Test hooks of the stand-in's COM core. Only tests use this header; the system never does.
#pragma once

#include <windows.h>

namespace wince {

// Makes an object of a class and asks it for `iid` (the factory of a class table row).
using ComClassFactory = HRESULT (*)(REFIID iid, void** object);

// Adds a class to the table CoCreateInstance reads, or replaces the factory of a class that is
// there (the stand-in's own classes included, until unregisterComClass puts them back).
void registerComClass(REFCLSID clsid, ComClassFactory create);
// Takes a class added by registerComClass out again.
void unregisterComClass(REFCLSID clsid);

// How often the calling thread has initialised COM without uninitialising it.
int comInitCount();
// BSTRs allocated and not yet freed, by every thread.
long liveBstrCount();

}  // namespace wince
