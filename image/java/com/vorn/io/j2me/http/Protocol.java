package com.vorn.io.j2me.http;

import com.vorn.net.ConnectionManager;
import com.vorn.pim.Base64;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.util.Vector;

import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

// An HTTP/1.1 connection: "http://host[:port][/path][?query][#ref]" over a socket connection (see
// SecureProtocol for "https:"), or
// through the HTTP proxy of the phone's data connection when it has one
// ("com.sun.midp.io.http.proxy", host:port, with ".login" and ".password" for Basic
// authentication). One request a connection ("Connection: close"); the response's body is read as
// its Content-Length or its chunks say, else to the end of the stream.
//
// The connection is in the Setup state until its request has gone whole, in the Connected state
// then, and Closed once it and its streams are closed. The request goes in one of two ways:
// - whole, its body (whatever the output stream took) with its Content-Length, when the output
//   stream is closed or the first method that needs the response is called;
// - from the output stream's first flush on, in parts: the head at that flush (request properties
//   set after the output stream was opened are ignored, as the API says), then what each flush
//   finds written, and the end when the stream is closed or the response is needed. The body goes
//   in chunks, or as it is when the MIDlet stated a Content-Length, which it must then fill.
// The connection frames the body itself: Content-Length and Transfer-Encoding properties are not
// sent as set.
//
// Request properties are refused when they hold a line end, so that neither a key nor a value can
// add lines of its own to the request.
public class Protocol implements HttpConnection {
    static final int SETUP = 0;
    static final int CONNECTED = 1;
    static final int CLOSED = 2;

    private static final byte[] LAST_CHUNK = {'0', '\r', '\n', '\r', '\n'};

    private static final String PROXY = "com.sun.midp.io.http.proxy";
    private static final String MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";

    private final String scheme;
    final String host;
    final int port;
    private final String file;   // the path, or null when the URL has none
    private final String query;  // after '?', or null
    private final String ref;    // after '#', or null
    private final int mode;
    private final int defaultPort;
    private String method = GET;
    private final Vector requestKeys = new Vector();
    private final Vector requestValues = new Vector();

    private int state = SETUP;
    private RequestOutput output;  // null until openOutputStream
    private boolean outputOpen;    // opened and not closed yet
    private boolean streaming;     // a flush sent the head: the body follows in parts
    private long bodyLeft = -1;    // while streaming a stated Content-Length: the bytes still owed
    private boolean inputOpened;
    private boolean inputClosed = true;

    private Transport transport;
    private Source source;
    private int code = -1;
    private String message;
    private final Vector headerKeys = new Vector();
    private final Vector headerValues = new Vector();
    private ResponseInput body;

    // The proxy, as the connection manager published it when this connection was made.
    private final String proxyHost;
    private final int proxyPort;
    private final String proxyLogin;
    private final String proxyPassword;

