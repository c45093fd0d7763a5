package javax.microedition.io;

// A serial port connection. This device has no serial port for MIDlets: Connector refuses "comm:"
// with ConnectionNotFoundException.
public interface CommConnection extends StreamConnection {
    int getBaudRate();

    int setBaudRate(int baudrate);
}
