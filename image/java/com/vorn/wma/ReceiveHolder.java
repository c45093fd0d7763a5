package com.vorn.wma;

// What the receive native writes, field by field in this order.
public final class ReceiveHolder {
    public byte[] addressBytes = new byte[16];
    public int addressLength;
    public byte[] payload;
    public int sourcePort;
    public int destinationPort;
    public int kind;          // 1 binary, 2 text (UTF-16 units, little-endian)
    public int reference;     // concatenation reference: -1 (each segment is a message)
    public int segments;
    public int segment;
    public long time;         // milliseconds
    public int status;

    public static final int BINARY = 1;
    public static final int TEXT = 2;

    // The sender as the message's address: "sms://" + number, and ":" + port when it sent from one.
    public String address() {
        StringBuffer b = new StringBuffer("sms://");
        for (int i = 0; i < addressLength; i++) {
            b.append((char) (addressBytes[i] & 0xFF));
        }
        if (sourcePort != 0) {
            b.append(':').append(sourcePort);
        }
        return b.toString();
    }

    public String text() {
        char[] c = new char[payload.length / 2];
        for (int i = 0; i < c.length; i++) {
            c[i] = (char) ((payload[2 * i] & 0xFF) | (payload[2 * i + 1] & 0xFF) << 8);
        }
        return new String(c);
    }
}
