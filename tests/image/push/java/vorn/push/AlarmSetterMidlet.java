package vorn.push;

import javax.microedition.io.PushRegistry;
import javax.microedition.midlet.MIDlet;

// Sets an alarm a second from now for the suite's AlarmMidlet and ends: the alarm, not the user,
// starts that MIDlet.
public class AlarmSetterMidlet extends MIDlet {
    public AlarmSetterMidlet() {
    }

    protected void startApp() {
        try {
            long previous = PushRegistry.registerAlarm("vorn.push.AlarmMidlet", System.currentTimeMillis() + 1000);
            System.out.println("midlet: alarm set, none before: " + (previous == 0));
        } catch (Exception e) {
            System.out.println("midlet: cannot set the alarm: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
