package vorn.push;

import javax.microedition.io.PushRegistry;
import javax.microedition.midlet.MIDlet;

// Started by its alarm: says so, with no alarm left for it (an alarm rings once), and ends.
public class AlarmMidlet extends MIDlet {
    public AlarmMidlet() {
    }

    protected void startApp() {
        try {
            long left = PushRegistry.registerAlarm(getClass().getName(), 0);
            System.out.println("midlet: started by the alarm, none left: " + (left == 0));
        } catch (Exception e) {
            System.out.println("midlet: cannot look at the alarm: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
