package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.midlet.MIDlet;

// Plays two players side by side as a game plays its music and a sound effect: a tone sequence
// (A4, 440 Hz, for 1.2 s) and, once the tone has played 300 ms, a WAV of a 1,000 Hz sine (400 ms,
// amplitude 10,000 of 32,767). Both run to END_OF_MEDIA; what was heard is in the audio device's
// WAV file. It prints what it did with "side: " in front.
public class SideBySide extends MIDlet {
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
        Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
        Events toneEvents = new Events();
        tone.addPlayerListener(toneEvents);
        tone.realize();
        ToneControl sequence = (ToneControl) tone.getControl("ToneControl");
        sequence.setSequence(new byte[] {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120,
                                         69, 120});
        Player wav = Manager.createPlayer(new ByteArrayInputStream(Content.wav(Content.sine(1000, 3200, 10000), null)),
                                          "audio/x-wav");
        Events wavEvents = new Events();
        wav.addPlayerListener(wavEvents);
        tone.start();
        // Bounded: the tone's media time passes 300 ms within Events.WAIT_MS of real time.
        long deadline = System.currentTimeMillis() + Events.WAIT_MS;
        while (tone.getMediaTime() < 300000 && System.currentTimeMillis() < deadline) {
            Thread.sleep(5);
        }
        print("tone at 300 ms: " + (tone.getMediaTime() >= 300000));
        wav.start();
        print("wav: END_OF_MEDIA " + (wavEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        print("tone: END_OF_MEDIA " + (toneEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        wav.close();
        tone.close();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("side: " + line);
    }
}
