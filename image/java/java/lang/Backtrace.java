package java.lang;

// A backtrace record: the next record and up to four code addresses (each a return address minus 4,
// innermost frame first; 0 = unused). The kernel makes them; Throwable.printStackTrace reads them.
final class Backtrace implements com.vorn.kernel.Copyable {
    Backtrace next;
    int address0;
    int address1;
    int address2;
    int address3;

    private Backtrace() {
    }

    // "class.method" of the compiled method that holds the code address, or null when none does.
    static native String methodAt(int address);
}
