package javax.microedition.midlet;

import com.vorn.ams.MIDletAccess;
import com.vorn.ams.Manager;
import com.vorn.ams.Suite;
import com.vorn.device.PlatformRequest;

import javax.microedition.io.ConnectionNotFoundException;

// A MIDlet: the application manager drives its life cycle through startApp, pauseApp and
// destroyApp, and the MIDlet tells the manager of the changes it makes itself.
public abstract class MIDlet {
    private static final MIDletAccess ACCESS = new Access();

    protected MIDlet() {
        Manager.created(this, ACCESS);
    }

    protected abstract void startApp() throws MIDletStateChangeException;

    protected abstract void pauseApp();

    protected abstract void destroyApp(boolean unconditional) throws MIDletStateChangeException;

    public final void notifyDestroyed() {
        Manager.destroyed(this);
    }

    public final void notifyPaused() {
        Manager.pausedBySelf(this);
    }

    public final void resumeRequest() {
        Manager.resumeRequested(this);
    }

    // The attribute of the MIDlet's suite (its JAD's value where the JAD and the manifest both
    // give one); null when the suite has none, and for the MIDlets of the library, which have no
    // suite.
    public final String getAppProperty(String key) {
        if (key == null) {
            throw new NullPointerException();
        }
        Suite s = Suite.of(getClass());
        return s == null ? null : s.getAttribute(key);
    }

    // A "tel:" URL is dialled (the phone asks the user first) and an "http:" or "https:" URL goes
    // to the browser (after the user's consent) while the MIDlet goes on; a URL of a suite (a JAD
    // or JAR, "file:" or web) is an install request, which the application manager answers. None
    // of them needs the MIDlet to exit first, so the result is false; the empty URL asks for
    // nothing, as each request is handed over at once and none stays pending. Any other URL, and
    // one the platform could not take (no main window), throws ConnectionNotFoundException.
    public final boolean platformRequest(String url) throws ConnectionNotFoundException {
        if (url == null) {
            throw new NullPointerException();
        }
        if (url.length() == 0) {
            return false;
        }
        if (Manager.isSuiteUrl(url)) {
            Manager.installRequested(url);
            return false;
        }
        if (PlatformRequest.request(PlatformRequest.OPEN_URL, 0, url) != PlatformRequest.HANDLED) {
            throw new ConnectionNotFoundException(url);
        }
        return false;
    }

    // The classes of the image are trusted.
    public final int checkPermission(String permission) {
        return 1;
    }

    private static final class Access extends MIDletAccess {
        protected void startApp(MIDlet m) throws MIDletStateChangeException {
            m.startApp();
        }

        protected void pauseApp(MIDlet m) {
            m.pauseApp();
        }

        protected void destroyApp(MIDlet m, boolean unconditional) throws MIDletStateChangeException {
            m.destroyApp(unconditional);
        }
    }
}
