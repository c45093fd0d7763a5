package vorn.wmaprobe;

import javax.microedition.midlet.MIDlet;

// A probe: runs its cases one after the other, each printing "probe: <case>: <result>" (what it
// found, or what it threw), then prints "probe: done" and ends.
abstract class ProbeMidlet extends MIDlet {
    abstract static class Case {
        final String name;

        Case(String name) {
            this.name = name;
        }

        // What the case found; null when it printed its lines itself.
        abstract String run() throws Exception;
    }

    abstract Case[] cases();

    protected void startApp() {
        Case[] cases = cases();
        for (int i = 0; i < cases.length; i++) {
            String result;
            try {
                result = cases[i].run();
            } catch (Throwable t) {
                result = t.toString();
            }
            if (result != null) {
                Probe.print(cases[i].name, result);
            }
        }
        System.out.println("probe: done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
