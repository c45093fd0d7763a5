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

    // Takes the backtrace of another throwable: an Error that stands for an exception thrown in a
    // static initializer shows where that exception was thrown.
    void takeBacktrace(Throwable from) {
        backtrace = from.backtrace;
    }

    public String getMessage() {
        return detailMessage;
    }

    // The class name, and ": " and the message when there is one.
    public String toString() {
        String name = getClass().getName();
        return detailMessage == null ? name : name.concat(": ").concat(detailMessage);
    }

    // This Throwable and the methods of its backtrace, innermost first, on System.err.
    public void printStackTrace() {
        java.io.PrintStream err = System.err;
        err.println(this);
        for (Backtrace b = (Backtrace) backtrace; b != null; b = b.next) {
            printFrame(err, b.address0);
            printFrame(err, b.address1);
            printFrame(err, b.address2);
            printFrame(err, b.address3);
        }
    }

    private static void printFrame(java.io.PrintStream err, int address) {
        if (address != 0) {
            String method = Backtrace.methodAt(address);
            if (method != null) {
                err.print("\tat ");
                err.println(method);
            }
        }
    }
}
