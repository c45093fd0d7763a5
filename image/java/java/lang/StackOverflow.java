package java.lang;

// The kernel's preallocated stack-overflow error: an OutOfMemoryError to every handler.
final class StackOverflow extends OutOfMemoryError {
    private StackOverflow() {
    }
}
