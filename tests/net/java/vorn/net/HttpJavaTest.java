package vorn.net;

import vorn.test.Thrown;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;
import javax.microedition.io.HttpsConnection;

// HTTP connections through Connector, run by net_java_tests against the test HTTP server on
// loopback (and through it as a proxy): each method is one step the C++ test calls and returns ""
// when everything went as expected, else what went wrong.
public final class HttpJavaTest {
    private HttpJavaTest() {
    }

    static String base(int port) {
        return "http://127.0.0.1:".concat(String.valueOf(port)).concat("/");
    }

    static String read(InputStream in) throws IOException {
        StringBuffer b = new StringBuffer();
        for (int c; (c = in.read()) >= 0;) {
            b.append((char) c);
        }
        return b.toString();
    }

    // The URL's parts, and the URLs refused before anything is sent.
    static String urls() throws Exception {
        HttpConnection c = (HttpConnection) Connector.open("http://example.invalid/a/b.html?x=1&y=2#top");
        if (!c.getHost().equals("example.invalid") || c.getPort() != 80 || !c.getFile().equals("/a/b.html")
                || !c.getQuery().equals("x=1&y=2") || !c.getRef().equals("top") || !c.getProtocol().equals("http")
                || !c.getRequestMethod().equals(HttpConnection.GET)
                || !c.getURL().equals("http://example.invalid:80/a/b.html?x=1&y=2#top")) {
            return "parts: ".concat(c.getURL());
        }
        c.close();
        HttpConnection s = (HttpConnection) Connector.open("https://example.invalid");
        if (!(s instanceof HttpsConnection) || s.getPort() != 443 || s.getFile() != null || s.getQuery() != null) {
            return "https parts";
        }
        s.close();
        if (c instanceof HttpsConnection) {
            return "plain is not secure";
        }
        String[] bad = {"http://", "http:/x", "http://:80/", "http://host:99999/", "http://host:x/", "http://a b/",
            "http://user@host/", "http://host/\u00e9"};
        for (int i = 0; i < bad.length; i++) {
            final String url = bad[i];
            String r = new Thrown() {
                public void run() throws Exception {
                    Connector.open(url);
                }
            }.expect(url, "IllegalArgumentException");
            if (r != null) {
                return r;
            }
        }
        return "";
    }

