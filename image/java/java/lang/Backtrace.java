package java.lang;

// A backtrace record: the next record and up to four code addresses (each a return address minus 4,
// innermost frame first; 0 = unused). The kernel makes and reads them; Java code never does.
final class Backtrace {
    Backtrace next;
    int address0;
    int address1;
    int address2;
    int address3;

    private Backtrace() {
    }
}
