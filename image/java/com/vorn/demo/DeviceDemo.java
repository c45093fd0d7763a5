package com.vorn.demo;

import com.vorn.Extensions;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.midlet.MIDlet;

// The device's services as a MIDlet meets them (`vorn com.vorn.demo.DeviceDemo`): the locale it
// starts in, the clipboard, CRC-32, deflate streams and a text of the language module through
// com.vorn.Extensions, the media API's properties, and platform requests: a phone call, a web
// page, a suite to install and a URL nothing handles. It prints each result with "device: " in
// front and ends by itself.
public class DeviceDemo extends MIDlet {
    // What the media API says it can do.
    private static final String[] MEDIA_PROPERTIES = {"microedition.media.version", "supports.mixing",
        "supports.audio.capture", "supports.video.capture", "supports.recording", "audio.encodings",
        "video.encodings", "video.snapshot.encodings", "streamable.contents"};

    // Read as the MIDlet is made, before it starts.
    private final String locale = System.getProperty("microedition.locale");

    protected void startApp() {
        print("locale " + locale);
        Extensions.setClipboardText("caf\u00e9");
        print("clipboard " + Extensions.takeClipboardText() + ", then " + Extensions.takeClipboardText());
        byte[] abc = {'a', 'b', 'c'};
        print("crc32 abc " + Integer.toHexString(Extensions.crc32(abc, 0, abc.length)));
        try {
            roundTrip();
        } catch (IOException e) {
            print("zip failed: " + e);
        }
        print("localized 4065 " + Extensions.localizedString(4, 65));
        for (int i = 0; i < MEDIA_PROPERTIES.length; i++) {
            print(MEDIA_PROPERTIES[i] + "=" + System.getProperty(MEDIA_PROPERTIES[i]));
        }
        request("tel:123");
        request("http://example.org/vorn");
        request("file:///Temp/game.jad");
        request("mailto:someone@example.org");
        print("done");
        notifyDestroyed();
    }

    // 1,000 bytes of a repeating text deflated and inflated again.
    private static void roundTrip() throws IOException {
        byte[] text = new byte[1000];
        for (int i = 0; i < text.length; i++) {
            text[i] = (byte) "vorn ".charAt(i % 5);
        }
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        OutputStream out = Extensions.deflating(packed);
        out.write(text);
        out.close();
        InputStream in = Extensions.inflating(new ByteArrayInputStream(packed.toByteArray()));
        ByteArrayOutputStream unpacked = new ByteArrayOutputStream();
        byte[] chunk = new byte[256];
        for (int n = in.read(chunk); n > 0; n = in.read(chunk)) {
            unpacked.write(chunk, 0, n);
        }
        in.close();
        byte[] back = unpacked.toByteArray();
        boolean same = back.length == text.length;
        for (int i = 0; same && i < back.length; i++) {
            same = back[i] == text[i];
        }
        print("zip " + text.length + " bytes to " + packed.size() + " and back " + (same ? "unchanged" : "changed"));
    }

    private void request(String url) {
        try {
            print("request " + url + ": must exit " + platformRequest(url));
        } catch (ConnectionNotFoundException e) {
            print("request " + url + ": not handled");
        }
    }

    private static void print(String line) {
        System.out.println("device: " + line);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