    // The request side's rules: methods and properties only before the request is sent, no line
    // ends in a property, one output stream, and none for a READ connection.
    static String requestRules(int port) throws Exception {
        final HttpConnection c = (HttpConnection) Connector.open(base(port).concat("rules"));
        Thrown[] calls = {
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestMethod("PUT");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestProperty("X-A", "1\r\nX-Injected: 2");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestProperty("X-A\nB", "1");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestProperty("X A", "1");
                }
            },
        };
        String[] thrown = {"IOException", "IllegalArgumentException", "IllegalArgumentException",
            "IllegalArgumentException"};
        for (int i = 0; i < calls.length; i++) {
            String r = calls[i].expect("request call ".concat(String.valueOf(i)), thrown[i]);
            if (r != null) {
                return r;
            }
        }
        c.setRequestProperty("x-one", "a");
        c.setRequestProperty("X-One", "b");
        if (!"b".equals(c.getRequestProperty("X-ONE"))) {
            return "a property set twice";
        }
        c.setRequestMethod(HttpConnection.POST);
        OutputStream out = c.openOutputStream();
        String second = new Thrown() {
            public void run() throws Exception {
                c.openOutputStream();
            }
        }.expect("second output", "IOException");
        if (second != null) {
            return second;
        }
        out.write("body".getBytes());
        if (c.getResponseCode() != 200) {
            return "code";
        }
        final OutputStream late = out;
        Thrown[] afterSent = {
            new Thrown() {
                public void run() throws Exception {
                    late.write(1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestProperty("X-B", "1");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.setRequestMethod(HttpConnection.GET);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    c.openOutputStream();
                }
            },
        };
        for (int i = 0; i < afterSent.length; i++) {
            String r = afterSent[i].expect("after the request ".concat(String.valueOf(i)), "IOException");
            if (r != null) {
                return r;
            }
        }
        out.close();
        InputStream in = c.openInputStream();
        String r = new Thrown() {
            public void run() throws Exception {
                c.openInputStream();
            }
        }.expect("second input", "IOException");
        if (r != null) {
            return r;
        }
        c.close();
        String body = read(in);  // the stream outlives its connection
        in.close();
        if (!body.equals("POST body")) {
            return "body ".concat(body);
        }
        r = new Thrown() {
            public void run() throws Exception {
                c.getResponseCode();
            }
        }.expect("closed", "IOException");
        if (r != null) {
            return r;
        }
        final HttpConnection readOnly = (HttpConnection) Connector.open(base(port).concat("rules"), Connector.READ);
        r = new Thrown() {
            public void run() throws Exception {
                readOnly.openOutputStream();
            }
        }.expect("output of a READ connection", "IOException");
        readOnly.close();
        return r == null ? "" : r;
    }

    // The response side: status, headers by name and by index (folded lines joined), dates and
    // numbers, and bodies framed every way the server frames them; each path's result in turn.
    static String responses(int port) throws Exception {
        HttpConnection c = (HttpConnection) Connector.open(base(port).concat("headers"));
        StringBuffer keys = new StringBuffer();
        for (int i = 0; c.getHeaderFieldKey(i) != null; i++) {
            keys.append(c.getHeaderFieldKey(i)).append('=').append(c.getHeaderField(i)).append(';');
        }
        if (c.getResponseCode() != 200 || !c.getResponseMessage().equals("Fine Thanks")
                || !keys.toString().equals("X-Folded=one two;X-Number=42;Last-Modified=Sun, 06 Nov 1994 08:49:37 GMT;"
                        .concat("Expires=Sunday, 06-Nov-94 08:49:38 GMT;Date=Sun Nov  6 08:49:39 1994;Content-Length=2;"))) {
            return "headers: ".concat(keys.toString());
        }
        if (c.getHeaderFieldInt("x-number", -1) != 42 || c.getHeaderFieldInt("x-folded", -1) != -1
                || c.getLastModified() != 784111777000L || c.getExpiration() != 784111778000L
                || c.getDate() != 784111779000L || c.getHeaderFieldDate("x-number", 7) != 7 || c.getLength() != 2
                || c.getHeaderField("nothing") != null || c.getHeaderFieldKey(-1) != null) {
            return "typed headers";
        }
        c.close();
        String[] paths = {"head", "nocontent", "continue", "chunked", "badchunk", "badlength", "notHttp", "cut"};
        StringBuffer all = new StringBuffer();
        for (int i = 0; i < paths.length; i++) {
            HttpConnection p = (HttpConnection) Connector.open(base(port).concat(paths[i]));
            try {
                if (paths[i].equals("head")) {
                    p.setRequestMethod(HttpConnection.HEAD);
                }
                all.append(paths[i]);
                int code = p.getResponseCode();
                all.append(' ').append(code);
                InputStream in = p.openInputStream();
                try {
                    String body = read(in);
                    all.append(" \"").append(body).append('"');
                } finally {
                    in.close();
                }
            } catch (IOException e) {
                all.append(" IOException");
            } finally {
                p.close();
            }
            all.append(';');
        }
        return all.toString();
    }

    // A host nothing listens on, and a name that is not found.
    static String unreachable(int closedPort) throws Exception {
        final HttpConnection c = (HttpConnection) Connector.open(base(closedPort));
        String r = new Thrown() {
            public void run() throws Exception {
                c.getResponseCode();
            }
        }.expect("closed port", "ConnectionNotFoundException");
        if (r != null) {
            return r;
        }
        final HttpConnection n = (HttpConnection) Connector.open("http://nowhere.invalid/");
        r = new Thrown() {
            public void run() throws Exception {
                n.getResponseCode();
            }
        }.expect("unknown host", "ConnectionNotFoundException");
        return r == null ? "" : r;
    }

    // What a MIDlet sees of the proxy's settings: its address and login, not its password.
    static String proxySettings() {
        return new StringBuffer().append(System.getProperty("com.sun.midp.io.http.proxy")).append(' ')
                .append(System.getProperty("com.sun.midp.io.http.proxy.login")).append(' ')
                .append(System.getProperty("com.sun.midp.io.http.proxy.password")).toString();
    }

    // A GET of the URL: code and body.
    static String fetch(String url) throws Exception {
        HttpConnection c = (HttpConnection) Connector.open(url);
        try {
            InputStream in = c.openInputStream();
            String body = read(in);
            in.close();
            return new StringBuffer().append(c.getResponseCode()).append(' ').append(body).toString();
        } catch (ConnectionNotFoundException e) {
            return "not found";
        } finally {
            c.close();
        }
    }
}
