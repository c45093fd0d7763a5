package vorn.powercut;

import javax.microedition.midlet.MIDlet;

// A MIDlet that makes changes one step at a time (run), saying after each that returned what the
// suite holds then ("powercut: holds <n> ..."), and "powercut: done" at the end; when a step
// throws, it stops there and says which call threw and why ("powercut: refused <call>").
abstract class Workload extends MIDlet {
    // The call being made: "create", "close", "deleteRecordStore", ...
    protected String step = "start";
    private int acked;

    // What the suite holds now, as one line.
    protected abstract String holds();

    protected abstract void run() throws Exception;

    protected final void startApp() {
        System.out.println("powercut: start ".concat(holds()));
        try {
            run();
            System.out.println("powercut: done");
        } catch (Exception e) {
            System.out.println("powercut: refused ".concat(step));
            System.out.println("powercut: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    // Says that the change returned (at once, so that its place among the file operations is
    // known), then what the suite holds after it.
    protected final void acked() {
        System.out.println("powercut: acked ".concat(String.valueOf(++acked)));
        System.out.println(new StringBuffer("powercut: holds ").append(acked).append(' ').append(holds()).toString());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
