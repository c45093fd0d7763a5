package javax.microedition.io;

import java.io.IOException;

// An HTTP connection over TLS ("https://").
public interface HttpsConnection extends HttpConnection {
    SecurityInfo getSecurityInfo() throws IOException;

    int getPort();
}
