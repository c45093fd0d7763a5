package com.vorn.demo;

import java.io.ByteArrayInputStream;

import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.midlet.MIDlet;

// Players to their end (`vorn com.vorn.demo.MediaDemo`): a tone sequence on the tone device and a
// MIDI file, each looped three times, then a hundred Manager.playTone notes, each of which closes
// its own player when it ends. It prints what it hears with "media: " in front and ends by itself.
public class MediaDemo extends MIDlet implements Runnable {
    static final int LOOPS = 3;
    static final int TONES = 100;
    // The longest a player is given for all its loops before the demo says it never ended.
    private static final long END_WAIT_MS = 20000;

    // Two eighth notes at 120 beats a minute, a quarter of a second each.
    static final byte[] TONE_SEQUENCE = {ToneControl.VERSION, 1, ToneControl.TEMPO, 30, ToneControl.RESOLUTION, 64,
        ToneControl.C4, 8, (byte) (ToneControl.C4 + 4), 8};

    // A standard MIDI file of one track: middle C for one quarter note (96 ticks) at the default
    // tempo of 120 beats a minute, half a second.
    static final byte[] MIDI_FILE = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 12,
        0, (byte) 0x90, 60, 100,             // note on
        96, (byte) 0x80, 60, 0,              // note off a quarter note later
        0, (byte) 0xff, 0x2f, 0};            // end of track

    private boolean started;

    protected void startApp() {
        if (!started) {
            started = true;
            new Thread(this).start();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void run() {
        try {
            Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
            tone.realize();
            ((ToneControl) tone.getControl("ToneControl")).setSequence(TONE_SEQUENCE);
            playToTheEnd("tone sequence", tone, LOOPS);
            playToTheEnd("midi", Manager.createPlayer(new ByteArrayInputStream(MIDI_FILE), "audio/midi"), LOOPS);
            for (int i = 0; i < TONES; i++) {
                Manager.playTone(ToneControl.C4 + i % 12, 10, 50);
            }
            print(TONES + " tones started");
            // Players end in the order they were started when their lengths allow it: once this
            // longer one has ended, every short tone has ended and closed its player before.
            playToTheEnd("after the tones", Manager.createPlayer(new ByteArrayInputStream(MIDI_FILE), "audio/midi"), 1);
        } catch (Exception e) {
            print("failed: " + e);
        }
        print("done");
        notifyDestroyed();
    }

    // Starts the player looping and waits for its ends; prints each END_OF_MEDIA with the media
    // time it carries, the player's state after the last, and closes it.
    private void playToTheEnd(String name, Player player, int loops) throws MediaException, InterruptedException {
        Ends ends = new Ends();
        player.addPlayerListener(ends);
        player.realize();
        player.setLoopCount(loops);
        player.start();
        long deadline = System.currentTimeMillis() + END_WAIT_MS;
        synchronized (ends) {
            while (ends.count < loops) {
                long left = deadline - System.currentTimeMillis();
                if (left <= 0) {
                    print(name + " ended " + ends.count + " times, not " + loops);
                    break;
                }
                ends.wait(left);
            }
            print(name + " END_OF_MEDIA at " + ends.times + ", then " + stateName(player.getState()));
        }
        player.close();
    }

    private static String stateName(int state) {
        switch (state) {
            case Player.STARTED:
                return "started";
            case Player.PREFETCHED:
                return "prefetched";
            default:
                return "state " + state;
        }
    }

    private static void print(String line) {
        System.out.println("media: " + line);
    }

    // Counts a player's ends and keeps the media times (ms) they carry.
    private static final class Ends implements PlayerListener {
        int count;
        final StringBuffer times = new StringBuffer();

        public synchronized void playerUpdate(Player player, String event, Object data) {
            if (!END_OF_MEDIA.equals(event)) {
                return;
            }
            if (count > 0) {
                times.append(' ');
            }
            times.append(((Long) data).longValue() / 1000).append(" ms");
            count++;
            notifyAll();
        }
    }
}
