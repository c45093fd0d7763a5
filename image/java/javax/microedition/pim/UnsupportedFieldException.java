package javax.microedition.pim;

public class UnsupportedFieldException extends RuntimeException {
    private final int field;

    public UnsupportedFieldException() {
        this(null, 0);
    }

    public UnsupportedFieldException(String message) {
        this(message, 0);
    }

    public UnsupportedFieldException(String message, int field) {
        super(message);
        this.field = field;
    }

    public int getField() {
        return field;
    }
}
