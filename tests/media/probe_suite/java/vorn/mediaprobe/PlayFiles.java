package vorn.mediaprobe;

import javax.microedition.io.Connector;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// For the benchmarks: plays the files the property bench.files names (file: URLs apart by spaces)
// all at once, each prefetched first, to their ends (a WAV file read through its stream: a PCM
// player takes its samples so); without files it waits bench.ms milliseconds, a MIDlet that does
// nothing. It prints with "play: " in front.
public class PlayFiles extends ProbeMidlet {
    public PlayFiles() {
        super("play: ");
    }

    void play() throws Exception {
        String files = System.getProperty("bench.files");
        if (files == null || files.length() == 0) {
            Thread.sleep(Long.parseLong(System.getProperty("bench.ms")));
            say("idle");
            return;
        }
        java.util.Vector names = new java.util.Vector();
        for (int from = 0; from < files.length();) {
            int to = files.indexOf(' ', from);
            if (to < 0) {
                to = files.length();
            }
            names.addElement(files.substring(from, to));
            from = to + 1;
        }
        Player[] players = new Player[names.size()];
        Events[] events = new Events[players.length];
        long longest = 0;
        for (int i = 0; i < players.length; i++) {
            String name = (String) names.elementAt(i);
            players[i] = name.endsWith(".wav") ? Manager.createPlayer(Connector.openInputStream(name), "audio/x-wav")
                    : Manager.createPlayer(name);
            events[i] = new Events();
            players[i].addPlayerListener(events[i]);
            players[i].prefetch();
            longest = Math.max(longest, players[i].getDuration() / 1000);
        }
        long start = System.currentTimeMillis();
        for (int i = 0; i < players.length; i++) {
            players[i].start();
        }
        // Bounded: each play ends within its duration and half a minute.
        long deadline = start + longest + 30000;
        int ended = 0;
        for (int i = 0; i < players.length; i++) {
            boolean end = false;
            while (!end && System.currentTimeMillis() < deadline) {
                end = events[i].await(PlayerListener.END_OF_MEDIA, 1) != null;
            }
            ended += end ? 1 : 0;
            players[i].close();
        }
        say(ended + " of " + players.length + " ended in " + (System.currentTimeMillis() - start) + " ms");
    }
}
