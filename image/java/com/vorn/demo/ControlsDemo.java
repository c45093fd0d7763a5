package com.vorn.demo;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;

import javax.microedition.media.Control;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.MIDIControl;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VideoControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.midlet.MIDlet;

// What each kind of player offers (`vorn com.vorn.demo.ControlsDemo`): the tone device, a MIDI
// file, a PCM WAV, the video clip "Storage Card/clip.3gp" when there is one, and the MIDI device.
// For each it prints the controls getControls() gives, by their interface names ("controls: ..."),
// and whether getControl finds a MIDIControl; then it ends by itself, leaving a MIDI player looping,
// which the application manager closes ("controls: left playing: closed").
public class ControlsDemo extends MIDlet {
    private static final String CLIP = "file:///Storage%20Card/clip.3gp";

    protected void startApp() {
        show("tone device", Manager.TONE_DEVICE_LOCATOR, null, null);
        show("midi", null, MediaDemo.MIDI_FILE, "audio/midi");
        show("wav", null, wav(), "audio/x-wav");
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
            }
            Control midi = player.getControl("MIDIControl");
            print(line.append(midi == null ? ", no MIDIControl" : ", a MIDIControl").toString());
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

    // The standard interface a control implements; a control of no known kind by its class name.
    private static String nameOf(Control c) {
        if (c instanceof MIDIControl) {
            return "MIDIControl";
        }
        if (c instanceof ToneControl) {
            return "ToneControl";
        }
        if (c instanceof VideoControl) {
            return "VideoControl";
        }
        if (c instanceof VolumeControl) {
            return "VolumeControl";
        }
        return c.getClass().getName();
    }

    // A tenth of a second of silence: 8-bit mono PCM at 8,000 Hz.
    private static byte[] wav() {
        int samples = 800;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        writeText(out, "RIFF");
        writeLittle(out, 36 + samples, 4);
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
        return out.toByteArray();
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
