package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// setMediaTime on a PCM WAV player (16-bit mono, 8,000 Hz, 800 ms of Content.ramp) in every state a
// game seeks in, to 0, the middle, the end, beyond it and before 0, each on a player of its own:
// started (after 100 ms of play), stopped within the play (after 100 ms), stopped at the end (after
// END_OF_MEDIA), and within a loop of three plays (100 ms into the first, as the MIDlet's own thread
// sees it). A line for each state
// gives each seek's result and what followed; each case's sound is followed by a pause, so that
// the test tells the cases apart in the WAV file. It prints with "rules: " in front.
public class SeekRules extends ProbeMidlet {
    static final long DURATION = 800000;
    static final long[] TARGETS = {0, DURATION / 2, DURATION, 2 * DURATION, -1000};
    static final String[] STATES = {"started", "stopped within the play", "stopped at the end", "within a loop"};

    public SeekRules() {
        super("rules: ");
    }

    void play() throws Exception {
        for (int state = 0; state < STATES.length; state++) {
            StringBuffer line = new StringBuffer(STATES[state]).append(":");
            for (int t = 0; t < TARGETS.length; t++) {
                line.append(t == 0 ? " " : ", ").append(seekWhile(state, TARGETS[t]));
            }
            say(line.toString());
        }
    }

    private static String seekWhile(int state, long to) throws Exception {
        Player p = Manager.createPlayer(new ByteArrayInputStream(Content.ramp(8000, 16, 1, 6400)), "audio/x-wav");
        Events events = new Events();
        p.addPlayerListener(events);
        if (state == 3) {
            p.setLoopCount(3);
        }
        p.start();
        if (state == 2) {
            events.await(PlayerListener.END_OF_MEDIA, 1);
        } else {
            WavSeek.playFor(p, 100000);
        }
        if (state == 1) {
            p.stop();
        }
        long set = p.setMediaTime(to);
        long at = p.getMediaTime();
        String result = to + " -> " + set;
        if (state == 0 || state == 3) {
            // It plays on from there: the time read at once is the time set or a little later,
            // within the play, unless the seek went to the end.
            boolean onFrom = set < DURATION ? at >= set && at < DURATION : true;
            int expected = state == 0 ? 1 : 3;
            boolean ended = events.await(PlayerListener.END_OF_MEDIA, expected) != null;
            result += " (on from there " + onFrom + ", END_OF_MEDIA " + expected + " times " + ended + ": "
                    + events.names() + ")";
        } else {
            result += " (at " + at + ")";
        }
        Thread.sleep(WavSeek.GAP_MS);
        p.close();
        return result;
    }
}
