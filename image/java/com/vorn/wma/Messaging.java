package com.vorn.wma;

// The natives of the messaging port.
public final class Messaging {
    // Text encodings of sendSms.
    public static final int GSM7 = 0;
    public static final int EIGHT_BIT = 1;
    public static final int UCS2 = 2;

    private Messaging() {
    }

    // Sends the text as SMS segments to the address (destination port negative: none): 1 when every
    // segment was accepted, 0 when one was refused; IOException when nothing could be sent.
    public static native int sendSms(String address, int sourcePort, int destinationPort, int encoding, String text);

    // Sends length bytes of the payload as one WDP datagram: 1; IOException on any failure.
    public static native int sendWdp(String address, int sourcePort, int destinationPort, int encoding,
            byte[] payload, int length);

    // Opens an SMS server port for the running MIDlet, bound to the suite's push registration of the
    // port when there is one: 1, or 0 when the port could not be opened.
    public static native int bindPush(int port, int flags);

    // The class library's connection of the port closed: the port closes, or, when a push
    // registration owns it, goes back to the registration.
    public static native void closePort(int port);

    // Fills the holder with the next message for the class library's ports: 1; 0 when none came
    // within the wait (a blocking native: the caller waits and calls it again).
    public static native int receive(ReceiveHolder holder);

    // Wakes the thread parked in receive at once (a connection closed or its listener changed).
    public static native void wakeReceiver();

    public static native void nop1();

    public static native void nop2();
}
