package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Counts in a static field and starts a thread that ticks on after the MIDlet has ended, unless the
// VM it runs in goes with the MIDlet.
public class CounterMidlet extends MIDlet {
    protected void startApp() {
        Shared.count++;
        System.out.println("counter: threads " + Thread.activeCount());
        Shared.ticker = new Thread() {
            public void run() {
                for (int i = 0;; i++) {
                    System.out.println("counter: tick");
                    try {
                        Thread.sleep(20);
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }
        };
        Shared.ticker.start();
        System.out.println("counter: count " + Shared.count);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
