package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.midlet.MIDlet;

// How loud MIDI plays and how soon it starts, beside a tone, for the media benchmark
// (media_mix_bench reads the WAV file of the run). Every player is prefetched at volume 100 first.
// Levels: the tone (A4 for a second) to its end, then an eight-second General MIDI song to its end,
// then the dense song (Content.denseSong, 20 s) to its end.
// Start delays: five rounds of a beep (a PCM WAV of 1,000 Hz, 50 ms, which the audio device plays
// as it is written), then at its END_OF_MEDIA the tone's start, the tone stopped and rewound once
// it has played 300 ms; then the same for the song. It prints each start's time after the beep's
// start, and "midilevel: done". A tenth of a second of silence follows each sound and each round,
// so that the benchmark tells them apart in the file. It also prints how long each prefetch of a
// MIDI player took: the first of the run, a second while the first is open, and a third after both
// were closed.
public class MidiLevel extends MIDlet {
    protected void startApp() {
        try {
            Events toneEvents = new Events();
            Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
            tone.addPlayerListener(toneEvents);
            tone.realize();
            ((ToneControl) tone.getControl("ToneControl")).setSequence(
                new byte[] {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120, 69, 100});
            tone.prefetch();
            Events songEvents = new Events();
            Player song = Manager.createPlayer(new ByteArrayInputStream(Content.song(16, 64)), "audio/midi");
            song.addPlayerListener(songEvents);
            long before = System.currentTimeMillis();
            song.prefetch();
            print("prefetch: the first MIDI player " + (System.currentTimeMillis() - before) + " ms");
            Player second = Manager.createPlayer(new ByteArrayInputStream(Content.song(4, 64)), "audio/midi");
            before = System.currentTimeMillis();
            second.prefetch();
            print("prefetch: a second one while the first is open " + (System.currentTimeMillis() - before) + " ms");
            Events beepEvents = new Events();
            Player beep = Manager.createPlayer(new ByteArrayInputStream(Content.wav(Content.sine(1000, 400, 16000), null)),
                                               "audio/x-wav");
            beep.addPlayerListener(beepEvents);
            beep.prefetch();

            tone.start();
            print("level: tone END_OF_MEDIA " + (toneEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
            Thread.sleep(100);
            song.start();
            print("level: song END_OF_MEDIA " + (songEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
            Thread.sleep(100);
            Events denseEvents = new Events();
            Player dense = Manager.createPlayer(new ByteArrayInputStream(Content.denseSong(40)), "audio/midi");
            dense.addPlayerListener(denseEvents);
            dense.prefetch();
            dense.start();
            print("level: dense song END_OF_MEDIA "
                  + (denseEvents.await(PlayerListener.END_OF_MEDIA, 1, 20000 + Events.WAIT_MS) != null));
            dense.close();
            Thread.sleep(100);

            int beeps = 0;
            for (int round = 0; round < 5; round++) {
                beeps = startAfterBeep("tone", tone, beep, beepEvents, ++beeps);
            }
            for (int round = 0; round < 5; round++) {
                beeps = startAfterBeep("song", song, beep, beepEvents, ++beeps);
            }
            beep.close();
            tone.close();
            song.close();
            second.close();
            Player third = Manager.createPlayer(new ByteArrayInputStream(Content.song(4, 64)), "audio/midi");
            before = System.currentTimeMillis();
            third.prefetch();
            print("prefetch: a third one after both were closed " + (System.currentTimeMillis() - before) + " ms");
            third.close();
        } catch (Throwable t) {
            print("failed: " + t);
        }
        print("done");
        notifyDestroyed();
    }

    // The beep, then at its end the player's start: prints the start's time after the beep's.
    private static int startAfterBeep(String name, Player player, Player beep, Events beepEvents, int beeps)
            throws Exception {
        long beepAt = System.currentTimeMillis();
        beep.start();
        beepEvents.await(PlayerListener.END_OF_MEDIA, beeps);
        long startAt = System.currentTimeMillis();
        player.start();
        print("delay: " + name + " started " + (startAt - beepAt) + " ms after the beep");
        long deadline = System.currentTimeMillis() + Events.WAIT_MS;
        while (player.getMediaTime() < 300000 && System.currentTimeMillis() < deadline) {
            Thread.sleep(5);
        }
        player.stop();
        player.setMediaTime(0);
        Thread.sleep(100);
        return beeps;
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("midilevel: " + line);
    }
}
