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
// 100, 50, 0 and muted at 100. Each play runs to END_OF_MEDIA; what was heard is in the audio
// device's WAV file. It prints what it did with "music: " in front.
public class Music extends MIDlet {
    private final boolean midi;

    public Music() {
        this(true);
    }

    Music(boolean midi) {
        this.midi = midi;
    }

    protected void startApp() {
        try {
            if (midi) {
                playMidi();
            } else {
                playTones();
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

    private void playTones() throws Exception {
        Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
        Events toneEvents = new Events();
        tone.addPlayerListener(toneEvents);
        tone.realize();
        ToneControl sequence = (ToneControl) tone.getControl("ToneControl");
        sequence.setSequence(new byte[] {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120,
                                         69, 30});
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

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("music: " + line);
    }
}
