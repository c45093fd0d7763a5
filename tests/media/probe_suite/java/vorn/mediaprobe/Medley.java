package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.midlet.MIDlet;

// A game's sounds one after the other: five sound effects (8-bit mono WAVs of 8,000 Hz, sines of
// 600, 700, 800, 1,000 and 1,100 Hz at half the full amplitude, 150 ms each), each on a player of
// its own that closes at its end, then its music (a two-second General MIDI song, prefetched
// before the effects play). It prints what it did with "medley: " in front.
public class Medley extends MIDlet {
    static final int[] EFFECT_HZ = {600, 700, 800, 1000, 1100};

    protected void startApp() {
        try {
            Player song = Manager.createPlayer(new ByteArrayInputStream(Content.song(4, 64)), "audio/midi");
            Events songEvents = new Events();
            song.addPlayerListener(songEvents);
            song.prefetch();
            for (int i = 0; i < EFFECT_HZ.length; i++) {
                Player effect = Manager.createPlayer(new ByteArrayInputStream(Content.wav8(EFFECT_HZ[i], 1200, 64)),
                                                     "audio/x-wav");
                Events events = new Events();
                effect.addPlayerListener(events);
                effect.start();
                print("effect " + EFFECT_HZ[i] + " Hz: END_OF_MEDIA " + (events.await(PlayerListener.END_OF_MEDIA, 1) != null));
                effect.close();
            }
            song.start();
            print("song: END_OF_MEDIA " + (songEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
            song.close();
        } catch (Throwable t) {
            print("failed: " + t);
        }
        print("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("medley: " + line);
    }
}
