package vorn.httpprobe;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;
import javax.microedition.midlet.MIDlet;

// HttpConnection tried as a MIDlet author would, against the test's servers: -Dvorn.probe.url
// names the server under test, whose path "echo" answers with what it was sent and whose other
// paths answer as the test makes them; -Dvorn.probe.seen names a second server, whose path "seen"
// answers with what the first has received of the body of a request it is still reading. Each case
// prints one line "probe: <case>: <result>", then "probe: done".
public class HttpProbe extends MIDlet {
    // Paths where the server under test answers without end, or past a bound.
    private static final String[] HOSTILE = {
        "long-line", "folding", "fields-256", "fields-257", "continue-16", "continue-forever", "trailers-forever",
    };

    private String base;
    private String seen;

    public HttpProbe() {
    }

    // One case: its name and what it found.
    private abstract static class Case {
        final String name;

        Case(String name) {
            this.name = name;
        }

        abstract String run() throws Exception;
    }

    protected void startApp() {
        base = System.getProperty("vorn.probe.url");
        seen = System.getProperty("vorn.probe.seen");
        Case[] cases = {
            new Case("file") {
                String run() throws Exception {
                    return urlParts();
                }
            },
            new Case("closed output") {
                String run() throws Exception {
                    return closedOutput();
                }
            },
            new Case("late changes") {
                String run() throws Exception {
                    return lateRequestChanges();
                }
            },
            new Case("flush") {
                String run() throws Exception {
                    return flush(null);
                }
            },
            new Case("flush 17") {
                String run() throws Exception {
                    return flush("17");
                }
            },
            new Case("short body") {
                String run() throws Exception {
                    return shortBody();
                }
            },
        };
        for (int i = 0; i < cases.length + HOSTILE.length; i++) {
            String name = i < cases.length ? cases[i].name : HOSTILE[i - cases.length];
            String result;
            try {
                result = i < cases.length ? cases[i].run() : response((HttpConnection) Connector.open(base.concat(name)));
            } catch (Throwable t) {
                result = t.toString();
            }
            print(name, result);
        }
        System.out.println("probe: done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private static void print(String name, String result) {
        System.out.println("probe: ".concat(name).concat(": ").concat(result));
    }

    // The status code and the body; the connection is closed.
    private static String response(HttpConnection c) throws IOException {
        try {
            int code = c.getResponseCode();
            return String.valueOf(code).concat(" ").concat(body(c));
        } finally {
            c.close();
        }
    }

    private static String body(HttpConnection c) throws IOException {
        InputStream in = c.openInputStream();
        StringBuffer b = new StringBuffer();
        try {
            for (int ch; (ch = in.read()) >= 0;) {
                b.append((char) ch);
            }
        } finally {
            in.close();
        }
        return b.toString();
    }

    private static String setProperty(HttpConnection c, String key, String value) {
        try {
            c.setRequestProperty(key, value);
            return "accepted";
        } catch (IOException e) {
            return e.getClass().getName();
        }
    }

    private HttpConnection post(String path) throws IOException {
        HttpConnection c = (HttpConnection) Connector.open(base.concat(path));
        c.setRequestMethod(HttpConnection.POST);
        return c;
    }

    // A URL without a path has no file; its request goes to "/".
    private String urlParts() throws IOException {
        String root = base.substring(0, base.length() - 1);
        HttpConnection bare = (HttpConnection) Connector.open(root);
        HttpConnection query = (HttpConnection) Connector.open(root.concat("?x=1"));
        HttpConnection path = (HttpConnection) Connector.open(base.concat("a/b"));
        String parts = bare.getFile() + " " + query.getFile() + " " + query.getQuery() + " " + path.getFile();
        query.close();
        path.close();
        return parts.concat("; ").concat(response(bare));
    }

    // Closing the output stream sends the request: the connection is Connected, and a property
    // set then is refused.
    private String closedOutput() throws IOException {
        HttpConnection c = post("echo");
        c.setRequestProperty("X-Before", "1");
        OutputStream out = c.openOutputStream();
        out.write("body".getBytes());
        out.close();
        String after = setProperty(c, "X-After", "1");
        return "X-After ".concat(after).concat("; ").concat(response(c));
    }

    // Once the output stream is open, a property or method set is ignored.
    private String lateRequestChanges() throws IOException {
        HttpConnection c = post("echo");
        OutputStream out = c.openOutputStream();
        String late = setProperty(c, "X-Late", "1");
        c.setRequestMethod(HttpConnection.GET);
        out.write("late".getBytes());
        out.close();
        return "X-Late ".concat(late).concat("; ").concat(response(c));
    }

    // A flush sends what was written: the second server tells what the first has got before the
    // rest is written. With a stated Content-Length the body goes as it is, else in chunks.
    private String flush(String length) throws IOException {
        HttpConnection c = post("echo");
        if (length != null) {
            c.setRequestProperty("Content-Length", length);
        }
        OutputStream out = c.openOutputStream();
        out.write("part one".getBytes());
        out.flush();
        HttpConnection told = (HttpConnection) Connector.open(seen.concat("seen"));
        String got = body(told);
        told.close();
        out.write(" part two".getBytes());
        out.close();
        return "seen \"".concat(got).concat("\"; ").concat(response(c));
    }

    // A body that stops short of the Content-Length it stated cannot be sent.
    private String shortBody() throws IOException {
        HttpConnection c = post("echo");
        c.setRequestProperty("Content-Length", "10");
        OutputStream out = c.openOutputStream();
        out.write("short".getBytes());
        out.flush();
        try {
            out.close();
        } finally {
            c.close();
        }
        return "closed";
    }
}
