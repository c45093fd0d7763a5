package javax.microedition.io.file;

// A method of a file connection needs a mode (Connector.READ or WRITE) the connection was not
// opened with.
public class IllegalModeException extends RuntimeException {
    public IllegalModeException() {
    }

    public IllegalModeException(String detailMessage) {
        super(detailMessage);
    }
}
