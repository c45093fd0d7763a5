package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.midlet.MIDlet;

// Plays music as a game does: a MIDI file (a flute's A4 for half a second, one second long) to
// its end; or (ToneMusic) a tone sequence on the tone device (A4 for 300 ms) four times: at volume
// 100, 50, 0 and muted at 100; or (SideBySide) a tone sequence and a sound effect at once; or
// (LevelChange) a sound turned down while it plays. Each play runs to END_OF_MEDIA; what was heard
// is in the audio device's WAV file. It prints what it did with "music: " in front.
public class Music extends MIDlet {
    static final int MIDI = 0;
    static final int TONES = 1;
    static final int SIDE_BY_SIDE = 2;
    static final int LEVEL_CHANGE = 3;
    private final int kind;

    public Music() {
        this(MIDI);
    }

    Music(int kind) {
        this.kind = kind;
    }

    protected void startApp() {
        try {
            if (kind == MIDI) {
                playMidi();
            } else if (kind == TONES) {
                playTones();
            } else if (kind == SIDE_BY_SIDE) {
                playSideBySide();
            } else {
                playLevelChange();
            }
        } catch (Throwable t) {
            print("failed: " + t);
        }
        print("done");
        notifyDestroyed();
    }

    private void playMidi() throws Exception {
        Player midi = Manager.createPlayer(new ByteArrayInputStream(Content.melody()), "audio/midi");
        Events midiEvents = new Events();
        midi.addPlayerListener(midiEvents);
        midi.realize();
        print("midi: duration " + midi.getDuration() + " us");
        midi.start();
        print("midi: END_OF_MEDIA " + (midiEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        midi.close();
    }

    // The tone device, realized, its sequence A4 (440 Hz) for `duration` 120ths of 1.2 s, its events
    // going to `events`.
    private static Player tonePlayer(Events events, int duration) throws Exception {
        Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
        tone.addPlayerListener(events);
        tone.realize();
        ToneControl sequence = (ToneControl) tone.getControl("ToneControl");
        sequence.setSequence(new byte[] {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120,
                                         69, (byte) duration});
        return tone;
    }

    private void playTones() throws Exception {
        Events toneEvents = new Events();
        Player tone = tonePlayer(toneEvents, 30);
        tone.prefetch();
        VolumeControl volume = (VolumeControl) tone.getControl("VolumeControl");
        int[] levels = {100, 50, 0, 100};
        for (int i = 0; i < levels.length; i++) {
            volume.setLevel(levels[i]);
            volume.setMute(i == 3);
            tone.start();
            boolean ended = toneEvents.await(PlayerListener.END_OF_MEDIA, i + 1) != null;
            print("tone: level " + volume.getLevel() + (volume.isMuted() ? " muted" : "") + ", END_OF_MEDIA " + ended);
        }
        tone.close();
    }

    // A tone sequence (A4, 440 Hz, for 1.2 s) and, once the tone has played 300 ms, a WAV of a
    // 1,000 Hz sine (400 ms, amplitude 10,000 of 32,767), as a game plays its music and a sound
    // effect.
    private void playSideBySide() throws Exception {
        Events toneEvents = new Events();
        Player tone = tonePlayer(toneEvents, 120);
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
        print("side: tone at 300 ms: " + (tone.getMediaTime() >= 300000));
        wav.start();
        print("side: wav: END_OF_MEDIA " + (wavEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        print("side: tone: END_OF_MEDIA " + (toneEvents.await(PlayerListener.END_OF_MEDIA, 1) != null));
        wav.close();
        tone.close();
    }

    // A WAV of a 1,000 Hz sine (2 s, amplitude 20,000 of 32,767) at volume 100, turned down to 50
    // half a second after it started (nothing asks the player anything meanwhile); it prints the
    // media time right after the change.
    private void playLevelChange() throws Exception {
        Player wav = Manager.createPlayer(new ByteArrayInputStream(Content.wav(Content.sine(1000, 16000, 20000), null)),
                                          "audio/x-wav");
        Events events = new Events();
        wav.addPlayerListener(events);
        wav.realize();
        VolumeControl volume = (VolumeControl) wav.getControl("VolumeControl");
        wav.start();
        Thread.sleep(500);
        volume.setLevel(50);
        long at = wav.getMediaTime();
        print("level: 50 by " + (at / 1000) + " ms");
        print("level: END_OF_MEDIA " + (events.await(PlayerListener.END_OF_MEDIA, 1) != null) + " at level "
              + volume.getLevel());
        wav.close();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("music: " + line);
    }
}