    Protocol(String scheme, String rest, int mode, int defaultPort) {
        this.scheme = scheme;
        this.mode = mode;
        this.defaultPort = defaultPort;
        if (!rest.startsWith("//")) {
            throw new IllegalArgumentException("Malformed URL: ".concat(rest));
        }
        for (int i = 0; i < rest.length(); i++) {
            char c = rest.charAt(i);
            if (c <= ' ' || c >= 0x7F) {
                throw new IllegalArgumentException("A URL holds no blank, control or non-ASCII character");
            }
        }
        int hash = rest.indexOf('#');
        ref = hash >= 0 ? rest.substring(hash + 1) : null;
        String noRef = hash >= 0 ? rest.substring(0, hash) : rest;
        int question = noRef.indexOf('?');
        query = question >= 0 ? noRef.substring(question + 1) : null;
        String noQuery = question >= 0 ? noRef.substring(0, question) : noRef;
        int slash = noQuery.indexOf('/', 2);
        String authority = slash >= 0 ? noQuery.substring(2, slash) : noQuery.substring(2);
        file = slash >= 0 ? noQuery.substring(slash) : null;
        if (authority.indexOf('@') >= 0) {
            throw new IllegalArgumentException("A URL here carries no user");
        }
        int colon = authority.indexOf(':');
        host = colon >= 0 ? authority.substring(0, colon) : authority;
        if (host.length() == 0) {
            throw new IllegalArgumentException("No host in ".concat(rest));
        }
        port = colon >= 0 ? com.vorn.io.j2me.Ports.parse(authority.substring(colon + 1)) : defaultPort;
        if (port == 0) {
            throw new IllegalArgumentException("Bad port in ".concat(rest));
        }
        // The data connection comes up once, which refreshes the proxy it has.
        ConnectionManager.probe();
        String proxy = ConnectionManager.setting(PROXY);
        String pHost = null;
        int pPort = 80;
        if (proxy != null && proxy.length() > 0) {
            if (proxy.startsWith("http://")) {
                proxy = proxy.substring(7);
            }
            int end = proxy.indexOf('/');
            if (end >= 0) {
                proxy = proxy.substring(0, end);
            }
            int pColon = proxy.lastIndexOf(':');
            pHost = pColon >= 0 ? proxy.substring(0, pColon) : proxy;
            try {
                pPort = pColon >= 0 ? com.vorn.io.j2me.Ports.parse(proxy.substring(pColon + 1)) : 80;
            } catch (IllegalArgumentException e) {
                pHost = null;
            }
            if (pHost != null && pHost.length() == 0) {
                pHost = null;
            }
        }
        proxyHost = pHost;
        proxyPort = pPort;
        proxyLogin = ConnectionManager.setting(PROXY.concat(".login"));
        proxyPassword = ConnectionManager.setting(PROXY.concat(".password"));
    }

    // Opens the part of an "http:" URL after the scheme.
    public static Protocol open(String rest, int mode) {
        return new Protocol("http", rest, mode, 80);
    }

    // ---- The URL ----

    public String getURL() {
        StringBuffer b = new StringBuffer(scheme).append("://").append(host).append(':').append(port);
        if (file != null) {
            b.append(file);
        }
        if (query != null) {
            b.append('?').append(query);
        }
        if (ref != null) {
            b.append('#').append(ref);
        }
        return b.toString();
    }

    public String getProtocol() {
        return scheme;
    }

    public String getHost() {
        return host;
    }

    public String getFile() {
        return file;
    }

    public String getRef() {
        return ref;
    }

    public String getQuery() {
        return query;
    }

    public int getPort() {
        return port;
    }

    // ---- The request ----

    public String getRequestMethod() {
        return method;
    }

    // Ignored once the output stream is open; IOException once the request (its head) has gone.
    public void setRequestMethod(String method) throws IOException {
        checkSetup();
        if (output != null) {
            return;
        }
        if (!GET.equals(method) && !POST.equals(method) && !HEAD.equals(method)) {
            throw new IOException("Not a request method: ".concat(String.valueOf(method)));
        }
        this.method = method;
    }

    public String getRequestProperty(String key) {
        int i = indexOf(requestKeys, key);
        return i >= 0 ? (String) requestValues.elementAt(i) : null;
    }

    // Sets the property (replacing one of the same key, whatever its case). Ignored once the output
    // stream is open; IOException once the request (its head) has gone.
    public void setRequestProperty(String key, String value) throws IOException {
        checkSetup();
        if (output != null) {
            return;
        }
        if (key == null || value == null || key.length() == 0) {
            throw new IllegalArgumentException("A request property needs a key and a value");
        }
        if (!isToken(key) || value.indexOf('\r') >= 0 || value.indexOf('\n') >= 0) {
            throw new IllegalArgumentException("A request property holds no line end: ".concat(key));
        }
        int i = indexOf(requestKeys, key);
        if (i >= 0) {
            requestKeys.setElementAt(key, i);
            requestValues.setElementAt(value, i);
        } else {
            requestKeys.addElement(key);
            requestValues.addElement(value);
        }
    }

