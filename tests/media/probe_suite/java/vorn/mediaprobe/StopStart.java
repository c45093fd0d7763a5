package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// A sound stopped and started again as a game pauses: a WAV of a 500 Hz sine (amplitude 20,000,
// one second of 8,000 Hz mono) stopped 300 ms after its start, started again 200 ms later and
// played to its end. It prints the media times at the stop and at the end, with "stopstart: " in
// front.
public class StopStart extends ProbeMidlet {
    public StopStart() {
        super("stopstart: ");
    }

    void play() throws Exception {
        Player player = Manager.createPlayer(new ByteArrayInputStream(Content.wav(Content.sine(500, 8000, 20000), null)),
                                             "audio/x-wav");
        Events events = new Events();
        player.addPlayerListener(events);
        player.prefetch();
        player.start();
        Thread.sleep(300);
        player.stop();
        long stoppedAt = player.getMediaTime();
        Thread.sleep(200);
        long before = player.getMediaTime();
        player.start();
        boolean ended = events.await(PlayerListener.END_OF_MEDIA, 1) != null;
        say("stopped at " + (stoppedAt / 1000) + " ms, still there " + (before == stoppedAt) + ", END_OF_MEDIA " + ended
            + " at " + (player.getMediaTime() / 1000) + " ms");
        player.close();
    }
}
