package vorn.push;

import javax.microedition.io.PushRegistry;
import javax.microedition.midlet.MIDlet;

// Registers at run time what a MIDlet of the suite is launched by: an SMS port for the Receiver
// and an alarm for the Alarm MIDlet, far ahead. It first prints what it finds registered from
// before (none on a new phone; its own registrations on the next start) and ends.
public class RegistrarMidlet extends MIDlet {
    static final String PORT = "sms://:5130";
    static final long ALARM = 4102444800000L;  // 2100-01-01 00:00 UTC

    public RegistrarMidlet() {
    }

    protected void startApp() {
        try {
            String[] before = PushRegistry.listConnections(false);
            StringBuffer line = new StringBuffer("midlet: registered before:");
            for (int i = 0; i < before.length; i++) {
                line.append(' ').append(before[i]).append(" for ").append(PushRegistry.getMIDlet(before[i]))
                        .append(" from ").append(PushRegistry.getFilter(before[i]));
            }
            System.out.println(line.toString());
            boolean registered = false;
            for (int i = 0; i < before.length; i++) {
                registered |= before[i].equals(PORT);
            }
            if (!registered) {
                PushRegistry.registerConnection(PORT, "vorn.push.ReceiverMidlet", "+1555*");
            }
            // Setting the same alarm again tells the time it had.
            System.out.println("midlet: alarm before: " + PushRegistry.registerAlarm("vorn.push.AlarmMidlet", ALARM));
        } catch (Exception e) {
            System.out.println("midlet: cannot register: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
