// The Connection Manager (cellcore) of the stand-in platform: a model of destination networks
// that tests shape through wince_net_testing.h.
//
// ConnMgrEstablishConnectionSync takes the destination network from guidDestNet (dwParams must
// carry CONNMGR_PARAM_GUIDDESTNET and cbSize must be the structure's size, else E_INVALIDARG). A
// known network answers after its delay on the stand-in's clock: S_OK, a new handle (never reused)
// and CONNMGR_STATUS_CONNECTED. A network that fails answers E_FAIL with
// CONNMGR_STATUS_CONNECTIONFAILED; an unknown network E_FAIL with
// CONNMGR_STATUS_NOPATHTODESTINATION; a delay that reaches the time-out E_FAIL with
// CONNMGR_STATUS_WAITINGCONNECTION once the time-out has passed. A failure hands out no handle.
// The calling thread blocks meanwhile, as on the phone.
#pragma once

#include <windows.h>

#include "wince_guid.h"

struct CONNMGR_CONNECTIONINFO {
  DWORD cbSize;
  DWORD dwParams;
  DWORD dwFlags;
  DWORD dwPriority;
  BOOL bExclusive;
  BOOL bDisabled;
  GUID guidDestNet;
  HWND hWnd;
  UINT uMsg;
  LPARAM lParam;
  ULONG ulMaxCost;
  ULONG ulMinRcvBw;
  ULONG ulMaxConnLatency;
};
static_assert(sizeof(CONNMGR_CONNECTIONINFO) == 80 && offsetof(CONNMGR_CONNECTIONINFO, guidDestNet) == 24 &&
                  offsetof(CONNMGR_CONNECTIONINFO, hWnd) == 40 &&
                  offsetof(CONNMGR_CONNECTIONINFO, lParam) == 56 &&
                  offsetof(CONNMGR_CONNECTIONINFO, ulMaxConnLatency) == 72,
              "CONNMGR_CONNECTIONINFO is laid out as on 64-bit Windows");

#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_PARAM_MAXCOST 0x2
#define CONNMGR_PARAM_MINRCVBW 0x4
#define CONNMGR_PARAM_MAXCONNLATENCY 0x8
#define CONNMGR_FLAG_PROXY_HTTP 0x1
#define CONNMGR_FLAG_PROXY_WAP 0x2
#define CONNMGR_FLAG_PROXY_SOCKS4 0x4
#define CONNMGR_FLAG_PROXY_SOCKS5 0x8
#define CONNMGR_PRIORITY_VOICE 0x20000
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x08000
#define CONNMGR_PRIORITY_USERBACKGROUND 0x02000
#define CONNMGR_PRIORITY_USERIDLE 0x00800
#define CONNMGR_PRIORITY_HIPRIBKGND 0x00200
#define CONNMGR_PRIORITY_IDLEBKGND 0x00080
#define CONNMGR_PRIORITY_EXTERNALINTERACTIVE 0x00020
#define CONNMGR_PRIORITY_LOWBKGND 0x00008
#define CONNMGR_PRIORITY_CACHED 0x00002
#define CONNMGR_PRIORITY_ALWAYS_ON 0x00001

#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_SUSPENDED 0x11
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21
#define CONNMGR_STATUS_CONNECTIONCANCELED 0x22
#define CONNMGR_STATUS_CONNECTIONDISABLED 0x23
#define CONNMGR_STATUS_NOPATHTODESTINATION 0x24
#define CONNMGR_STATUS_WAITINGFORPATH 0x25
#define CONNMGR_STATUS_WAITINGFORPHONE 0x26
#define CONNMGR_STATUS_PHONEOFF 0x27
#define CONNMGR_STATUS_EXCLUSIVECONFLICT 0x28
#define CONNMGR_STATUS_NORESOURCES 0x29
#define CONNMGR_STATUS_CONNECTIONLINKFAILED 0x2A
#define CONNMGR_STATUS_AUTHENTICATIONFAILED 0x2B
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40
#define CONNMGR_STATUS_WAITINGFORRESOURCE 0x41
#define CONNMGR_STATUS_WAITINGFORNETWORK 0x42
#define CONNMGR_STATUS_WAITINGDISCONNECTION 0x80
#define CONNMGR_STATUS_WAITINGCONNECTIONABORT 0x81

#define E_FAIL ((HRESULT)0x80004005)

// The proxy settings a provider message returns (the HTTP proxy extension's record).
#define PROXY_TYPE_HTTP CONNMGR_FLAG_PROXY_HTTP
struct PROXY_CONFIG {
  DWORD dwType;
  BOOL dwEnable;
  WCHAR szProxyServer[256];
  WCHAR szUsername[32];
  WCHAR szPassword[32];
  WCHAR szProxyOverride[64];
  WCHAR szExtraInfo[256];
};
static_assert(sizeof(PROXY_CONFIG) == 1288, "PROXY_CONFIG is 1,288 bytes");

// The destination network of the Internet and the provider that answers HTTP proxy queries.
inline constexpr GUID IID_DestNetInternet = {0x436EF144, 0xB4FB, 0x4863,
                                             {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
inline constexpr GUID IID_ConnPrv_IProxyExtension = {0xAF96B0BD, 0xA481, 0x482C,
                                                     {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                       DWORD timeoutMs, DWORD* status);
// S_OK with the connection's status (CONNECTED, or DISCONNECTED once the model dropped it);
// E_INVALIDARG for a handle that is not a live connection or a null status.
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
// The proxy query: provider IID_ConnPrv_IProxyExtension, both messages 0, parameters a
// PROXY_CONFIG whose dwType is CONNMGR_FLAG_PROXY_HTTP and size exactly sizeof(PROXY_CONFIG).
// S_OK with the network's record copied whole; E_FAIL when the network has no proxy; E_INVALIDARG
// for any other request or handle. The index is neither read nor written.
HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD message1,
                               DWORD message2, BYTE* parameters, ULONG parameterSize);
// Gives the connection up (the cache flag is accepted and ignored): S_OK, or E_INVALIDARG for a
// handle that is not an unreleased connection.
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
