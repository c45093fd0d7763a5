package javax.microedition.rms;

// The store cannot grow: no room is left in the device's storage or its quota.
public class RecordStoreFullException extends RecordStoreException {
    public RecordStoreFullException() {
    }

    public RecordStoreFullException(String message) {
        super(message);
    }
}
