package java.lang;

// Thrown where code creates an instance of an interface or an abstract class.
public class InstantiationError extends IncompatibleClassChangeError {
    public InstantiationError() {
    }

    public InstantiationError(String message) {
        super(message);
    }
}
