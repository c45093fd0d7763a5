package com.vorn.ams;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

// The manager's way to a MIDlet's protected life-cycle methods; MIDlet supplies the one instance.
public abstract class MIDletAccess {
    protected abstract void startApp(MIDlet m) throws MIDletStateChangeException;

    protected abstract void pauseApp(MIDlet m);

    protected abstract void destroyApp(MIDlet m, boolean unconditional) throws MIDletStateChangeException;
}
