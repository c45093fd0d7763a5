package vorn.players;

import java.io.ByteArrayInputStream;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Item;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VideoControl;
import javax.microedition.midlet.MIDlet;

// Players in every state at once, as a game leaves them when it is ended: a MIDI file realized, a
// tone sequence prefetched, a MIDI file and a WAV started and looping, an MP3 paused, a short WAV
// at the end of its media, and a 3GP video looping on a Canvas (players.video=canvas, the default)
// or in a Form (players.video=form). Then it says "players: ready" with their states and waits to
// be ended (players.end=wait, the default), or ends itself: with notifyDestroyed, its players left
// open (players.end=notify), or through its own destroyApp(true), which closes them, and then
// notifyDestroyed (players.end=destroy). It prints each step with "players: " in front.
public class Players extends MIDlet implements PlayerListener {
    // One second of a MIDI file at 120 beats a minute, 96 ticks a quarter note: a flute (program
    // 74) holds A4 for the whole second.
    static final byte[] MIDI = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                        16, 0, (byte) 0xC0, 73, 0, (byte) 0x90, 69, 100, (byte) 0x81, 0x40, (byte) 0x80,
                                        69, 0, 0, (byte) 0xFF, 0x2F, 0};
    private static final long WAIT_MS = 20000;

    private final Player[] players = new Player[7];
    private boolean started;
    private boolean ended;

    protected void startApp() {
        if (started) {
            return;
        }
        started = true;
        String end = property("players.end", "wait");
        try {
            makePlayers("form".equals(property("players.video", "canvas")));
        } catch (Exception e) {
            print("failed: " + e);
        }
        StringBuffer states = new StringBuffer("ready:");
        for (int i = 0; i < players.length; i++) {
            states.append(' ').append(players[i] == null ? 0 : players[i].getState());
        }
        print(states.toString());
        if (end.equals("notify")) {
            print("ending");
            notifyDestroyed();
        } else if (end.equals("destroy")) {
            print("ending");
            destroyApp(true);
            notifyDestroyed();
        }
    }

    private void makePlayers(boolean inForm) throws Exception {
        Player realized = Manager.createPlayer(new ByteArrayInputStream(MIDI), "audio/midi");
        players[0] = realized;
        realized.realize();

        Player tone = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
        players[1] = tone;
        tone.realize();
        ((ToneControl) tone.getControl("ToneControl")).setSequence(
            new byte[] {ToneControl.VERSION, 1, ToneControl.TEMPO, 50, ToneControl.RESOLUTION, 120, 69, 120});
        tone.prefetch();

        Player music = Manager.createPlayer(new ByteArrayInputStream(MIDI), "audio/midi");
        players[2] = music;
        music.setLoopCount(-1);
        music.start();

        // Two seconds of a 500 Hz square wave at 8,000 Hz: more than the 8 KB a PCM player keeps in
        // memory, so it plays from its spool file.
        Player effect = Manager.createPlayer(new ByteArrayInputStream(wav(16000)), "audio/x-wav");
        players[3] = effect;
        effect.setLoopCount(-1);
        effect.start();

        Player paused = Manager.createPlayer(getClass().getResourceAsStream("/sine1k.mp3"), "audio/mpeg");
        players[4] = paused;
        paused.start();
        paused.stop();

        // 50 ms, played to its end.
        Player done = Manager.createPlayer(new ByteArrayInputStream(wav(400)), "audio/x-wav");
        players[5] = done;
        done.addPlayerListener(this);
        done.start();
        awaitEnd();

        Player video = Manager.createPlayer(getClass().getResourceAsStream("/red_blue_h263.3gp"), "video/3gpp");
        players[6] = video;
        video.realize();
        VideoControl control = (VideoControl) video.getControl("VideoControl");
        if (inForm) {
            Form form = new Form("Players");
            form.append((Item) control.initDisplayMode(VideoControl.USE_GUI_PRIMITIVE, null));
            Display.getDisplay(this).setCurrent(form);
        } else {
            Screen screen = new Screen();
            control.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, screen);
            control.setDisplayLocation(10, 20);
            control.setVisible(true);
            Display.getDisplay(this).setCurrent(screen);
        }
        video.setLoopCount(-1);
        video.start();
    }

    public synchronized void playerUpdate(Player player, String event, Object data) {
        if (event.equals(PlayerListener.END_OF_MEDIA)) {
            ended = true;
            notifyAll();
        }
    }

    private synchronized void awaitEnd() throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MS;
        while (!ended && System.currentTimeMillis() < deadline) {
            wait(deadline - System.currentTimeMillis());
        }
        if (!ended) {
            print("no END_OF_MEDIA within " + WAIT_MS + " ms");
        }
    }

    protected void pauseApp() {
    }

    // The platform's destroyApp leaves the players to the runtime; the MIDlet's own closes them.
    protected void destroyApp(boolean unconditional) {
        print("destroyApp");
        if (!property("players.end", "wait").equals("destroy")) {
            return;
        }
        for (int i = 0; i < players.length; i++) {
            if (players[i] != null) {
                players[i].close();
            }
        }
        print("closed");
    }

    // A WAV of `samples` samples of 16 bits at 8,000 Hz: a 500 Hz square wave.
    static byte[] wav(int samples) {
        int bytes = samples * 2;
        byte[] w = new byte[44 + bytes];
        byte[] head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                       0x40, 0x1F, 0, 0, (byte) 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
        System.arraycopy(head, 0, w, 0, head.length);
        le(w, 4, 36 + bytes);
        le(w, 40, bytes);
        for (int i = 0; i < samples; i++) {
            int v = (i / 8) % 2 == 0 ? 6000 : -6000;
            w[44 + 2 * i] = (byte) v;
            w[45 + 2 * i] = (byte) (v >> 8);
        }
        return w;
    }

    private static void le(byte[] to, int at, int v) {
        for (int i = 0; i < 4; i++) {
            to[at + i] = (byte) (v >> (8 * i));
        }
    }

    static String property(String name, String otherwise) {
        String value = System.getProperty(name);
        return value != null ? value : otherwise;
    }

    static void print(String line) {
        System.out.println("players: " + line);
    }

    static final class Screen extends Canvas {
        protected void paint(Graphics g) {
            g.setColor(0x204060);
            g.fillRect(0, 0, getWidth(), getHeight());
        }
    }
}
