package com.vorn.ams;

import com.vorn.net.ConnectionManager;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

// The application manager of this image: it runs one MIDlet class of the image, named by the first
// argument that is not an option (the demo when there is none), through its life cycle: started,
// paused and resumed as the run state asks, destroyed when the platform stops the VM or the MIDlet
// ends itself. The result is the VM's exit status: 0 when the MIDlet ended, 3 when it could not
// be run.
public class Manager {
    public static final String DEMO = "com.vorn.demo.DemoMIDlet";
    public static final int CANNOT_RUN = 3;

    private static Manager current;
    private static MIDletAccess access;

    private final Object lock = new Object();
    private MIDlet midlet;
    private boolean active;
    private boolean ended;

    public Manager() {
    }

    // Called by the MIDlet constructor.
    public static void created(MIDlet m, MIDletAccess a) {
        access = a;
        Manager c = current;
        if (c != null && c.midlet == null) {
            c.midlet = m;
        }
    }

    public static void destroyed(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m) {
            c.end();
        }
    }

    public static void pausedBySelf(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m && c.active) {
            c.active = false;
            Main.changeState(Main.STATE_PAUSED);
        }
    }

    public static void resumeRequested(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m && !c.active && Main.runState() != Main.STATE_STOP) {
            Main.changeState(Main.STATE_ACTIVE);
            c.resume();
        }
    }

    // The MIDlet class among the arguments: options and the values of those that take one are
    // skipped.
    static String midletClass(String[] args) {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("-ginstall") || a.equals("-preinstall")) {
                i++;
            } else if (!a.startsWith("-")) {
                return a;
            }
        }
        return null;
    }

    // Runs the MIDlet until it has ended; the exit status.
    public int run(String[] args) {
        String name = midletClass(args);
        if (name == null) {
            name = DEMO;
        }
        current = this;
        // The MIDlet's connections go to the destination network its suite asks for: the suites
        // of the image ask for none, so the device's own.
        ConnectionManager.usePreDestNet(0);
        try {
            Object made = Class.forName(name).newInstance();
            if (!(made instanceof MIDlet)) {
                System.out.println(new StringBuffer("vorn: ").append(name).append(" is not a MIDlet").toString());
                return CANNOT_RUN;
            }
        } catch (Throwable t) {
            System.out.println(new StringBuffer("vorn: cannot run ").append(name).append(": ").append(t).toString());
            return CANNOT_RUN;
        }
        resume();
        synchronized (lock) {
            while (!ended) {
                try {
                    lock.wait();
                } catch (InterruptedException e) {
                    // the wait goes on until the MIDlet has ended
                }
            }
        }
        return 0;
    }

    protected void resume() {
        MIDlet m = midlet;
        if (m == null || active || ended) {
            return;
        }
        active = true;
        try {
            access.startApp(m);
        } catch (MIDletStateChangeException e) {
            active = false;
        } catch (Throwable t) {
            t.printStackTrace();
            stop();
        }
    }

    protected void pause() {
        MIDlet m = midlet;
        if (m == null || !active || ended) {
            return;
        }
        active = false;
        try {
            access.pauseApp(m);
        } catch (Throwable t) {
            t.printStackTrace();
        }
    }

    // The platform stops the VM: the MIDlet is destroyed unconditionally.
    protected void stop() {
        MIDlet m = midlet;
        if (m != null && !ended) {
            try {
                access.destroyApp(m, true);
            } catch (Throwable t) {
                // it ends regardless
            }
        }
        end();
    }

    private void end() {
        synchronized (lock) {
            ended = true;
            active = false;
            lock.notifyAll();
        }
    }

    // Upcall events other than the native UI's; this manager has no use for them yet.
    protected void upcall(int eventType, int subCode, Object arguments) {
    }
}
