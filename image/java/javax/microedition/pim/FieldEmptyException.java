package javax.microedition.pim;

public class FieldEmptyException extends RuntimeException {
    private final int field;

    public FieldEmptyException() {
        this(null, 0);
    }

    public FieldEmptyException(String message) {
        this(message, 0);
    }

    public FieldEmptyException(String message, int field) {
        super(message);
        this.field = field;
    }

    public int getField() {
        return field;
    }
}
