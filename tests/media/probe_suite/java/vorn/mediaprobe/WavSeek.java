package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Seeks in PCM WAVs of every kind a game has (8 and 16 bits, mono and stereo, 8,000 to 48,000 Hz),
// each 800 ms of a ramp that tells where it is (Content.ramp): before the first start, to 0 while it
// plays, to 0 after a stop within the play, and to the middle after its end. Each sound is followed
// by a pause, so that the test tells the sounds apart in the WAV file: per format, the whole play
// (A), the play that went back to 0 after at least 100 ms (B), the 100 ms before a stop (E1) and the
// play from 0 after it (E2), and the second half (C). It prints what each seek gave with "seek: "
// in front.
public class WavSeek extends ProbeMidlet {
    // Rate, bits, channels.
    static final int[][] FORMATS = {
        {8000, 8, 1}, {11025, 16, 1}, {16000, 16, 2}, {22050, 8, 2}, {44100, 16, 2}, {48000, 16, 1}};
    static final long DURATION = 800000;
    static final long GAP_MS = 300;

    public WavSeek() {
        super("seek: ");
    }

    void play() throws Exception {
        for (int i = 0; i < FORMATS.length; i++) {
            int[] f = FORMATS[i];
            Player p = Manager.createPlayer(new ByteArrayInputStream(Content.ramp(f[0], f[1], f[2], f[0] * 8 / 10)),
                                            "audio/x-wav");
            Events events = new Events();
            p.addPlayerListener(events);
            p.prefetch();
            String name = f[1] + "-bit " + (f[2] == 1 ? "mono" : "stereo") + " " + f[0] + " Hz";
            StringBuffer line = new StringBuffer(name).append(": duration ").append(p.getDuration());
            line.append("; before the start: ").append(seek(p, -5)).append(", ").append(seek(p, 10 * DURATION))
                .append(", ").append(seek(p, 0));

            p.start();  // A
            boolean ended = events.await(PlayerListener.END_OF_MEDIA, 1) != null;
            Thread.sleep(GAP_MS);

            p.start();  // B
            playFor(p, 100000);
            line.append("; started: ").append(p.setMediaTime(0));
            ended &= events.await(PlayerListener.END_OF_MEDIA, 2) != null;
            Thread.sleep(GAP_MS);

            p.start();  // E1
            playFor(p, 100000);
            p.stop();
            Thread.sleep(GAP_MS);
            line.append("; stopped: ").append(seek(p, 0));
            p.start();  // E2
            ended &= events.await(PlayerListener.END_OF_MEDIA, 3) != null;
            Thread.sleep(GAP_MS);

            line.append("; at the end: ").append(seek(p, DURATION / 2));
            p.start();  // C
            ended &= events.await(PlayerListener.END_OF_MEDIA, 4) != null;
            Thread.sleep(GAP_MS);
            say(line.append("; END_OF_MEDIA 4 times ").append(ended).toString());
            p.close();
        }
    }

    // "set -> the time set (the media time read after)".
    static String seek(Player p, long to) throws Exception {
        long set = p.setMediaTime(to);
        return to + " -> " + set + " (at " + p.getMediaTime() + ")";
    }

    // Waits, bounded, until the started player's media time has reached `us`.
    static void playFor(Player p, long us) throws InterruptedException {
        long deadline = System.currentTimeMillis() + Events.WAIT_MS;
        while (p.getMediaTime() < us && System.currentTimeMillis() < deadline) {
            Thread.sleep(5);
        }
    }
}
