// The connection manager port: one data connection for the whole process, kept up while anything
// holds a use reference (every open socket, every host lookup while it runs), and the HTTP proxy
// of that connection published as system properties. VM thread only; no lock.
#pragma once

#include <cstdint>

// Takes one use reference and makes sure a data connection is up; establishing may block the
// calling thread for up to 40,000 ms. No result: callers simply try their socket operation.
void jpl_connmgr_connect();
// Gives one use reference back; the last one releases the connection.
void jpl_connmgr_release();

// The use count (for tests and diagnostics).
int32_t jpl_connmgr_useCount();

namespace vorn {
struct ClassObject;
struct StringObject;
}

// The natives of com/vorn/net/ConnectionManager.
extern "C" {
// Brings the data connection up once and gives it back, refreshing the proxy properties (the HTTP
// connection does it before it reads them).
void jpl_connmgr_probe(vorn::ClassObject* cls);
// Chooses the destination network of later connections (nonzero: "deviceinfo.predestnetguid").
void jpl_connmgr_usePreDestNet(vorn::ClassObject* cls, int32_t flag);
// A property of the native store for the class library's HTTP connections: the proxy settings this
// port publishes, whose password System.getProperty keeps from MIDlets.
vorn::StringObject* jpl_connmgr_setting(vorn::ClassObject* cls, vorn::StringObject* name);
}
