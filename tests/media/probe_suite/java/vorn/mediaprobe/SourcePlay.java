package vorn.mediaprobe;

import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.midlet.MIDlet;

// Plays a PCM WAV (three quarters of a second of a ramp, with a title and an author in its INFO
// list) from a DataSource that hands its stream out 1000 bytes at a time and names no content type
// but its stream's, to END_OF_MEDIA. It prints what the source was asked at each step, the
// player's content type, controls, tags and events, with "source: " in front.
public class SourcePlay extends MIDlet {
    static final int SAMPLES = 6000;

    protected void startApp() {
        try {
            play();
        } catch (Throwable t) {
            print("failed: " + t);
        }
        print("done");
        notifyDestroyed();
    }

    private void play() throws Exception {
        byte[] wav = Content.wav(SAMPLES, new String[] {"INAM", "Ramp", "IART", "Probe"});
        ProbeSource source = new ProbeSource(wav, null, "audio/x-wav", 1000, ProbeSource.WELL);
        Player player = Manager.createPlayer(source);
        print("made: " + source.log + "; " + player.getContentType() + ", state " + player.getState());
        Events events = new Events();
        player.addPlayerListener(events);
        player.realize();
        print("realized: " + source.log);
        print("controls: " + ControlNames.of(player));
        MetaDataControl tags = (MetaDataControl) player.getControl("MetaDataControl");
        print("title " + tags.getKeyValue(MetaDataControl.TITLE_KEY) + ", author "
                + tags.getKeyValue(MetaDataControl.AUTHOR_KEY));
        print("duration " + player.getDuration() + " us");
        player.start();
        Object end = events.await(PlayerListener.END_OF_MEDIA, 1);
        print("END_OF_MEDIA at " + end + " us, then state " + player.getState());
        player.close();
        print("closed: " + source.log);
        print("events: " + events.names());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("source: " + line);
    }
}
