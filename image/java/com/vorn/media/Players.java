package com.vorn.media;

import com.vorn.file.FileRoots;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.protocol.DataSource;

// What Manager offers: the content types and protocols, players for locators, streams and
// DataSources, and single tones.
public final class Players {
    // Content types and their codes for the natives.
    private static final String[] TYPES = {
        "audio/x-tone-seq", "audio/midi", "audio/mid", "audio/x-midi", "audio/sp-midi", "audio/x-wav",
        "audio/wav", "audio/amr", "audio/mpeg", "audio/mp3", "application/vnd.smaf", "audio/aac",
        "video/mpeg", "audio/amr-wb", "video/3gpp", "audio/3gpp", "video/mp4", "audio/mp4",
    };
    private static final int[] CODES = {1, 2, 2, 2, 2, 3, 3, 4, 5, 5, 7, 8, 10, 13, 20, 21, 22, 33};
    // The codes of the types that the media graph cannot play (SMAF, MPEG program streams): named to
    // the natives like the others, but not offered as supported.
    private static final int[] UNPLAYABLE = {7, 10};
    // File name extensions of the content types.
    private static final String[] EXTENSIONS = {
        ".jts", ".mid", ".midi", ".wav", ".amr", ".awb", ".mp3", ".mmf", ".aac", ".mpg", ".mpeg", ".3gp", ".mp4",
    };
    private static final String[] EXTENSION_TYPES = {
        "audio/x-tone-seq", "audio/midi", "audio/midi", "audio/x-wav", "audio/amr", "audio/amr-wb", "audio/mpeg",
        "application/vnd.smaf", "audio/aac", "video/mpeg", "video/mpeg", "video/3gpp", "video/mp4",
    };
    private static final String TONE_LOCATOR = "device://tone";
    private static final String MIDI_LOCATOR = "device://midi";

    private Players() {
    }

    public static String[] contentTypes(String protocol) {
        if (protocol != null && protocol.equals("device")) {
            return new String[] {"audio/x-tone-seq"};
        }
        if (protocol != null && !protocol.equals("file")) {
            return new String[0];
        }
        int count = 0;
        for (int i = 0; i < TYPES.length; i++) {
            count += plays(CODES[i]) ? 1 : 0;
        }
        String[] all = new String[count];
        for (int i = 0, j = 0; i < TYPES.length; i++) {
            if (plays(CODES[i])) {
                all[j++] = TYPES[i];
            }
        }
        return all;
    }

    private static boolean plays(int code) {
        for (int i = 0; i < UNPLAYABLE.length; i++) {
            if (UNPLAYABLE[i] == code) {
                return false;
            }
        }
        return code > 0;
    }

    public static String[] protocols(String contentType) {
        if (contentType == null) {
            return new String[] {"file", "device"};
        }
        int code = codeOf(contentType);
        if (code == 1) {
            return new String[] {"file", "device"};
        }
        return plays(code) ? new String[] {"file"} : new String[0];
    }

    // The code of a content type (parameters after ';' and case ignored), 0 when unknown.
    static int codeOf(String contentType) {
        String t = contentType.toLowerCase();
        int semicolon = t.indexOf(';');
        if (semicolon >= 0) {
            t = t.substring(0, semicolon);
        }
        t = t.trim();
        for (int i = 0; i < TYPES.length; i++) {
            if (TYPES[i].equals(t)) {
                return CODES[i];
            }
        }
        return 0;
    }

    public static Player create(String locator) throws MediaException {
        if (locator.equals(TONE_LOCATOR)) {
            return new PlayerImpl("audio/x-tone-seq", null, false);
        }
        if (locator.equals(MIDI_LOCATOR)) {
            // The phone plays MIDI only as whole files through its media graph, which takes no
            // program changes, channel volumes or single events: there is no MIDIControl to give.
            throw new MediaException("no MIDI device: MIDI plays from files only");
        }
        if (!locator.startsWith("file:///")) {
            throw new MediaException("unsupported locator: ".concat(locator));
        }
        String path = devicePath(unescape(locator));
        String lower = path.toLowerCase();
        for (int i = 0; i < EXTENSIONS.length; i++) {
            if (lower.endsWith(EXTENSIONS[i])) {
                String type = EXTENSION_TYPES[i];
                return new PlayerImpl(type, path, PlayerImpl.hasVideo(codeOf(type)));
            }
        }
        throw new MediaException("unknown content type of ".concat(locator));
    }

