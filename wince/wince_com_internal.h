// The classes of the stand-in's COM class table, for wince_com.cpp. Not part of the platform
// interface.
#pragma once

#include <windows.h>

namespace wince {

// The media graph's filter graph manager (wince_dshow.cpp).
HRESULT createFilterGraph(REFIID iid, void** object);
// The contact, calendar and task store's application object (wince_poom.cpp).
HRESULT createPoomApplication(REFIID iid, void** object);

}  // namespace wince
