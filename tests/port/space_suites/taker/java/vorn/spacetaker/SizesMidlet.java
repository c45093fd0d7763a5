package vorn.spacetaker;

import java.util.Enumeration;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemRegistry;
import javax.microedition.midlet.MIDlet;

// Prints each root with its totalSize, availableSize and usedSize, in the order the registry lists
// them.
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
