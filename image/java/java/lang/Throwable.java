package java.lang;

public class Throwable {
    // The first backtrace record, then the detail message.
    private Object backtrace;
    private String detailMessage;

    public Throwable() {
    }

    public Throwable(String message) {
        detailMessage = message;
    }

    public String getMessage() {
        return detailMessage;
    }
}
