package vorn.ending;

import javax.microedition.midlet.MIDlet;

// Ends itself with threads still busy: one loops without end, one sleeps, one waits on a monitor
// with a time-out, each at the threads' priority (the MIDlet's own here, the highest in
// LeaveEagerMidlet). Once destroyed, none of them may print again: each line they would print
// after the end says so.
public class LeaveMidlet extends MIDlet {
    static volatile boolean destroyed;
    static final Object LOCK = new Object();
    static int running;

    protected void startApp() {
        int priority = threadPriority();
        start(new Looper(), priority);
        start(new Sleeper(), priority);
        start(new Waiter(), priority);
        if (leaveFromThread()) {
            new Thread() {
                public void run() {
                    leave();
                }
            }.start();
            // A slow startApp: the MIDlet is destroyed before it returns.
            try {
                Thread.sleep(1500);
            } catch (InterruptedException e) {
                print("startApp interrupted after the end");
                return;
            }
            print("startApp returned after the end");
            return;
        }
        leave();
    }

    // Whether a thread of the MIDlet's own ends it while startApp has not returned yet.
    protected boolean leaveFromThread() {
        return false;
    }

    final void leave() {
        synchronized (LOCK) {
            while (running < 3) {
                try {
                    LOCK.wait();
                } catch (InterruptedException e) {
                    // the three threads report in soon
                }
            }
        }
        print("destroying");
        destroyed = true;
        notifyDestroyed();
        print("notifyDestroyed returned");
    }

    protected int threadPriority() {
        return Thread.NORM_PRIORITY;
    }

    private static void start(Thread t, int priority) {
        t.setPriority(priority);
        t.start();
    }

    static void print(String what) {
        System.out.println("ending: ".concat(what));
    }

    static void reportRunning(String who) {
        synchronized (LOCK) {
            print(who.concat(" running"));
            running++;
            LOCK.notifyAll();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        print("destroyApp");
    }

    static final class Looper extends Thread {
        public void run() {
            reportRunning("looper");
            long turns = 0;
            while (true) {
                turns++;
                if (destroyed) {
                    print("looper ran after the end");
                    // Once is enough to show it; the loop goes on as a runaway thread's would.
                    while (true) {
                        turns++;
                    }
                }
            }
        }
    }

    static final class Sleeper extends Thread {
        public void run() {
            reportRunning("sleeper");
            try {
                Thread.sleep(1000);
            } catch (InterruptedException e) {
                print("sleeper interrupted after the end");
                return;
            }
            print("sleeper woke after the end");
        }
    }

    static final class Waiter extends Thread {
        public void run() {
            Object mine = new Object();
            synchronized (mine) {
                reportRunning("waiter");
                try {
                    mine.wait(1000);
                } catch (InterruptedException e) {
                    print("waiter interrupted after the end");
                    return;
                }
            }
            print("waiter woke after the end");
        }
    }
}
