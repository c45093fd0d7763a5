package java.lang;

// The suite's own copy, as a suite made for CLDC 1.0 (which lacks the class) carries it; this one
// gives itself away by its message.
public class NoClassDefFoundError extends Error {
    public NoClassDefFoundError() {
    }

    public NoClassDefFoundError(String s) {
        super(s);
    }

    public String getMessage() {
        return "the suite's copy";
    }
}
