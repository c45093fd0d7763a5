package java.lang;

public class ArrayIndexOutOfBoundsException extends IndexOutOfBoundsException {
    public ArrayIndexOutOfBoundsException() {
    }

    public ArrayIndexOutOfBoundsException(int index) {
        super("Array index out of range: ".concat(Integer.toString(index)));
    }

    public ArrayIndexOutOfBoundsException(String message) {
        super(message);
    }
}
