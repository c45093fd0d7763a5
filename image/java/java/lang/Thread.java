package java.lang;

import com.vorn.kernel.Scheduler;

// Java threads are run by the kernel's scheduler on the VM thread (com.vorn.kernel.Scheduler);
// every Thread has a VmThread from its construction on.
public class Thread implements Runnable {
    public static final int MIN_PRIORITY = 1;
    public static final int NORM_PRIORITY = 5;
    public static final int MAX_PRIORITY = 10;

    private Object vmThread;
    private Runnable target;

    public Thread() {
        this(null, null);
    }

    public Thread(Runnable target) {
        this(target, null);
    }

    public Thread(String name) {
        this(null, name);
    }

    public Thread(Runnable target, String name) {
        this.target = target;
        Scheduler.newThread(this, target, name);
    }

    public static Thread currentThread() {
        return Scheduler.currentThread();
    }

    public static void yield() {
        Scheduler.yieldNow();
    }

    public static void sleep(long millis) throws InterruptedException {
        Scheduler.sleep(millis);
    }

    public synchronized void start() {
        Scheduler.start(this);
    }

    public void run() {
        if (target != null) {
            target.run();
        }
    }

    public void interrupt() {
        Scheduler.interrupt(this);
    }

    public final boolean isAlive() {
        return Scheduler.isAlive(this);
    }

    public final void setPriority(int newPriority) {
        Scheduler.setPriority(this, newPriority);
    }

    public final int getPriority() {
        return Scheduler.getPriority(this);
    }

    public final String getName() {
        return Scheduler.getName(this);
    }

    public static int activeCount() {
        return Scheduler.activeCount();
    }

    public final void join() throws InterruptedException {
        Scheduler.join(this, 0, 0);
    }
}
