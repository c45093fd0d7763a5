package com.vorn.net;

// The phone's data connection: brought up before socket traffic by the socket natives themselves;
// these two are for the HTTP connections and the application manager.
public final class ConnectionManager {
    private ConnectionManager() {
    }

    // Brings the data connection up once and gives it back, refreshing the HTTP proxy properties
    // ("com.sun.midp.io.http.proxy" and its ".login" and ".password").
    public static native void probe();

    // Chooses the destination network of later connections: nonzero the one of
    // "deviceinfo.predestnetguid", 0 the one of "deviceinfo.destnetguid".
    public static native void usePreDestNet(int flag);
}
