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

    // A property of the native store as the class library reads it, the proxy's password among
    // them (System.getProperty keeps that one from MIDlets).
    public static native String setting(String name);
}
