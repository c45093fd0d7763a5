package com.vorn.kernel;

import java.util.Vector;

// The main task: what the main Java thread runs. It runs the image's static initialisers, reads
// the options meant for the kernel and calls the image's main entry with the VM's arguments, at
// priority 10; an exception that escapes ends the task with exit code -1.
public final class MainTask implements Runnable {
    int state;                // 0 made, 2 started, 3 exiting, 4 stopped
    byte running;             // set while a slice runs
    String[] arguments;
    byte flags;               // 1 for the main task
    Object termination;
    int watchRecords;
    NativeEvent runStateEvent;
    int requestedStateAddress;

    // The registrations of the running task, in the order they were made (the statics are the run's
    // own: a VM start zeroes them).
    private static Vector registrations;

    private MainTask() {
    }

    // The task gives the registration back when it is stopped, unless it was unregistered before.
    public static synchronized void register(Registration r) {
        if (registrations == null) {
            registrations = new Vector();
        }
        registrations.addElement(r);
    }

    public static synchronized void unregister(Registration r) {
        if (registrations != null) {
            registrations.removeElement(r);
        }
    }

    // The kernel's termination object, which the task records when it stops: its registrations, or
    // null when it holds none.
    private static Object termination() {
        Vector v = registrations;
        return v != null && !v.isEmpty() ? v : null;
    }

    // Gives back every registration of the termination object, the newest first; one that fails does
    // not keep the others.
    private static void releaseRegistrations(Object termination) {
        Vector v = (Vector) termination;
        for (int i = v.size() - 1; i >= 0; i--) {
            Registration r = (Registration) v.elementAt(i);
            v.removeElementAt(i);
            try {
                r.release();
            } catch (Throwable t) {
            }
        }
    }

    public void run() {
        try {
            int count = bootInitialiserCount();
            for (int i = 0; i < count; i++) {
                invoke(bootInitialiser(i), null);
            }
            String[] a = arguments;
            if (a == null) {
                a = new String[0];
            }
            scanArguments(a);
            int main = mainEntry();
            if (main != 0) {
                // The image's main entry runs above every thread of the run: those it starts take
                // its priority unless they choose another.
                Thread.currentThread().setPriority(Thread.MAX_PRIORITY);
                invoke(main, a);
            }
        } catch (Throwable t) {
            printStackTrace(t);
            exitMainTask(-1, false);
        }
    }

    // The event on which the run loop posts the requested run state, registered at the VM's start.
    public NativeEvent runStateEvent() {
        return runStateEvent;
    }

    // The requested run state (0 stop, 1 paused, 3 active) that the run loop sets.
    public native int requestedState();

    // Ends the task with the exit code and asks the VM to finish.
    public static native void exitMainTask(int code, boolean immediate);

    public static native void requestShutdown();

    // The current main task, or null while none runs.
    public static native MainTask current();

    private static native int bootInitialiserCount();

    private static native int bootInitialiser(int index);

    private static native int mainEntry();

    private static native void scanArguments(String[] arguments);

    // Calls the static method at the code address, with the argument when it takes one: a Java call
    // like any other (the engine makes it one), not a call from native code.
    private static native void invoke(int code, Object argument);

    private static native void printStackTrace(Throwable t);
}