    public synchronized OutputStream openOutputStream() throws IOException {
        checkOpen();
        if ((mode & Connector.WRITE) == 0) {
            throw new IOException("The connection was opened for reading only");
        }
        if (output != null) {
            throw new IOException("The output stream was opened already");
        }
        if (state != SETUP) {
            throw new IOException("The request was sent");
        }
        output = new RequestOutput(this);
        outputOpen = true;
        return output;
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    // ---- The response ----

    public synchronized InputStream openInputStream() throws IOException {
        checkOpen();
        if ((mode & Connector.READ) == 0) {
            throw new IOException("The connection was opened for writing only");
        }
        if (inputOpened) {
            throw new IOException("The input stream was opened already");
        }
        connect();
        inputOpened = true;
        inputClosed = false;
        return body;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public int getResponseCode() throws IOException {
        connect();
        return code;
    }

    public String getResponseMessage() throws IOException {
        connect();
        return message;
    }

    public String getHeaderField(String name) throws IOException {
        connect();
        int i = name == null ? -1 : indexOf(headerKeys, name);
        return i >= 0 ? (String) headerValues.elementAt(i) : null;
    }

    public String getHeaderField(int n) throws IOException {
        connect();
        return n >= 0 && n < headerValues.size() ? (String) headerValues.elementAt(n) : null;
    }

    public String getHeaderFieldKey(int n) throws IOException {
        connect();
        return n >= 0 && n < headerKeys.size() ? (String) headerKeys.elementAt(n) : null;
    }

    public int getHeaderFieldInt(String name, int def) throws IOException {
        String value = getHeaderField(name);
        if (value == null) {
            return def;
        }
        try {
            return Integer.parseInt(value.trim());
        } catch (NumberFormatException e) {
            return def;
        }
    }

    public long getHeaderFieldDate(String name, long def) throws IOException {
        String value = getHeaderField(name);
        long date = value == null ? -1 : parseDate(value);
        return date < 0 ? def : date;
    }

    public long getExpiration() throws IOException {
        return getHeaderFieldDate("expires", 0);
    }

    public long getDate() throws IOException {
        return getHeaderFieldDate("date", 0);
    }

    public long getLastModified() throws IOException {
        return getHeaderFieldDate("last-modified", 0);
    }

    public String getType() {
        return quietHeader("content-type");
    }

    public String getEncoding() {
        return quietHeader("content-encoding");
    }

    // The Content-Length, -1 when the response has none (or it is not a number).
    public long getLength() {
        return contentLength(quietHeader("content-length"));
    }

    // The header, or null when the response cannot be had (these methods throw nothing).
    private String quietHeader(String name) {
        try {
            return getHeaderField(name);
        } catch (IOException e) {
            return null;
        }
    }

    // ---- Closing ----

    // The socket goes once the connection and its streams are all closed.
    public synchronized void close() throws IOException {
        if (state != CLOSED) {
            state = CLOSED;
            closeTransportWhenDone();
        }
    }

    synchronized void inputClosed() {
        inputClosed = true;
        closeTransportWhenDone();
    }

    // Closing the output stream sends what is left of the request: the connection is Connected.
    synchronized void outputClosed() throws IOException {
        outputOpen = false;
        if (state == SETUP) {
            finishRequest();
        } else {
            closeTransportWhenDone();
        }
    }

    // IOException unless the output stream may take bytes: only until the request has gone whole,
    // and while the connection is open.
    synchronized void checkBody() throws IOException {
        checkOpen();
        if (state != SETUP) {
            throw new IOException("The request was sent");
        }
    }

    private void closeTransportWhenDone() {
        if (state == CLOSED && inputClosed && !outputOpen && transport != null) {
            Transport t = transport;
            transport = null;
            t.close();
        }
    }

    // ---- Sending the request, reading the response ----

    // Sends what is left of the request and reads the response's status and headers, once.
    synchronized void connect() throws IOException {
        checkOpen();
        if (body != null) {
            return;
        }
        finishRequest();
        boolean read = false;
        try {
            source = new Source(transport.in);
            readHead();
            read = true;
        } finally {
            dropTransportUnless(read);
        }
    }

    // Sends what is left of the request: the whole of it, its body with its Content-Length, or,
    // when a flush began it, the rest of its body and the body's end. The connection is Connected
    // then, and the output stream takes no more.
    private void finishRequest() throws IOException {
        if (state != SETUP) {
            return;
        }
        boolean sent = false;
        try {
            if (streaming) {
                sendBodyPart(output.take());
                if (bodyLeft < 0) {
                    transport.out.write(LAST_CHUNK);
                } else if (bodyLeft > 0) {
                    throw new IOException("The body is shorter than its Content-Length");
                }
            } else {
                byte[] b = output != null ? output.take() : null;
                transport = openTransport();
                transport.out.write(requestHead(b == null ? 0 : b.length, false));
                if (b != null && b.length > 0) {
                    transport.out.write(b);
                }
            }
            transport.out.flush();
            state = CONNECTED;
            // The output stream is closed implicitly: the socket goes once the connection and the
            // input stream are closed, whether or not the MIDlet closes the output stream.
            outputOpen = false;
            sent = true;
        } finally {
            dropTransportUnless(sent);
        }
    }

    // The output stream's flush: the head goes now, unless it has gone, and the bytes written
    // since the last flush follow it.
    synchronized void flushBody() throws IOException {
        checkOpen();
        boolean sent = false;
        try {
            if (!streaming) {
                transport = openTransport();
                bodyLeft = contentLength(getRequestProperty("content-length"));
                transport.out.write(requestHead(bodyLeft, true));
                streaming = true;
            }
            sendBodyPart(output.take());
            transport.out.flush();
            sent = true;
        } finally {
            dropTransportUnless(sent);
        }
    }

    // Bytes of a body sent in parts: a chunk, or, against a stated Content-Length, as they are.
    private void sendBodyPart(byte[] b) throws IOException {
        if (b.length == 0) {
            return;
        }
        OutputStream out = transport.out;
        if (bodyLeft >= 0) {
            if (b.length > bodyLeft) {
                throw new IOException("The body is longer than its Content-Length");
            }
            bodyLeft -= b.length;
        } else {
            out.write(Integer.toHexString(b.length).concat("\r\n").getBytes("ISO-8859-1"));
        }
        out.write(b);
        if (bodyLeft < 0) {
            out.write(LAST_CHUNK, 3, 2);
        }
    }

    // The way to the server, or to the proxy.
    Transport openTransport() throws IOException {
        return proxyHost != null ? new Transport(proxyHost, proxyPort) : new Transport(host, port);
    }

    // The proxy to reach the server through, or null.
    final String proxyHost() {
        return proxyHost;
    }

    final int proxyPort() {
        return proxyPort;
    }

    // The Proxy-Authorization line for the proxy's login, or an empty text.
    final String proxyAuthorization() {
        if (proxyLogin == null || proxyLogin.length() == 0) {
            return "";
        }
        try {
            byte[] credentials = proxyLogin.concat(":").concat(proxyPassword == null ? "" : proxyPassword)
                    .getBytes("UTF-8");
            byte[] encoded = Base64.encode(credentials, 0, credentials.length);
            return "Proxy-Authorization: Basic ".concat(new String(encoded, 0, encoded.length, "ISO-8859-1"))
                    .concat("\r\n");
        } catch (UnsupportedEncodingException e) {
            return "";
        }
    }

    // Whether the request line names the whole URL (to a proxy) rather than the path alone.
    boolean absoluteRequestTarget() {
        return proxyHost != null;
    }

    // The request line and headers. A body sent whole has `length` bytes (stated when it has any,
    // or for POST); a body sent in parts has the stated `length`, or, when -1, goes in chunks.
    private byte[] requestHead(long length, boolean inParts) throws IOException {
        StringBuffer b = new StringBuffer(256).append(method).append(' ');
        if (absoluteRequestTarget()) {
            b.append(scheme).append("://").append(host).append(':').append(port);
        }
        b.append(file != null ? file : "/");
        if (query != null) {
            b.append('?').append(query);
        }
        b.append(" HTTP/1.1\r\n");
        if (indexOf(requestKeys, "host") < 0) {
            b.append("Host: ").append(host);
            if (port != defaultPort) {
                b.append(':').append(port);
            }
            b.append("\r\n");
        }
        for (int i = 0; i < requestKeys.size(); i++) {
            String key = (String) requestKeys.elementAt(i);
            if (!key.equalsIgnoreCase("content-length") && !key.equalsIgnoreCase("transfer-encoding")) {
                b.append(key).append(": ").append((String) requestValues.elementAt(i)).append("\r\n");
            }
        }
        if (indexOf(requestKeys, "connection") < 0) {
            b.append("Connection: close\r\n");
        }
        if (absoluteRequestTarget()) {
            b.append(proxyAuthorization());
        }
        if (inParts && length < 0) {
            b.append("Transfer-Encoding: chunked\r\n");
        } else if (inParts || length > 0 || POST.equals(method)) {
            b.append("Content-Length: ").append(length).append("\r\n");
        }
        b.append("\r\n");
        return b.toString().getBytes("UTF-8");
    }

    // The status line and the headers; the body's framing follows from them.
    private void readHead() throws IOException {
        String status = source.readLine();
        // Interim 1xx responses come before the final one; their headers are not kept.
        for (int interim = 0; status != null && status.startsWith("HTTP/1.") && status.length() >= 12
                && status.charAt(9) == '1'; interim++) {
            if (interim == Source.MAX_INTERIM) {
                throw new IOException("Too many interim responses");
            }
            source.readFields(null, null, status.length() + 2);
            status = source.readLine();
        }
        if (status == null) {
            throw new IOException("The server closed the connection without a response");
        }
        if (!status.startsWith("HTTP/") || status.length() < 12 || status.charAt(8) != ' '
                || (status.length() > 12 && status.charAt(12) != ' ')) {
            throw new IOException("Not an HTTP response: ".concat(status));
        }
        int c = 0;
        for (int i = 9; i < 12; i++) {
            char d = status.charAt(i);
            if (d < '0' || d > '9') {
                throw new IOException("Not an HTTP response: ".concat(status));
            }
            c = c * 10 + (d - '0');
        }
        code = c;
        message = status.length() > 13 ? status.substring(13) : "";
        if (!source.readFields(headerKeys, headerValues, status.length() + 2)) {
            throw new IOException("The server closed the connection in the headers");
        }
        body = new ResponseInput(this, source, framing(), contentLength(headerField("content-length")));
    }

    // How the body is delimited: none for HEAD and for 204 and 304, chunks, a length, or the end.
    private int framing() throws IOException {
        if (HEAD.equals(method) || code == HTTP_NO_CONTENT || code == HTTP_NOT_MODIFIED) {
            return ResponseInput.NONE;
        }
        String te = headerField("transfer-encoding");
        if (te != null && te.toLowerCase().indexOf("chunked") >= 0) {
            return ResponseInput.CHUNKED;
        }
        String length = headerField("content-length");
        if (length != null) {
            if (contentLength(length) < 0) {
                throw new IOException("Bad Content-Length: ".concat(length));
            }
            return ResponseInput.LENGTH;
        }
        return ResponseInput.TO_END;
    }

    private String headerField(String name) {
        int i = indexOf(headerKeys, name);
        return i >= 0 ? (String) headerValues.elementAt(i) : null;
    }

    // A Content-Length of decimal digits, -1 for none or anything else.
    static long contentLength(String value) {
        return value == null ? -1 : decimal(value.trim(), 18);
    }

    // A request or response that failed half way leaves the connection closed, its socket gone.
    private void dropTransportUnless(boolean done) {
        if (done) {
            return;
        }
        Transport t = transport;
        transport = null;
        state = CLOSED;
        if (t != null) {
            t.close();
        }
    }

    // ---- Checks ----

    private void checkOpen() throws IOException {
        if (state == CLOSED) {
            throw new IOException("The connection is closed");
        }
    }

    private void checkSetup() throws IOException {
        checkOpen();
        if (state != SETUP || streaming) {
            throw new IOException("The request was sent already");
        }
    }

    private static int indexOf(Vector keys, String key) {
        for (int i = 0; i < keys.size(); i++) {
            if (((String) keys.elementAt(i)).equalsIgnoreCase(key)) {
                return i;
            }
        }
        return -1;
    }

    // An HTTP token: visible ASCII without separators.
    private static boolean isToken(String s) {
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c <= ' ' || c >= 0x7F || "()<>@,;:\\\"/[]?={}".indexOf(c) >= 0) {
                return false;
            }
        }
        return true;
    }

