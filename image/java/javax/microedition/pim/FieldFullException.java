package javax.microedition.pim;

public class FieldFullException extends RuntimeException {
    private final int field;

    public FieldFullException() {
        this(null, 0);
    }

    public FieldFullException(String message) {
        this(message, 0);
    }

    public FieldFullException(String message, int field) {
        super(message);
        this.field = field;
    }

    public int getField() {
        return field;
    }
}
