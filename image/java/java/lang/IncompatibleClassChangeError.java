package java.lang;

// Thrown where code refers to a class or member that has changed incompatibly since the code was compiled.
public class IncompatibleClassChangeError extends Error {
    public IncompatibleClassChangeError() {
    }

    public IncompatibleClassChangeError(String message) {
        super(message);
    }
}
