// The platform's WAP stack (wap.dll) as the messaging port uses it: WDP datagrams, read and sent as
// unit-data primitives. The library is loaded at run time (LoadLibraryW, GetProcAddressW), so this
// header declares the types and the entry points' signatures only; the phone may lack the library.
//
// The stand-in's library serves the calls from the model network of wince_messaging_testing.h
// (optionally bridged to UDP on 127.0.0.1).
#pragma once

#include <windows.h>

#include <cstddef>

// Enumerations are 32-bit words whatever value they hold (primitives come from outside).
typedef HANDLE WAP_HANDLE;

typedef enum WAP_LAYER : DWORD {
  WAP_LAYER_WDP = 1,
} WAP_LAYER;

// Address types: 1 an IP address, 2 a phone number (a datagram over SMS).
typedef enum WAP_ADDRESS_TYPE : DWORD {
  WAP_ADDRESS_TYPE_UDP = 1,
  WAP_ADDRESS_TYPE_GSM_SMS = 2,
} WAP_ADDRESS_TYPE;

#define MAX_WAP_ADDRESS_LENGTH 64

typedef struct WAP_ADDRESS {
  WAP_ADDRESS_TYPE watAddressType;
  WCHAR ptsAddress[MAX_WAP_ADDRESS_LENGTH];  // zero-terminated when shorter
} WAP_ADDRESS;
static_assert(sizeof(WAP_ADDRESS) == 132);

typedef enum WAP_PRIMITIVE_ID : DWORD {
  WAP_PRIMITIVE_ID_T_DUNITDATA = 1,
} WAP_PRIMITIVE_ID;

typedef enum WAP_PRIMITIVE_TYPE : DWORD {
  WAP_PRIMITIVE_TYPE_REQUEST = 1,
  WAP_PRIMITIVE_TYPE_INDICATION = 2,
} WAP_PRIMITIVE_TYPE;

typedef struct WAP_PRIMITIVE_BASE {
  WAP_PRIMITIVE_ID wpiPrimitiveID;
  WAP_PRIMITIVE_TYPE wptPrimitiveType;
  DWORD dwValidFields;
} WAP_PRIMITIVE_BASE;

// Valid-field bits of a unit-data primitive.
#define WDP_FIELD_SOURCEADDRESS 0x01
#define WDP_FIELD_SOURCEPORT 0x02
#define WDP_FIELD_DESTINATIONADDRESS 0x04
#define WDP_FIELD_DESTINATIONPORT 0x08
#define WDP_FIELD_USERDATA 0x10

// A WDP datagram. A primitive read with WapRead carries its user data in the same buffer, after
// the structure, with pbUserData pointing at it.
typedef struct WDP_UNITDATA {
  WAP_PRIMITIVE_ID wpiPrimitiveID;
  WAP_PRIMITIVE_TYPE wptPrimitiveType;
  DWORD dwValidFields;
  WAP_ADDRESS waSourceAddress;
  DWORD dwSourcePort;
  WAP_ADDRESS waDestinationAddress;
  DWORD dwDestinationPort;
  const BYTE* pbUserData;
  DWORD dwUserDataSize;
} WDP_UNITDATA;
static_assert(offsetof(WDP_UNITDATA, waSourceAddress) == 12);
static_assert(offsetof(WDP_UNITDATA, dwSourcePort) == 144);
static_assert(offsetof(WDP_UNITDATA, waDestinationAddress) == 148);
static_assert(offsetof(WDP_UNITDATA, dwDestinationPort) == 280);
static_assert(offsetof(WDP_UNITDATA, pbUserData) == 288);
static_assert(sizeof(WDP_UNITDATA) == 304);

// Results beside S_OK and E_INVALIDARG (the stand-in's codes).
#define WAP_E_NOPRIMITIVE ((HRESULT)0x82100001)  // nothing waits for this handle
#define WAP_E_PORTINUSE ((HRESULT)0x82100002)
#define WAP_E_BUFFERTOOSMALL ((HRESULT)0x82100003)
#define WAP_E_INVALIDHANDLE ((HRESULT)0x82100004)

// The entry points of wap.dll, by the names "WapOpen", "WapSend", "WapRead",
// "WapGetNextPrimitiveSize" and "WapClose".
//   WapOpen: binds the local port of the layer; *messageAvailable is a manual-reset event that stays
//     signalled while primitives wait (it belongs to the handle; WapClose closes it).
//   WapGetNextPrimitiveSize: the bytes WapRead needs for the next primitive; WAP_E_NOPRIMITIVE.
//   WapRead: takes the next primitive into the buffer (structure and user data).
typedef HRESULT (*WapOpenFn)(WAP_LAYER layer, DWORD localPort, WAP_HANDLE* handle, HANDLE* messageAvailable);
typedef HRESULT (*WapSendFn)(WAP_HANDLE handle, const WAP_PRIMITIVE_BASE* primitive);
typedef HRESULT (*WapReadFn)(WAP_HANDLE handle, WAP_PRIMITIVE_BASE* buffer, DWORD bufferSize);
typedef HRESULT (*WapGetNextPrimitiveSizeFn)(WAP_HANDLE handle, DWORD* size);
typedef HRESULT (*WapCloseFn)(WAP_HANDLE handle);
