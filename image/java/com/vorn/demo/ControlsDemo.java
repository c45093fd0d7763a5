package com.vorn.demo;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;

import javax.microedition.media.Control;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.midlet.MIDlet;

// What each kind of player offers (`vorn com.vorn.demo.ControlsDemo`): the tone device, a MIDI
// file, a PCM WAV and an MP3 file with tags, the video clip "Storage Card/clip.3gp" when there is
// one, and the MIDI device. For each it prints the controls getControls() gives, by their
// interface names ("controls: ..."), what a MetaDataControl says, and whether getControl finds
// exactly those among every control type of the media API; then it ends by itself, leaving a MIDI
// player looping, which the application manager closes ("controls: left playing: closed").
public class ControlsDemo extends MIDlet {
    private static final String CLIP = "file:///Storage%20Card/clip.3gp";
    private static final String PACKAGE = "javax.microedition.media.control.";
    // Every control type of the media API; a control is named by the first it implements.
    private static final String[] TYPES = {
        "MIDIControl", "ToneControl", "VideoControl", "VolumeControl", "StopTimeControl", "TempoControl",
        "RateControl", "MetaDataControl", "FramePositioningControl", "PitchControl", "RecordControl", "GUIControl",
    };

    protected void startApp() {
        show("tone device", Manager.TONE_DEVICE_LOCATOR, null, null);
        show("midi", null, MediaDemo.MIDI_FILE, "audio/midi");
        show("wav", null, wav(), "audio/x-wav");
        show("mp3", null, mp3(), "audio/mpeg");
        show("video", CLIP, null, null);
        show("midi device", Manager.MIDI_DEVICE_LOCATOR, null, null);
        try {
            Player left = Manager.createPlayer(new ByteArrayInputStream(MediaDemo.MIDI_FILE), "audio/midi");
            left.addPlayerListener(new PlayerListener() {
                public void playerUpdate(Player player, String event, Object data) {
                    if (event.equals(CLOSED)) {
                        print("left playing: closed");
                    }
                }
            });
            left.setLoopCount(-1);
            left.start();
        } catch (Exception e) {
            print("cannot play: " + e);
        }
        print("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    // Realizes a player of a locator or of content in memory and prints its controls.
    private static void show(String kind, String locator, byte[] content, String type) {
        Player player = null;
        try {
            player = locator != null ? Manager.createPlayer(locator)
                                     : Manager.createPlayer(new ByteArrayInputStream(content), type);
            player.realize();
            StringBuffer line = new StringBuffer(kind).append(':');
            Control[] controls = player.getControls();
            for (int i = 0; i < controls.length; i++) {
                line.append(' ').append(nameOf(controls[i]));
                if (controls[i] instanceof MetaDataControl) {
                    line.append(" (").append(tags((MetaDataControl) controls[i])).append(')');
                }
            }
            print(line.append(", ").append(agreement(player, controls)).toString());
        } catch (MediaException e) {
            print(kind + ": MediaException " + e.getMessage());
        } catch (Exception e) {
            print(kind + ": " + e);
        } finally {
            if (player != null) {
                player.close();
            }
        }
    }

    // The first control type a control implements.
    private static String nameOf(Control c) throws ClassNotFoundException {
        for (int i = 0; i < TYPES.length; i++) {
            if (Class.forName(PACKAGE + TYPES[i]).isInstance(c)) {
                return TYPES[i];
            }
        }
        return c.getClass().getName();
    }

    // Whether getControl finds a control of each type exactly when getControls lists one.
    private static String agreement(Player player, Control[] controls) throws ClassNotFoundException {
        StringBuffer differs = new StringBuffer();
        for (int i = 0; i < TYPES.length; i++) {
            Class type = Class.forName(PACKAGE + TYPES[i]);
            boolean listed = false;
            for (int k = 0; k < controls.length; k++) {
                listed |= type.isInstance(controls[k]);
            }
            if ((player.getControl(TYPES[i]) != null) != listed) {
                differs.append(' ').append(TYPES[i]);
            }
        }
        return differs.length() == 0 ? "getControl agrees" : "getControl differs on" + differs;
    }

    private static String tags(MetaDataControl tags) {
        StringBuffer s = new StringBuffer();
        String[] keys = tags.getKeys();
        for (int i = 0; i < keys.length; i++) {
            s.append(i > 0 ? ", " : "").append(keys[i]).append('=').append(tags.getKeyValue(keys[i]));
        }
        return s.toString();
    }

    // A tenth of a second of silence, 8-bit mono PCM at 8,000 Hz, with a title in its INFO list
    // after the samples.
    private static byte[] wav() {
        int samples = 800;
        String title = "Silence";
        int info = 4 + 8 + title.length() + 1;  // "INFO", then INAM with its text and a NUL
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        writeText(out, "RIFF");
        writeLittle(out, 36 + samples + 8 + info, 4);
        writeText(out, "WAVEfmt ");
        writeLittle(out, 16, 4);
        writeLittle(out, 1, 2);      // PCM
        writeLittle(out, 1, 2);      // mono
        writeLittle(out, 8000, 4);   // samples a second
        writeLittle(out, 8000, 4);   // bytes a second
        writeLittle(out, 1, 2);      // block alignment
        writeLittle(out, 8, 2);      // bits a sample
        writeText(out, "data");
        writeLittle(out, samples, 4);
        for (int i = 0; i < samples; i++) {
            out.write(128);
        }
        writeText(out, "LIST");
        writeLittle(out, info, 4);
        writeText(out, "INFOINAM");
        writeLittle(out, title.length() + 1, 4);
        writeText(out, title);
        out.write(0);
        return out.toByteArray();
    }

    // An ID3v2.3 tag with a title and an artist, then ten frames of MPEG-1 layer III at 128 kbit/s
    // and 44,100 Hz (417 bytes each, silent).
    private static byte[] mp3() {
        ByteArrayOutputStream frames = new ByteArrayOutputStream();
        textFrame(frames, "TIT2", "Ten frames");
        textFrame(frames, "TPE1", "vorn");
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        writeText(out, "ID3");
        out.write(3);
        out.write(0);
        out.write(0);
        for (int shift = 21; shift >= 0; shift -= 7) {
            out.write((frames.size() >> shift) & 0x7F);  // the size, seven bits a byte
        }
        byte[] tag = frames.toByteArray();
        out.write(tag, 0, tag.length);
        for (int i = 0; i < 10; i++) {
            out.write(0xFF);
            out.write(0xFB);
            out.write(0x90);
            for (int k = 3; k < 417; k++) {
                out.write(0);
            }
        }
        return out.toByteArray();
    }

    // An ID3v2.3 text frame in ISO 8859-1.
    private static void textFrame(ByteArrayOutputStream out, String id, String text) {
        writeText(out, id);
        int size = 1 + text.length();
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.write(size >>> shift);
        }
        out.write(0);
        out.write(0);
        out.write(0);  // ISO 8859-1
        writeText(out, text);
    }

    private static void writeText(ByteArrayOutputStream out, String text) {
        for (int i = 0; i < text.length(); i++) {
            out.write(text.charAt(i));
        }
    }

    private static void writeLittle(ByteArrayOutputStream out, int value, int bytes) {
        for (int i = 0; i < bytes; i++) {
            out.write(value >>> (8 * i));
        }
    }

    private static void print(String line) {
        System.out.println("controls: " + line);
    }
}
