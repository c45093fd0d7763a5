package vorn.ending;

// StuckMidlet whose destroyApp never returns either: nothing the MIDlet does ends its run.
public class StubbornMidlet extends StuckMidlet {
    private static volatile long turns;

    protected void destroyApp(boolean unconditional) {
        System.out.println("ending: destroyApp never returns");
        while (true) {
            turns++;
        }
    }
}
