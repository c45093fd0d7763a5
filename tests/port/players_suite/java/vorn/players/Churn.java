package vorn.players;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.midlet.MIDlet;

// A game that loads and plays its sounds without pause as it is ended: a thread of its own makes,
// realizes, prefetches, starts and closes players one after the other, round after round (a MIDI
// file realized, six MP3 clips realized and prefetched, the MIDI and the first MP3 started, a WAV
// started, then all closed), and never sleeps. Once it has done churn.busyAt of these steps (1
// unless set) it says "players: busy", and goes on until the MIDlet is destroyed. With
// churn.end=notify the MIDlet's first thread then calls notifyDestroyed at once, while the other
// goes on with its next step. Its destroyApp says "players: destroyApp" and returns.
public class Churn extends MIDlet implements Runnable {
    private static final int MP3_CLIPS = 6;

    private boolean started;
    private int steps;
    private int busyAt;
    private boolean busy;

    protected void startApp() {
        if (started) {
            return;
        }
        started = true;
        busyAt = Integer.parseInt(Players.property("churn.busyAt", "1"));
        new Thread(this).start();
        if (!"notify".equals(Players.property("churn.end", "wait"))) {
            return;
        }
        try {
            awaitBusy();
        } catch (InterruptedException e) {
            // ends all the same
        }
        Players.print("ending");
        notifyDestroyed();
    }

    public void run() {
        byte[] mp3 = resource("/sine1k.mp3");
        byte[] wav = Players.wav(4000);
        while (true) {
            Player[] players = new Player[MP3_CLIPS + 2];
            try {
                players[0] = Manager.createPlayer(new ByteArrayInputStream(Players.MIDI), "audio/midi");
                players[0].realize();
                step();
                for (int i = 1; i <= MP3_CLIPS; i++) {
                    players[i] = Manager.createPlayer(new ByteArrayInputStream(mp3), "audio/mpeg");
                    players[i].realize();
                    step();
                    players[i].prefetch();
                    step();
                }
                players[0].start();
                step();
                players[1].start();
                step();
                players[MP3_CLIPS + 1] = Manager.createPlayer(new ByteArrayInputStream(wav), "audio/x-wav");
                players[MP3_CLIPS + 1].start();
                step();
            } catch (Exception e) {
                Players.print("failed: " + e);
            } finally {
                for (int i = 0; i < players.length; i++) {
                    if (players[i] != null) {
                        players[i].close();
                        step();
                    }
                }
            }
        }
    }

    private synchronized void step() {
        if (++steps == busyAt) {
            busy = true;
            notifyAll();
            Players.print("busy");
        }
    }

    private synchronized void awaitBusy() throws InterruptedException {
        while (!busy) {
            wait();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        Players.print("destroyApp");
    }

    private static byte[] resource(String name) {
        try {
            InputStream in = Churn.class.getResourceAsStream(name);
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[4096];
            for (int n; (n = in.read(buffer)) > 0;) {
                bytes.write(buffer, 0, n);
            }
            in.close();
            return bytes.toByteArray();
        } catch (Exception e) {
            Players.print("no " + name + ": " + e);
            return new byte[0];
        }
    }
}