    // ---- Dates and numbers of headers ----

    // The dates of HTTP headers (RFC 2616 3.3.1), all in GMT: "Sun, 06 Nov 1994 08:49:37 GMT" (RFC
    // 1123), "Sunday, 06-Nov-94 08:49:37 GMT" (RFC 850) and "Sun Nov  6 08:49:37 1994" (asctime), in
    // milliseconds since 1970-01-01 GMT; -1 when the text is none of the three forms.
    static long parseDate(String text) {
        String[] w = words(text.trim());
        int day;
        int month;
        int year;
        String time;
        if (w.length == 6 && w[0].endsWith(",") && w[5].equals("GMT")) {
            day = number(w[1]);
            month = month(w[2]);
            year = w[3].length() == 4 ? number(w[3]) : -1;
            time = w[4];
        } else if (w.length == 4 && w[0].endsWith(",") && w[3].equals("GMT") && w[1].length() == 9
                && w[1].charAt(2) == '-' && w[1].charAt(6) == '-') {
            day = number(w[1].substring(0, 2));
            month = month(w[1].substring(3, 6));
            int yy = number(w[1].substring(7));
            year = yy < 0 ? -1 : yy < 70 ? 2000 + yy : 1900 + yy;
            time = w[2];
        } else if (w.length == 5 && !w[0].endsWith(",")) {
            month = month(w[1]);
            day = number(w[2]);
            time = w[3];
            year = w[4].length() == 4 ? number(w[4]) : -1;
        } else {
            return -1;
        }
        if (time.length() != 8 || time.charAt(2) != ':' || time.charAt(5) != ':') {
            return -1;
        }
        int hour = number(time.substring(0, 2));
        int minute = number(time.substring(3, 5));
        int second = number(time.substring(6, 8));
        if (day < 1 || day > 31 || month < 0 || year < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59
                || second < 0 || second > 60) {
            return -1;
        }
        return ((daysSince1970(year, month + 1, day) * 24 + hour) * 60 + minute) * 60000L + second * 1000L;
    }

    // Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
    static long daysSince1970(int year, int month, int day) {
        int y = month <= 2 ? year - 1 : year;
        int era = y / 400;
        int yearOfEra = y - era * 400;
        int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097L + dayOfEra - 719468;
    }

    private static int month(String name) {
        int at = name.length() == 3 ? MONTHS.indexOf(name) : -1;
        return at >= 0 && at % 3 == 0 ? at / 3 : -1;
    }

    private static int number(String digits) {
        return (int) decimal(digits, 4);
    }

    // The value of 1 to maxDigits decimal digits and nothing else, else -1.
    static long decimal(String digits, int maxDigits) {
        if (digits.length() == 0 || digits.length() > maxDigits) {
            return -1;
        }
        long n = 0;
        for (int i = 0; i < digits.length(); i++) {
            char c = digits.charAt(i);
            if (c < '0' || c > '9') {
                return -1;
            }
            n = n * 10 + (c - '0');
        }
        return n;
    }

    private static String[] words(String text) {
        Vector v = new Vector();
        int i = 0;
        while (i < text.length()) {
            while (i < text.length() && text.charAt(i) == ' ') {
                i++;
            }
            int start = i;
            while (i < text.length() && text.charAt(i) != ' ') {
                i++;
            }
            if (i > start) {
                v.addElement(text.substring(start, i));
            }
        }
        String[] w = new String[v.size()];
        v.copyInto(w);
        return w;
    }
}
