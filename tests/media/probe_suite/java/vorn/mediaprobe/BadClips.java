package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Content that cannot be played is refused at realize, with the reason: a 3GP whose video is
// Motion JPEG, a 3GP whose tracks hold no samples, a WAV of IMA ADPCM (not PCM); a real 3GP with
// sound realizes and plays to its end. It prints what each did with "bad: " in front.
public class BadClips extends ProbeMidlet {
    public BadClips() {
        super("bad: ");
    }

    void play() throws Exception {
        tryClip("mjpeg 3gp", getClass().getResourceAsStream("/red_blue_mjpeg.3gp"), "video/3gpp");
        tryClip("empty 3gp", getClass().getResourceAsStream("/no_samples.3gp"), "video/3gpp");
        tryClip("adpcm wav", new ByteArrayInputStream(adpcmWav()), "audio/x-wav");
        tryClip("h263 aac 3gp", getClass().getResourceAsStream("/red_blue_h263_aac.3gp"), "video/3gpp");
    }

    private void tryClip(String name, InputStream in, String type) throws Exception {
        Player player = Manager.createPlayer(in, type);
        try {
            player.realize();
        } catch (MediaException e) {
            say(name + ": MediaException \"" + e.getMessage() + "\", then state " + player.getState());
            player.close();
            return;
        }
        Events events = new Events();
        player.addPlayerListener(events);
        player.start();
        boolean ended = events.await(PlayerListener.END_OF_MEDIA, 1) != null;
        say(name + ": realized, duration " + player.getDuration() + " us, END_OF_MEDIA " + ended);
        player.close();
    }

    // A WAV of IMA ADPCM (format 0x11), 8,000 Hz mono, one block of 256 bytes of nothing.
    private static byte[] adpcmWav() {
        byte[] b = new byte[60 + 256];
        put(b, 0, "RIFF");
        le(b, 4, b.length - 8);
        put(b, 8, "WAVEfmt ");
        le(b, 16, 20);
        b[20] = 0x11;
        b[22] = 1;
        le(b, 24, 8000);
        le(b, 28, 4055);
        b[32] = 0;
        b[33] = 1;      // block alignment 256
        b[34] = 4;      // bits a sample
        b[36] = 2;      // extra bytes
        b[38] = (byte) 0xF9;
        b[39] = 1;      // 505 samples a block
        put(b, 40, "fact");
        le(b, 44, 4);
        le(b, 48, 505);
        put(b, 52, "data");
        le(b, 56, 256);
        return b;
    }

    private static void put(byte[] b, int at, String s) {
        for (int i = 0; i < s.length(); i++) {
            b[at + i] = (byte) s.charAt(i);
        }
    }

    private static void le(byte[] b, int at, int v) {
        for (int i = 0; i < 4; i++) {
            b[at + i] = (byte) (v >> (8 * i));
        }
    }

}
