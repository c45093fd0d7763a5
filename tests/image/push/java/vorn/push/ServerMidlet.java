package vorn.push;

import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.ServerSocketConnection;
import javax.microedition.io.StreamConnection;
import javax.microedition.midlet.MIDlet;

// Launched by its server-socket registration when a client connects: it opens its port, accepts the
// connection that launched it, reads the client's line, answers and ends.
public class ServerMidlet extends MIDlet {
    public ServerMidlet() {
    }

    protected void startApp() {
        try {
            Texts.printWaiting();
            ServerSocketConnection server = (ServerSocketConnection) Connector.open("socket://:5125");
            System.out.println("midlet: listening on " + server.getLocalPort());
            StreamConnection c = server.acceptAndOpen();
            InputStream in = c.openInputStream();
            StringBuffer line = new StringBuffer();
            for (int b = in.read(); b != -1 && b != '\n'; b = in.read()) {
                line.append((char) b);
            }
            System.out.println("midlet: read \"" + line + "\"");
            OutputStream out = c.openOutputStream();
            out.write("thanks\n".getBytes());
            out.close();
            in.close();
            c.close();
            server.close();
        } catch (Exception e) {
            System.out.println("midlet: cannot accept: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
