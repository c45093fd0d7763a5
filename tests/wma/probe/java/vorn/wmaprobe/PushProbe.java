package vorn.wmaprobe;

import javax.microedition.io.PushRegistry;

// PushRegistry's documented exceptions tried as a MIDlet author would: registrations for classes
// that are no MIDlet of the suite, connection strings that are no server connection of a protocol
// push serves, a protocol it does not serve, a connection registered twice, and alarms. Each case
// prints one line "probe: <case>: <result>", then "probe: done".
public class PushProbe extends ProbeMidlet {
    private static final String ME = "vorn.wmaprobe.PushProbe";

    public PushProbe() {
    }

    Case[] cases() {
        return new Case[] {
            new Case("registrations") {
                String run() {
                    registrations();
                    return null;
                }
            },
        };
    }

    private static void registrations() {
        String[][] registrations = {
            // case, connection, MIDlet class
            {"a class of the suite that is no MIDlet", "sms://:5450", "vorn.wmaprobe.Probe"},
            {"a MIDlet of the library", "sms://:5451", "com.vorn.demo.DemoMIDlet"},
            {"a class of the library", "sms://:5452", "java.lang.String"},
            {"no class", "sms://:5453", "vorn.wmaprobe.Nothing"},
            {"a client socket", "socket://host:80", ME},
            {"a client SMS address", "sms://+15550100:5454", ME},
            {"a socket without a port", "socket://:", ME},
            {"a socket port of 0", "socket://:0", ME},
            {"an SMS port past 65535", "sms://:65536", ME},
            {"no scheme", "5455", ME},
            {"a datagram port", "datagram://:5456", ME},
            {"an SMS port", "sms://:5457", ME},
            {"the same SMS port again", "sms://:5457", ME},
            {"a socket port", "socket://:5458", "vorn.wmaprobe.MessagingProbe"},
        };
        for (int i = 0; i < registrations.length; i++) {
            String result;
            try {
                PushRegistry.registerConnection(registrations[i][1], registrations[i][2], "*");
                result = "registered";
            } catch (Throwable t) {
                result = t.getClass().getName();
            }
            Probe.print(registrations[i][0], result);
        }
        Probe.print("registered", PushRegistry.getMIDlet("sms://:5457") + " " + PushRegistry.getMIDlet("socket://:5458")
                + " " + PushRegistry.getMIDlet("sms://:5450"));
        String[][] alarms = {
            {"an alarm for a class that is no MIDlet", "vorn.wmaprobe.Probe"},
            {"an alarm for a MIDlet of the library", "com.vorn.demo.DemoMIDlet"},
            {"an alarm", ME},
            {"the alarm again", ME},
        };
        for (int i = 0; i < alarms.length; i++) {
            String result;
            try {
                result = "set, before " + PushRegistry.registerAlarm(alarms[i][1], 4102444800000L);
            } catch (Throwable t) {
                result = t.getClass().getName();
            }
            Probe.print(alarms[i][0], result);
        }
        Probe.print("unregistered", PushRegistry.unregisterConnection("sms://:5457") + " "
                + PushRegistry.unregisterConnection("socket://:5458") + " " + PushRegistry.unregisterConnection("sms://:5457"));
        try {
            PushRegistry.registerAlarm(ME, 0);
        } catch (Throwable t) {
            Probe.print("alarm removal", t.toString());
        }
    }
}
