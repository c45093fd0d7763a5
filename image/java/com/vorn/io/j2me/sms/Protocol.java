package com.vorn.io.j2me.sms;

import com.vorn.io.j2me.Ports;
import com.vorn.wma.BinaryObject;
import com.vorn.wma.Messaging;
import com.vorn.wma.Receiver;
import com.vorn.wma.TextObject;
import java.io.IOException;
import java.io.InterruptedIOException;
import javax.microedition.io.Connection;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

// An "sms://" connection: a client "sms://number[:port]" that sends, or a server "sms://:port"
// that also receives. Text messages go as SMS, binary messages as WDP datagrams.
public class Protocol implements MessageConnection {
    private final String number;  // null for a server connection
    private final int port;       // -1 when the URL names none
    private boolean open = true;

    private Protocol(String number, int port) {
        this.number = number;
        this.port = port;
    }

    // Opens the part of the URL after "sms:".
    public static Connection open(String rest, int mode) throws IOException {
        String url = "sms:".concat(rest);
        String number = numberOf(url);
        int port = portOf(url);
        if (number.length() == 0) {
            if (port < 0) {
                throw new IllegalArgumentException("No port for a server connection");
            }
            Protocol server = new Protocol(null, port);
            // A port open already (by this MIDlet or another connection) is refused first; the
            // suite's push registration of the port takes it over when there is one.
            Receiver.register(server);
            boolean bound = false;
            try {
                bound = Messaging.bindPush(port, 0) == 1;
            } finally {
                if (!bound) {
                    Receiver.unregister(server);
                }
            }
            if (!bound) {
                throw new IOException("Cannot open port ".concat(String.valueOf(port)));
            }
            return server;
        }
        return new Protocol(number, port);
    }

    // The number of an "sms://number[:port]" address (empty for a server's).
    static String numberOf(String address) {
        if (address == null || !address.startsWith("sms://")) {
            throw new IllegalArgumentException("Not an sms:// address");
        }
        int colon = address.indexOf(':', 6);
        String number = colon < 0 ? address.substring(6) : address.substring(6, colon);
        for (int i = 0; i < number.length(); i++) {
            char c = number.charAt(i);
            if (!(c >= '0' && c <= '9') && !(c == '+' && i == 0)) {
                throw new IllegalArgumentException("Bad number: ".concat(number));
            }
        }
        return number;
    }

    // The port of an address, -1 when it names none.
    static int portOf(String address) {
        int colon = address.indexOf(':', 6);
        if (colon < 0) {
            return -1;
        }
        return Ports.parse(address.substring(colon + 1));
    }

    public int port() {
        return port;
    }

    public boolean isOpen() {
        return open;
    }

    private String defaultAddress() {
        if (number == null) {
            return null;
        }
        String address = "sms://".concat(number);
        return port < 0 ? address : address.concat(":").concat(String.valueOf(port));
    }

    public Message newMessage(String type) {
        return newMessage(type, defaultAddress());
    }

    public Message newMessage(String type, String address) {
        if (TEXT_MESSAGE.equals(type)) {
            return new TextObject(address, null, 0);
        }
        if (BINARY_MESSAGE.equals(type)) {
            return new BinaryObject(address, null, 0);
        }
        throw new IllegalArgumentException("Message type not supported");
    }

    public void send(Message msg) throws IOException, InterruptedIOException {
        if (msg == null) {
            throw new NullPointerException();
        }
        if (!open) {
            throw new IOException("Connection closed");
        }
        String address = msg.getAddress();
        if (address == null) {
            throw new IllegalArgumentException("No address");
        }
        String to = numberOf(address);
        if (to.length() == 0) {
            throw new IllegalArgumentException("No number: ".concat(address));
        }
        int destinationPort = portOf(address);
        int sourcePort = number == null ? port : 0;
        if ((msg instanceof TextMessage || msg instanceof BinaryMessage) && numberOfSegments(msg) == 0) {
            throw new IllegalArgumentException("The message is too long to be sent");
        }
        if (msg instanceof TextMessage) {
            String text = ((TextMessage) msg).getPayloadText();
            if (text == null) {
                text = "";
            }
            if (Messaging.sendSms(to, sourcePort, destinationPort, encodingOf(text), text) != 1) {
                throw new IOException("The message was refused");
            }
        } else if (msg instanceof BinaryMessage) {
            byte[] data = ((BinaryMessage) msg).getPayloadData();
            if (data == null) {
                data = new byte[0];
            }
            Messaging.sendWdp(to, sourcePort, destinationPort, Messaging.EIGHT_BIT, data, data.length);
        } else {
            throw new IllegalArgumentException("Message type not supported");
        }
    }

    // GSM 7-bit for text of 7-bit characters, else UCS-2.
    static int encodingOf(String text) {
        for (int i = 0; i < text.length(); i++) {
            if (text.charAt(i) >= 0x80) {
                return Messaging.UCS2;
            }
        }
        return Messaging.GSM7;
    }

    public Message receive() throws IOException, InterruptedIOException {
        if (number != null) {
            throw new IOException("A client connection receives nothing");
        }
        if (!open) {
            throw new IOException("Connection closed");
        }
        return Receiver.next(this);
    }

    public void setMessageListener(MessageListener l) throws IOException {
        if (number != null) {
            throw new IOException("A client connection receives nothing");
        }
        if (!open) {
            throw new IOException("Connection closed");
        }
        Receiver.setListener(this, l);
    }

    // Characters per segment: single message, each of several; without and with a port.
    private static final int[][] SEGMENT_LIMITS = {
        {160, 152, 152, 145}, {140, 133, 133, 127}, {70, 66, 66, 63},
    };

    public int numberOfSegments(Message msg) {
        if (msg == null) {
            return 0;
        }
        int units;
        int encoding;
        if (msg instanceof TextMessage) {
            String text = ((TextMessage) msg).getPayloadText();
            units = text == null ? 0 : text.length();
            encoding = text == null ? Messaging.GSM7 : encodingOf(text);
        } else if (msg instanceof BinaryMessage) {
            byte[] data = ((BinaryMessage) msg).getPayloadData();
            units = data == null ? 0 : data.length;
            encoding = Messaging.EIGHT_BIT;
        } else {
            return 0;
        }
        String address = msg.getAddress();
        boolean withPort = address != null && address.indexOf(':', 6) >= 0;
        int[] limits = SEGMENT_LIMITS[encoding];
        int single = withPort ? limits[2] : limits[0];
        int multi = withPort ? limits[3] : limits[1];
        int count = units <= single ? 1 : (units + multi - 1) / multi;
        return count > 255 ? 0 : count;
    }

    public void close() throws IOException {
        if (open) {
            open = false;
            if (number == null) {
                Receiver.unregister(this);
                // The port takes no more messages (a registration's goes back to the registry),
                // and a receive() or the listener's thread parked for this connection ends.
                Messaging.closePort(port);
                Receiver.wake();
            }
        }
    }
}
