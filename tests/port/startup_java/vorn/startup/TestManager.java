package vorn.startup;

import com.vorn.ams.Main;
import com.vorn.ams.Manager;
import com.vorn.ams.UiEvents;

import java.util.Timer;
import java.util.TimerTask;

// The manager of the run-loop tests. Its first argument says what a run does:
//   "exit2then0"  the run ends with 2 (the loop starts a new run without arguments, which ends
//                 with 0)
//   "timer"       a one-shot TimerTask after 30 ms and a fixed-rate one every 20 ms that cancels
//                 itself after three runs report TIMER 1 and TIMER 2; the run ends with 0 once
//                 both are done and a further 60 ms have passed
//   "idle"        the run waits until the platform stops it, reporting pause and resume; then
//                 it ends with 1 (which would ask for a new run)
//   "failingui"   as "idle", with a UI that reports every input code and idle round and throws
//                 from the first of each, as a MIDlet's key handler or paint may
//   "zipleft"     opens an inflating and a deflating stream, keeps them and ends with 0 without
//                 closing them
// A run without arguments ends with 0.
public class TestManager extends Manager {
    private final Object lock = new Object();
    private static Object[] left;
    private boolean stopped;

    public TestManager() {
    }

    public int run(String[] args) {
        Probe.report(Probe.RUN, args.length);
        String mode = args.length > 0 ? args[0] : "";
        if (mode.equals("exit2then0")) {
            return 2;
        }
        if (mode.equals("timer")) {
            runTimers();
            return 0;
        }
        if (mode.equals("zipleft")) {
            left = new Object[] {new com.vorn.zip.InflaterInputStream(new java.io.ByteArrayInputStream(new byte[1])),
                    new com.vorn.zip.DeflaterOutputStream(new java.io.ByteArrayOutputStream())};
            return 0;
        }
        if (mode.equals("failingui")) {
            Main.setUi(new FailingUi());
            mode = "idle";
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

    private void runTimers() {
        final Object done = new Object();
        final int[] runs = new int[2];
        Timer timer = new Timer();
        timer.schedule(new TimerTask() {
            public void run() {
                Probe.report(Probe.TIMER, 1);
                synchronized (done) {
                    runs[0]++;
                    done.notifyAll();
                }
            }
        }, 30);
        timer.scheduleAtFixedRate(new TimerTask() {
            public void run() {
                Probe.report(Probe.TIMER, 2);
                synchronized (done) {
                    if (++runs[1] == 3) {
                        cancel();
                    }
                    done.notifyAll();
                }
            }
        }, 0, 20);
        synchronized (done) {
            while (runs[0] < 1 || runs[1] < 3) {
                try {
                    done.wait();
                } catch (InterruptedException e) {
                    // until both ran
                }
            }
        }
        try {
            Thread.sleep(60);
        } catch (InterruptedException e) {
            // the report stands
        }
        timer.cancel();
    }

    private static final class FailingUi implements UiEvents {
        private int inputs;
        private int idles;

        public void input(int code) {
            Probe.report(Probe.INPUT, code);
            if (++inputs == 1) {
                throw new RuntimeException("the first key's handler fails");
            }
        }

        public void upcall(int subCode, Object arguments) {
        }

        public void idle() {
            Probe.report(Probe.IDLE, ++idles);
            if (idles == 1) {
                throw new IllegalStateException("the first paint fails");
            }
        }
    }

    protected void pause() {
        Probe.report(Probe.PAUSED, 0);
    }

    protected void resume() {
        Probe.report(Probe.RESUMED, 0);
    }

    // Application-manager events: an install request carries the JAD URL and an empty text, a run
    // state its int.
    protected void upcall(int eventType, int subCode, Object arguments) {
        if (eventType != 210) {
            return;
        }
        boolean shaped = false;
        if (subCode == 2 && arguments instanceof Object[]) {
            Object[] a = (Object[]) arguments;
            shaped = a.length == 2 && "http://host/suite.jad".equals(a[0]) && "".equals(a[1]);
        } else if (subCode == 5 && arguments instanceof int[]) {
            shaped = ((int[]) arguments).length == 1;
        }
        Probe.report(Probe.UPCALL, shaped ? subCode : -1);
    }

    protected void stop() {
        Probe.report(Probe.STOPPED, 0);
        synchronized (lock) {
            stopped = true;
            lock.notifyAll();
        }
    }
}
