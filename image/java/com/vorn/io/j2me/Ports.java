package com.vorn.io.j2me;

// The port numbers of connection strings.
public final class Ports {
    private Ports() {
    }

    // A port of 1 to 5 decimal digits up to 65535; IllegalArgumentException for anything else.
    public static int parse(String digits) {
        if (digits.length() == 0 || digits.length() > 5) {
            throw new IllegalArgumentException("Bad port: ".concat(digits));
        }
        int port = 0;
        for (int i = 0; i < digits.length(); i++) {
            char c = digits.charAt(i);
            if (c < '0' || c > '9') {
                throw new IllegalArgumentException("Bad port: ".concat(digits));
            }
            port = port * 10 + (c - '0');
        }
        if (port > 0xFFFF) {
            throw new IllegalArgumentException("Bad port: ".concat(digits));
        }
        return port;
    }
}
