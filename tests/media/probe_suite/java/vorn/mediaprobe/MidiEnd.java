package vorn.mediaprobe;

import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Plays a MIDI file whose note is held up to its very end (Content.heldNote, 2 s): once to its end,
// then, after a pause, looped three times. It prints with "end: " in front.
public class MidiEnd extends ProbeMidlet {
    public MidiEnd() {
        super("end: ");
    }

    void play() throws Exception {
        Events events = new Events();
        Player song = prefetched(Content.heldNote(4), "audio/midi", events);
        song.start();
        say("once: END_OF_MEDIA " + (events.await(PlayerListener.END_OF_MEDIA, 1) != null) + ", at the end "
            + (song.getMediaTime() == song.getDuration()));
        Thread.sleep(300);
        song.setLoopCount(3);
        song.start();
        say("three times: END_OF_MEDIA " + (events.await(PlayerListener.END_OF_MEDIA, 4) != null) + ": "
            + events.names());
        song.close();
    }
}