    public static Player create(InputStream stream, String contentType) throws MediaException {
        int code = contentType == null ? 0 : codeOf(contentType);
        if (code == 0) {
            throw new MediaException("unsupported content type: ".concat(String.valueOf(contentType)));
        }
        return new PlayerImpl(code, ContentInput.of(stream, contentType));
    }

    // A player of a DataSource's content, of the content type the source (or its stream) names.
    public static Player create(DataSource source) throws IOException, MediaException {
        ContentInput content = ContentInput.connect(source);
        int code = codeOf(content.contentType());
        if (code == 0) {
            content.end();
            throw new MediaException("unsupported content type: ".concat(content.contentType()));
        }
        return new PlayerImpl(code, content);
    }

    // Closes the players of a MIDlet that has ended (the application manager, once it has).
    public static void closeAll() {
        PlayerImpl.closeAll();
    }

    // Plays a note of `duration` ms on its own tone player, which closes itself at its end.
    public static void playTone(int note, int duration, int volume) throws MediaException {
        PlayerImpl player = new PlayerImpl("audio/x-tone-seq", null, false);
        player.sequence = toneSequence(note, duration, volume < 0 ? 0 : volume > 100 ? 100 : volume);
        player.addPlayerListener(new PlayerListener() {
            public void playerUpdate(Player p, String event, Object data) {
                if (event.equals(END_OF_MEDIA)) {
                    p.close();
                }
            }
        });
        try {
            player.start();
        } catch (IllegalStateException e) {
            // A short note can end, and its player close itself, before start returns.
            if (player.getState() != Player.CLOSED) {
                throw e;
            }
        }
    }

    // One note in units of 10 ms (tempo 50, resolution 120), repeated in runs of 127 units.
    static byte[] toneSequence(int note, int duration, int volume) {
        int units = duration / 10 < 1 ? 1 : duration / 10;
        if (units > 127 * 127 * 30) {
            units = 127 * 127 * 30;  // ten minutes at most
        }
        ByteArrayOutputStream s = new ByteArrayOutputStream();
        byte[] head = {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120,
                       ToneControl.SET_VOLUME, (byte) volume};
        s.write(head, 0, head.length);
        int full = units / 127;
        while (full > 0) {
            int k = full < 127 ? full : 127;
            if (k > 1) {
                s.write(ToneControl.REPEAT);
                s.write(k);
            }
            s.write(note);
            s.write(127);
            full -= k;
        }
        if (units % 127 != 0) {
            s.write(note);
            s.write(units % 127);
        }
        return s.toByteArray();
    }

    // The device path of a file URL under one of the FileConnection roots.
    private static String devicePath(String url) throws MediaException {
        FileRoots roots = new FileRoots();
        try {
            roots.open(0);
            return roots.toDevicePath(url);
        } catch (IllegalArgumentException e) {
            throw new MediaException("not a file of the device: ".concat(url));
        } finally {
            roots.close();
        }
    }

    // A URL with %XX escapes of UTF-8 bytes turned back into characters.
    private static String unescape(String path) throws MediaException {
        if (path.indexOf('%') < 0) {
            return path;
        }
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < path.length(); i++) {
            char c = path.charAt(i);
            if (c == '%' && i + 2 < path.length() && hex(path.charAt(i + 1)) >= 0 && hex(path.charAt(i + 2)) >= 0) {
                bytes.write(hex(path.charAt(i + 1)) * 16 + hex(path.charAt(i + 2)));
                i += 2;
            } else if (c == '%') {
                throw new MediaException("bad escape in ".concat(path));
            } else {
                try {
                    byte[] b = String.valueOf(c).getBytes("UTF-8");
                    bytes.write(b, 0, b.length);
                } catch (java.io.UnsupportedEncodingException e) {
                    throw new MediaException("bad locator");
                }
            }
        }
        try {
            return new String(bytes.toByteArray(), "UTF-8");
        } catch (java.io.UnsupportedEncodingException e) {
            throw new MediaException("bad locator");
        }
    }

    private static int hex(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }
}
