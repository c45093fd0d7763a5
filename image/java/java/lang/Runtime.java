package java.lang;

public class Runtime {
    private static final Runtime runtime = new Runtime();

    private Runtime() {
    }

    public static Runtime getRuntime() {
        return runtime;
    }

    // SecurityException, always: the VM runs MIDlets, which end themselves with
    // MIDlet.notifyDestroyed and never the VM, and the application manager ends the VM by its own
    // path (com.vorn.kernel.MainTask.exitMainTask).
    public void exit(int status) {
        throw new SecurityException("A MIDlet ends with notifyDestroyed, not by ending the VM");
    }

    public native long freeMemory();

    public native long totalMemory();

    public native void gc();
}
