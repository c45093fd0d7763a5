package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// Players at their loudest: first one alone at half the full scale (-6 dBFS), a second of noise in
// the mix's own format (44,100 Hz 16-bit stereo, so that the WAV file can hold its samples as they
// are); then, 300 ms later, four at the full scale at once (sines of 400, 500, 800 and 1,000 Hz,
// three seconds of 8,000 Hz mono each), as a game's music and effects that each peak at full
// scale. It prints with "loud: " in front.
public class LoudMix extends ProbeMidlet {
    static final int HALF_SCALE = 16422;  // -6 dBFS

    public LoudMix() {
        super("loud: ");
    }

    void play() throws Exception {
        Player alone = player(noise(44100, HALF_SCALE));
        Events aloneEvents = new Events();
        alone.addPlayerListener(aloneEvents);
        alone.start();
        say("alone: END_OF_MEDIA " + (aloneEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        alone.close();
        Thread.sleep(300);

        int[] hz = {400, 500, 800, 1000};
        Player[] four = new Player[hz.length];
        Events[] events = new Events[hz.length];
        for (int i = 0; i < hz.length; i++) {
            four[i] = player(Content.wav(Content.sine(hz[i], 24000, 32767), null));
            events[i] = new Events();
            four[i].addPlayerListener(events[i]);
            four[i].prefetch();
        }
        for (int i = 0; i < hz.length; i++) {
            four[i].start();
        }
        StringBuffer ended = new StringBuffer("four: END_OF_MEDIA");
        for (int i = 0; i < hz.length; i++) {
            ended.append(' ').append(events[i].await(PlayerListener.END_OF_MEDIA, 1) != null);
            four[i].close();
        }
        say(ended.toString());
    }

    private static Player player(byte[] wav) throws Exception {
        return Manager.createPlayer(new ByteArrayInputStream(wav), "audio/x-wav");
    }

    // A WAV of 44,100 Hz 16-bit stereo: `frames` frames of noise within +-`peak`, sample i of the
    // file (counting both channels) being noiseSample(i, peak).
    static byte[] noise(int frames, int peak) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int data = frames * 4;
        Content.text(out, "RIFF");
        Content.le(out, 36 + data, 4);
        Content.text(out, "WAVEfmt ");
        Content.le(out, 16, 4);
        Content.le(out, 1, 2);           // PCM
        Content.le(out, 2, 2);           // stereo
        Content.le(out, 44100, 4);       // frames a second
        Content.le(out, 44100 * 4, 4);   // bytes a second
        Content.le(out, 4, 2);           // block alignment
        Content.le(out, 16, 2);          // bits a sample
        Content.text(out, "data");
        Content.le(out, data, 4);
        for (int i = 0; i < 2 * frames; i++) {
            Content.le(out, noiseSample(i, peak), 2);
        }
        return out.toByteArray();
    }

    // The test computes the same: a linear congruential sequence, its high bits spread over
    // -peak..peak.
    static int noiseSample(int i, int peak) {
        int x = i * 1103515245 + 12345;
        x ^= x >>> 15;
        x *= 747796405;
        x ^= x >>> 13;
        return (int) (((long) (x >>> 1) * (2 * peak + 1)) >>> 31) - peak;
    }
}
