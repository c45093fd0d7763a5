package com.vorn.demo;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;
import javax.microedition.io.HttpsConnection;
import javax.microedition.io.SecurityInfo;
import javax.microedition.midlet.MIDlet;
import javax.microedition.pki.CertificateException;

// A MIDlet of HTTP requests (`vorn com.vorn.demo.HttpDemo -Dvorn.httpdemo.url=http://host:port/`)
// that runs by itself and prints what it gets: a GET with a request header of its own and the
// response's headers, a POST with a body, a chunked response, a missing page and a response cut
// short, each against the paths "hello", "echo", "chunked", "missing" and "early" of the URL. An
// https URL goes through TLS, whose agreement and server it prints first; a server the device does
// not trust ends the run with the CertificateException and its reason.
public class HttpDemo extends MIDlet {
    public HttpDemo() {
    }

    protected void startApp() {
        String base = System.getProperty("vorn.httpdemo.url");
        if (base == null) {
            base = "http://localhost:8080/";
        }
        try {
            if (base.startsWith("https:")) {
                secure(base.concat("hello"));
            }
            get(base, "hello");
            post(base);
            get(base, "chunked");
            get(base, "missing");
            get(base, "early");
        } catch (CertificateException e) {
            print(new StringBuffer("refused: ").append(e.getMessage()).append(" (reason ").append(e.getReason())
                    .append(", ").append(e.getCertificate() == null ? "no certificate" : e.getCertificate().getSubject())
                    .append(')').toString());
        } catch (IOException e) {
            print("failed: ".concat(e.toString()));
        }
        print("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private static void secure(String url) throws IOException {
        HttpsConnection c = (HttpsConnection) Connector.open(url);
        try {
            SecurityInfo info = c.getSecurityInfo();
            print(new StringBuffer("secure ").append(info.getProtocolName()).append(", server ")
                    .append(info.getServerCertificate().getSubject()).append(", issued by ")
                    .append(info.getServerCertificate().getIssuer()).append(", port ").append(c.getPort()).toString());
        } finally {
            c.close();
        }
    }

    private static void get(String base, String path) throws IOException {
        HttpConnection c = (HttpConnection) Connector.open(base.concat(path));
        try {
            c.setRequestProperty("X-Demo", "1");
            StringBuffer line = new StringBuffer("GET /").append(path).append(": ").append(c.getResponseCode())
                    .append(' ').append(c.getResponseMessage());
            if (c.getResponseCode() == HttpConnection.HTTP_OK) {
                line.append(", type ").append(c.getType()).append(", length ").append(c.getLength());
                String reply = c.getHeaderField("X-Reply");
                if (reply != null) {
                    line.append(", X-Reply ").append(reply);
                }
                line.append(", ").append(body(c));
            }
            print(line.toString());
        } finally {
            c.close();
        }
    }

    private static void post(String base) throws IOException {
        HttpConnection c = (HttpConnection) Connector.open(base.concat("echo"));
        try {
            c.setRequestMethod(HttpConnection.POST);
            c.setRequestProperty("Content-Type", "application/x-www-form-urlencoded");
            c.setRequestProperty("X-Demo", "2");
            OutputStream out = c.openOutputStream();
            out.write("name=vorn&device=phone".getBytes());
            out.close();
            print(new StringBuffer("POST /echo: ").append(c.getResponseCode()).append(' ')
                    .append(c.getResponseMessage()).append(", ").append(body(c)).toString());
        } finally {
            c.close();
        }
    }

    // The body as text, or how many bytes came before the stream failed.
    private static String body(HttpConnection c) throws IOException {
        InputStream in = c.openInputStream();
        StringBuffer b = new StringBuffer();
        try {
            byte[] buffer = new byte[64];
            for (int n; (n = in.read(buffer, 0, buffer.length)) > 0;) {
                b.append(new String(buffer, 0, n));
            }
        } catch (IOException e) {
            return new StringBuffer("IOException after ").append(b.length()).append(" bytes").toString();
        } finally {
            in.close();
        }
        return new StringBuffer("body \"").append(b.toString()).append('"').toString();
    }

    static void print(String s) {
        System.out.println("http: ".concat(s));
    }
}
