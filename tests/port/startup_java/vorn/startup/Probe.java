package vorn.startup;

// Reports what the test manager saw to the test program.
final class Probe {
    static final int RUN = 1;         // value: the number of arguments
    static final int PAUSED = 2;
    static final int RESUMED = 3;
    static final int STOPPED = 4;

    private Probe() {
    }

    static native void report(int what, int value);
}
