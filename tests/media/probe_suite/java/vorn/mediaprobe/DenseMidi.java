package vorn.mediaprobe;

import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Plays a dense General MIDI song (Content.denseSong: seven channels and drums, as loud as a game's
// music gets) for 20 s to its end at volume 100. It prints with "dense: " in front.
public class DenseMidi extends ProbeMidlet {
    public DenseMidi() {
        super("dense: ");
    }

    void play() throws Exception {
        Events events = new Events();
        Player song = prefetched(Content.denseSong(40), "audio/midi", events);
        say("duration " + song.getDuration() + " us");
        song.start();
        say("END_OF_MEDIA " + (events.await(PlayerListener.END_OF_MEDIA, 1, 20000 + Events.WAIT_MS) != null));
        song.close();
    }
}
