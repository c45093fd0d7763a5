package vorn.push;

import javax.microedition.midlet.MIDlet;

// Started by its alarm: says so and ends.
public class AlarmMidlet extends MIDlet {
    public AlarmMidlet() {
    }

    protected void startApp() {
        System.out.println("midlet: started by the alarm");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
