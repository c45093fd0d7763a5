package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Reads what the Counter left in the shared statics: nothing, in a VM run of its own.
public class ReaderMidlet extends MIDlet {
    protected void startApp() {
        System.out.println("reader: count " + Shared.count + ", ticker " + (Shared.ticker == null ? "none" : "kept"));
        System.out.println("reader: threads " + Thread.activeCount());
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
