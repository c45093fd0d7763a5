package vorn.spacetaker;

import java.util.Enumeration;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemRegistry;
import javax.microedition.midlet.MIDlet;

// Prints each root with its totalSize, availableSize and usedSize, in the order the registry lists
// them; with "vorn.space.settings", then each setting it names (a comma-separated list) as the
// MIDlet reads it.
public class SizesMidlet extends MIDlet {
    protected void startApp() {
        try {
            for (Enumeration e = FileSystemRegistry.listRoots(); e.hasMoreElements();) {
                String name = (String) e.nextElement();
                FileConnection c = (FileConnection) Connector.open("file:///".concat(name));
                TakerMidlet.print(name + " total " + c.totalSize() + " available " + c.availableSize() + " used "
                                  + c.usedSize());
                c.close();
            }
            String settings = System.getProperty("vorn.space.settings");
            for (int at = 0; settings != null && at < settings.length();) {
                int end = settings.indexOf(',', at);
                end = end < 0 ? settings.length() : end;
                String name = settings.substring(at, end);
                TakerMidlet.print(name + " " + System.getProperty(name));
                at = end + 1;
            }
        } catch (Exception e) {
            TakerMidlet.print("failed: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
