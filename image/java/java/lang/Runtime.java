package java.lang;

public class Runtime {
    private static final Runtime runtime = new Runtime();

    private Runtime() {
    }

    public static Runtime getRuntime() {
        return runtime;
    }

    // Ends the main task with this status; the VM stops at the next scheduling point.
    public void exit(int status) {
        exitMainTask(status);
    }

    public native long freeMemory();

    public native long totalMemory();

    public native void gc();

    private static native void exitMainTask(int status);
}
