package vorn.mediaprobe;

import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.midlet.MIDlet;

// Plays a compressed clip of the suite's resources as a game plays its sound effects: one player,
// started again after each END_OF_MEDIA, at the volumes and from the places given (Mp3Music: the
// one-second 1 kHz MP3 at volume 100 from the start, 50 from half a second in, 0, and muted at
// 100; AmrMusic: the one-second 440 Hz AMR once at 100). What was heard is in the audio device's
// WAV file. It prints what it did with "clips: " in front.
public class ClipMusic extends MIDlet {
    private final String name;
    private final String resource;
    private final String type;
    private final int[] levels;
    private final long[] fromUs;

    ClipMusic(String name, String resource, String type, int[] levels, long[] fromUs) {
        this.name = name;
        this.resource = resource;
        this.type = type;
        this.levels = levels;
        this.fromUs = fromUs;
    }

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
        InputStream in = getClass().getResourceAsStream(resource);
        Player player = Manager.createPlayer(in, type);
        Events events = new Events();
        player.addPlayerListener(events);
        player.realize();
        print(name + ": duration " + player.getDuration() + " us");
        player.prefetch();
        VolumeControl volume = (VolumeControl) player.getControl("VolumeControl");
        for (int i = 0; i < levels.length; i++) {
            volume.setLevel(levels[i] < 0 ? 100 : levels[i]);
            volume.setMute(levels[i] < 0);
            player.setMediaTime(fromUs[i]);
            player.start();
            boolean ended = events.await(PlayerListener.END_OF_MEDIA, i + 1) != null;
            print(name + ": level " + volume.getLevel() + (volume.isMuted() ? " muted" : "") + " from "
                  + fromUs[i] / 1000 + " ms, END_OF_MEDIA " + ended);
        }
        player.close();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("clips: " + line);
    }
}
