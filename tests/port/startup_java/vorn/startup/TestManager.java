package vorn.startup;

import com.vorn.ams.Manager;

// The manager of the run-loop tests. Its first argument says what a run does:
//   "exit2then0"  the run ends with 2 (the loop starts a new run without arguments, which ends
//                 with 0)
//   "idle"        the run waits until the platform stops it, reporting pause and resume; then
//                 it ends with 1 (which would ask for a new run)
// A run without arguments ends with 0.
public class TestManager extends Manager {
    private final Object lock = new Object();
    private boolean stopped;

    public TestManager() {
    }

    public int run(String[] args) {
        Probe.report(Probe.RUN, args.length);
        String mode = args.length > 0 ? args[0] : "";
        if (mode.equals("exit2then0")) {
            return 2;
        }
        if (mode.equals("idle")) {
            synchronized (lock) {
                while (!stopped) {
                    try {
                        lock.wait();
                    } catch (InterruptedException e) {
                        // until stopped
                    }
                }
            }
            return 1;
        }
        return 0;
    }

    protected void pause() {
        Probe.report(Probe.PAUSED, 0);
    }

    protected void resume() {
        Probe.report(Probe.RESUMED, 0);
    }

    protected void stop() {
        Probe.report(Probe.STOPPED, 0);
        synchronized (lock) {
            stopped = true;
            lock.notifyAll();
        }
    }
}
