package java.io;

public class InterruptedIOException extends IOException {
    // How many bytes had been transferred when the operation was interrupted.
    public int bytesTransferred;

    public InterruptedIOException() {
    }

    public InterruptedIOException(String message) {
        super(message);
    }
}
