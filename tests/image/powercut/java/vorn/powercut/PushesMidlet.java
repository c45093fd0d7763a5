package vorn.powercut;

import java.io.IOException;

import javax.microedition.io.PushRegistry;

// Changes the suite's push registrations as a MIDlet does, saying after each change that returned
// what the suite then has registered: SMS ports registered and unregistered, an alarm set, moved and
// removed. (SMS ports, not sockets: the states a cut leaves are checked side by side, and a socket
// registration listens on its port from start-up.)
public class PushesMidlet extends Workload {
    // An alarm far in the future (2100), which never launches anything during the test, and is the
    // same in every run.
    private static final long LATER = 4102444800000L;

    private long alarm;

    protected String holds() {
        return Digest.pushes(alarm);
    }

    protected void run() throws Exception {
        step = "push";
        register(5101);
        register(5102);
        register(5103);
        setAlarm(LATER);
        unregister(5102);
        setAlarm(LATER + 60000);
        register(5104);
        setAlarm(0);
        unregister(5101);
        register(5105);
    }

    private void register(int port) throws ClassNotFoundException, IOException {
        PushRegistry.registerConnection("sms://:" + port, Digest.CHECK, "*");
        acked();
    }

    private void unregister(int port) throws IOException {
        if (!PushRegistry.unregisterConnection("sms://:" + port)) {
            throw new IOException("sms://:" + port + " was not unregistered");
        }
        acked();
    }

    private void setAlarm(long time) throws ClassNotFoundException, IOException {
        PushRegistry.registerAlarm(Digest.CHECK, time);
        alarm = time;
        acked();
    }
}
