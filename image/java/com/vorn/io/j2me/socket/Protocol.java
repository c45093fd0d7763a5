package com.vorn.io.j2me.socket;

import java.io.IOException;
import javax.microedition.io.ConnectionNotFoundException;

// A TCP socket connection as its natives see it. The natives read and write the fields below,
// which lie in this order; every native except the local-address pair refuses a connection whose
// open flag is clear. The blocking natives (open, read, write, close) may ask the calling thread
// to wait and are then called again with the same arguments.
public class Protocol {
    // The socket options' numbers.
    public static final int DELAY = 0;
    public static final int LINGER = 1;
    public static final int KEEPALIVE = 2;
    public static final int RCVBUF = 3;
    public static final int SNDBUF = 4;

    // The stream states.
    static final int STREAM_OPEN = 1;
    static final int STREAM_CLOSED = 2;

    // The results of the natives beside counts and values.
    static final int END_OF_STREAM = -1;
    static final int PENDING = -100;
    static final int BAD_OPTION = -256;
    static final int NULL_BUFFER = -257;
    static final int BAD_RANGE = -258;
    static final int FAILED = -259;
    static final int INTERRUPTED = -260;
    static final int REFUSED = -261;

    boolean open;            // set while the connection is established or being established
    int handle = -1;         // the socket
    boolean connectionOpen;  // this side's own flag; the natives do not read it
    int pushEntry;           // the push registry's entry that handed the connection over, or 0
    int inputState;
    int outputState;

    // Turns a native's result into the exception it stands for; other results pass.
    static int check(int result) throws IOException {
        switch (result) {
            case BAD_OPTION:
                throw new IllegalArgumentException();
            case NULL_BUFFER:
                throw new NullPointerException();
            case BAD_RANGE:
                throw new IndexOutOfBoundsException();
            case FAILED:
                throw new IOException();
            case REFUSED:
                throw new ConnectionNotFoundException();
            default:
                return result;
        }
    }

    // 1 once the network has started (for the whole process), 0 when it could not start.
    static native int startNetwork();

    // The IPv4 address of a host name in host byte order, or -1 when it is not found.
    static native int resolveHost(String host);

    native int open0(int address, int port);

    native int read0(byte[] b, int off, int len);

    native int write0(byte[] b, int off, int len);

    native int available0();

    native int shutdown0(int how);

    native int close0();

    native void abort();

    native int getPort0();

    native int getAddress0();

    native int getLocalPort0();

    native int getLocalAddress0();

    native int getSocketOption0(int option);

    native int setSocketOption0(int option, int value);
}
