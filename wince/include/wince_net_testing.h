// Test hooks of the stand-in's device services on the network side: WinSock's names, the
// connection manager's model of networks and the certificate files behind the CryptoAPI stores.
// Only tests use this header; the system itself never does.
#pragma once

#include <windows.h>

#include <connmgr.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wince {

// ---- WinSock ----

// Makes gethostbyname answer `name` (compared without case) with the IPv4 address in host byte
// order, replacing an earlier answer; "localhost" and the device's own name may be redirected too.
void winsockSetHostAddress(const std::string& name, uint32_t address);
// Forgets every name set above: "localhost" and the device's own name answer 127.0.0.1 again.
void winsockResetHosts();
// The name gethostname reports (default "vorn-device").
void winsockSetHostName(const std::string& name);
// While `error` is not 0, WSAStartup fails with it (a network that cannot start).
void winsockFailStartup(int error);
// Host names that reach the resolver (those the rules above and the hosts file of VORN_HOSTS_FILE
// do not answer) go to `lookup` in place of the host's resolver while it is set (null: the host's
// again). It returns 0 with the address in host byte order, or a WinSock error; it runs on a
// thread of its own under the same time bound as the host's resolver.
void winsockSetResolverForTesting(std::function<int(const std::string& name, uint32_t* address)> lookup);
// The longest wait for the resolver's answer (0: the default, 10,000 ms).
void winsockSetResolveTimeoutForTesting(uint32_t ms);
// Sockets that are open (created or accepted and not yet closed).
int winsockOpenSocketCount();

// ---- Connection manager ----
//
// The model holds destination networks keyed by GUID. Establishing a connection to a network
// takes its delay on the stand-in's clock; a network that fails, or whose delay reaches the time-out,
// gives no connection. At start (and after connmgrReset) one network exists: the Internet
// destination {436EF144-B4FB-4863-A041-8F905A62C572}, at once, without a proxy.

struct ConnmgrNetwork {
  GUID guid{};
  uint32_t delayMs = 0;      // time to establish, on the stand-in's clock
  bool fails = false;        // establishing fails with CONNMGR_STATUS_CONNECTIONFAILED
  bool hasProxy = false;     // the HTTP proxy query answers `proxy` (else it fails)
  PROXY_CONFIG proxy{};      // returned byte for byte: strings need not be terminated
};

// Back to the single Internet network; every connection is forgotten and the counts cleared.
void connmgrReset();
// Adds or replaces a network.
void connmgrSetNetwork(const ConnmgrNetwork& network);
// Marks every live connection to the network as lost: their status becomes
// CONNMGR_STATUS_DISCONNECTED; the handles stay valid until released.
void connmgrDropConnections(const GUID& guid);

struct ConnmgrStats {
  int establishCalls = 0;  // ConnMgrEstablishConnectionSync calls
  int established = 0;     // connections handed out
  int released = 0;        // ConnMgrReleaseConnection calls on a valid handle
  int open = 0;            // handed out and not yet released
  int proxyQueries = 0;    // ConnMgrProviderMessage calls
  CONNMGR_CONNECTIONINFO lastInfo{};  // the last establishment's request
  DWORD lastTimeoutMs = 0;
};
ConnmgrStats connmgrStats();

// ---- Certificate stores ----
//
// The system stores "Root" and "My" are the folders certs/Root and certs/My under the device root
// (wince_device.h), read when a store is opened. Every regular file in them, in name order, is a
// DER certificate or PEM text with any number of certificates; files that hold none are skipped.

// The DER encodings of the certificates in one file's bytes, as the stores read them: a file that
// is exactly one DER certificate gives it; otherwise every PEM "CERTIFICATE" (or "X509
// CERTIFICATE") block that decodes gives one, re-encoded as DER. Anything else gives none.
std::vector<std::vector<uint8_t>> certificatesInFile(const uint8_t* bytes, size_t size);
// Stores open now, and certificate contexts alive now (a closed store's contexts included).
int cryptOpenStoreCount();
int cryptLiveContextCount();

}  // namespace wince
