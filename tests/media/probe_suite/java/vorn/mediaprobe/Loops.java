package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Loops a clip as a game loops its music: three times while a thread of the MIDlet computes
// without a pause, so the Java side is as busy as it gets, then for ever, stopped within a play
// and started again (LoopMp3: the one-second 1 kHz MP3; LoopWav: half a second of 440 Hz PCM). What
// was heard is in the audio device's WAV file. It prints what it saw with "loops: " in front.
public class Loops extends ProbeMidlet {
    private final String name;
    private final String resource;  // null: the PCM made here
    private final String type;
    private volatile boolean busy;

    Loops(String name, String resource, String type) {
        super("loops: ");
        this.name = name;
        this.resource = resource;
        this.type = type;
    }

    void play() throws Exception {
        InputStream in = resource != null ? getClass().getResourceAsStream(resource)
                : new ByteArrayInputStream(Content.wav(Content.sine(440, 4000, 16000), null));
        Player player = Manager.createPlayer(in, type);
        Events events = new Events();
        player.addPlayerListener(events);
        player.setLoopCount(3);
        player.prefetch();
        long duration = player.getDuration();
        Thread worker = new Thread() {
            public void run() {
                long x = 1;
                while (busy) {
                    x = x * 6364136223846793005L + 1442695040888963407L;
                }
                if (x == 0) {
                    say("never");
                }
            }
        };
        busy = true;
        worker.start();
        player.start();
        boolean ended = events.await(PlayerListener.END_OF_MEDIA, 3) != null;
        busy = false;
        worker.join();
        say(name + ": three plays: END_OF_MEDIA 3 times " + ended + ": " + events.names() + "; then state "
              + player.getState() + ", at the end " + (player.getMediaTime() == duration));

        // For ever: two ends, a stop within the play after them and a start, which plays on.
        player.setLoopCount(-1);
        player.start();
        boolean twice = events.await(PlayerListener.END_OF_MEDIA, 5) != null;
        player.stop();
        long at = player.getMediaTime();
        player.start();
        boolean again = events.await(PlayerListener.END_OF_MEDIA, 6) != null;
        say(name + ": for ever: END_OF_MEDIA twice " + twice + ", stopped within the play "
              + (at >= 0 && at < duration) + ", started again: END_OF_MEDIA " + again + ", still started "
              + (player.getState() == Player.STARTED));
        player.close();
    }
}
