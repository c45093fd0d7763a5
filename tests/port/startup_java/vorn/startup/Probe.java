package vorn.startup;

// Reports what the test manager saw to the test program.
final class Probe {
    static final int RUN = 1;         // value: the number of arguments
    static final int PAUSED = 2;
    static final int RESUMED = 3;
    static final int STOPPED = 4;
    static final int TIMER = 5;       // value: which task ran
    static final int UPCALL = 6;      // value: the sub-code of an application-manager event (-1: its
                                      // arguments were not what the sub-code carries)
    static final int INPUT = 7;       // value: an input code the UI was given
    static final int IDLE = 8;        // value: how many idle rounds the UI has had

    private Probe() {
    }

    static native void report(int what, int value);
}
