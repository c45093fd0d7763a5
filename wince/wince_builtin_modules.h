// The modules built into the stand-in (what LoadLibraryW finds) and the entry points they export,
// with what their families share.
#pragma once

#include <wap.h>
#include <windows.h>

#include <string>

namespace wince {

// The device's own number on the model network (the SMS model's).
std::u16string smsOwnNumber();
// Whether a number is the device's own (a leading '+' does not count).
bool smsIsOwnNumber(std::u16string_view number);

// wap.dll: the WDP layer of the model network (wince_wap.cpp).
HRESULT wapOpen(WAP_LAYER layer, DWORD localPort, WAP_HANDLE* handle, HANDLE* messageAvailable);
HRESULT wapSend(WAP_HANDLE handle, const WAP_PRIMITIVE_BASE* primitive);
HRESULT wapRead(WAP_HANDLE handle, WAP_PRIMITIVE_BASE* buffer, DWORD bufferSize);
HRESULT wapGetNextPrimitiveSize(WAP_HANDLE handle, DWORD* size);
HRESULT wapClose(WAP_HANDLE handle);

}  // namespace wince
