package com.vorn.media;

import com.vorn.kernel.Event;
import com.vorn.kernel.EventDispatcher;
import java.io.ByteArrayInputStream;
import java.util.Vector;
import javax.microedition.media.Control;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VideoControl;
import javax.microedition.media.control.VolumeControl;

// The media classes run by the engine (tests/media/media_java_test.cpp drives the clock and the
// drain between the calls). Each method answers 0 when all went as it should, else the number of
// the check that failed.
public class MediaJavaTest {
    // The events a player listener saw, as "event" or "event=data".
    static final class Recorder implements PlayerListener {
        final Vector events = new Vector();

        public void playerUpdate(Player player, String event, Object data) {
            events.addElement(data instanceof Long ? event.concat("=").concat(data.toString()) : event);
        }

        int count(String prefix) {
            int n = 0;
            for (int i = 0; i < events.size(); i++) {
                if (((String) events.elementAt(i)).startsWith(prefix)) {
                    n++;
                }
            }
            return n;
        }
    }

    static Player player;
    static Recorder recorder;

    // PCM samples whose bytes count up, as the C++ test makes them.
    static byte[] ramp(int count) {
        byte[] b = new byte[count];
        for (int i = 0; i < count; i++) {
            b[i] = (byte) (i * 13 + i / 251);
        }
        return b;
    }

    static void le16(byte[] b, int at, int v) {
        b[at] = (byte) v;
        b[at + 1] = (byte) (v >> 8);
    }

    static void le32(byte[] b, int at, int v) {
        le16(b, at, v & 0xFFFF);
        le16(b, at + 2, v >>> 16);
    }

    // A RIFF WAVE file of PCM (with a LIST chunk before the samples, which must not be played).
    static byte[] wav(int rate, int channels, int bits, byte[] pcm) {
        byte[] list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
        byte[] b = new byte[44 + list.length + pcm.length];
        b[0] = 'R';
        b[1] = 'I';
        b[2] = 'F';
        b[3] = 'F';
        le32(b, 4, b.length - 8);
        b[8] = 'W';
        b[9] = 'A';
        b[10] = 'V';
        b[11] = 'E';
        b[12] = 'f';
        b[13] = 'm';
        b[14] = 't';
        b[15] = ' ';
        le32(b, 16, 16);
        le16(b, 20, 1);
        le16(b, 22, channels);
        le32(b, 24, rate);
        le32(b, 28, rate * channels * bits / 8);
        le16(b, 32, channels * bits / 8);
        le16(b, 34, bits);
        System.arraycopy(list, 0, b, 36, list.length);
        int at = 36 + list.length;
        b[at] = 'd';
        b[at + 1] = 'a';
        b[at + 2] = 't';
        b[at + 3] = 'a';
        le32(b, at + 4, pcm.length);
        System.arraycopy(pcm, 0, b, at + 8, pcm.length);
        return b;
    }

    // Delivers what the VM-wide event queue holds.
    static int deliver() {
        int n = 0;
        for (Event e = EventDispatcher.nextEvent(); e != null; e = EventDispatcher.nextEvent()) {
            EventDispatcher.deliver(e);
            n++;
        }
        return n;
    }

    // A second of 16-bit stereo PCM at 44,100 Hz through Manager.createPlayer, started.
    static int startWav() {
        try {
            player = Manager.createPlayer(new ByteArrayInputStream(wav(44100, 2, 16, ramp(176400))), "audio/x-wav");
            recorder = new Recorder();
            player.addPlayerListener(recorder);
            if (player.getState() != Player.UNREALIZED) return 1;
            player.realize();
            if (player.getDuration() != 1000000) return 2;
            VolumeControl volume = (VolumeControl) player.getControl("VolumeControl");
            if (volume == null || volume.setLevel(50) != 50) return 3;
            player.start();
            if (player.getState() != Player.STARTED || recorder.count(PlayerListener.STARTED) != 1) return 4;
            return 0;
        } catch (Exception e) {
            return 100;
        }
    }

    // After the clock has run past the end and the events were delivered: one END_OF_MEDIA with
    // the media's length, the player prefetched again and then closed.
    static int checkEnded() {
        if (recorder.count(PlayerListener.END_OF_MEDIA) != 1) return 1;
        if (!recorder.events.contains(PlayerListener.END_OF_MEDIA.concat("=1000000"))) return 2;
        if (player.getState() != Player.PREFETCHED) return 3;
        if (player.getMediaTime() != 1000000) return 4;
        player.close();
        if (player.getState() != Player.CLOSED || recorder.count(PlayerListener.CLOSED) != 1) return 5;
        try {
            player.start();
            return 6;
        } catch (IllegalStateException expected) {
            // calls after close are refused
        } catch (MediaException e) {
            return 7;
        }
        player.close();  // a second close does nothing
        return 0;
    }

    // Controls, refusals and the lists of Manager, without playing.
    static int controls() {
        try {
            Player p = Manager.createPlayer(new ByteArrayInputStream(wav(8000, 1, 8, ramp(100))), "audio/X-WAV; codec=1");
            try {
                p.getControl("VolumeControl");
                return 1;
            } catch (IllegalStateException expected) {
                // not before realize
            }
            try {
                p.setLoopCount(0);
                return 2;
            } catch (IllegalArgumentException expected) {
                // zero loops make no sense
            }
            p.realize();
            Recorder r = new Recorder();
            p.addPlayerListener(r);
            VolumeControl v = (VolumeControl) p.getControl("javax.microedition.media.control.VolumeControl");
            if (v.setLevel(150) != 100 || v.setLevel(-3) != 0 || v.getLevel() != 0) return 3;
            v.setMute(true);
            if (!v.isMuted() || r.count(PlayerListener.VOLUME_CHANGED) != 2) return 4;
            if (p.getControl("ToneControl") != null || p.getControl("VideoControl") != null) return 5;
            Control[] all = p.getControls();
            if (all.length != 1 || all[0] != v) return 6;
            if (p.getDuration() != 100 * 1000000L / 8000) return 7;
            p.prefetch();
            p.deallocate();
            if (p.getState() != Player.REALIZED) return 8;
            p.prefetch();
            if (p.getState() != Player.PREFETCHED) return 9;
            p.close();
        } catch (Exception e) {
            return 50;
        }
        try {
            Manager.createPlayer(new ByteArrayInputStream(new byte[4]), "text/plain");
            return 10;
        } catch (MediaException expected) {
            // not a media type
        } catch (Exception e) {
            return 11;
        }
        try {
            Manager.createPlayer("http://example/x.wav");
            return 12;
        } catch (MediaException expected) {
            // no such protocol here
        } catch (Exception e) {
            return 13;
        }
        try {
            Manager.createPlayer((java.io.InputStream) null, "audio/x-wav");
            return 14;
        } catch (IllegalArgumentException expected) {
            // a stream is needed
        } catch (Exception e) {
            return 15;
        }
        try {
            Player bad = Manager.createPlayer(new ByteArrayInputStream(new byte[10]), "audio/mpeg");
            bad.realize();
            return 16;
        } catch (MediaException expected) {
            // not MPEG audio at all
        } catch (Exception e) {
            return 17;
        }
        String[] device = Manager.getSupportedContentTypes("device");
        if (device.length != 1 || !device[0].equals("audio/x-tone-seq")) return 18;
        if (Manager.getSupportedProtocols("audio/mpeg").length != 1) return 19;
        // What a file may hold: every type that plays, and none that does not.
        String[] files = Manager.getSupportedContentTypes("file");
        String[] playing = {"audio/x-tone-seq", "audio/midi", "audio/x-wav", "audio/mpeg", "audio/amr", "audio/amr-wb",
                            "audio/aac", "audio/mp4", "audio/3gpp", "video/3gpp", "video/mp4"};
        for (int i = 0; i < playing.length; i++) {
            if (!contains(files, playing[i])) return 20 + i;
        }
        if (contains(files, "application/vnd.smaf") || contains(files, "video/mpeg")) return 40;
        if (Manager.getSupportedProtocols("application/vnd.smaf").length != 0) return 41;
        return 0;
    }

    private static boolean contains(String[] list, String s) {
        for (int i = 0; i < list.length; i++) {
            if (list[i].equals(s)) return true;
        }
        return false;
    }

    // The natives check the slices of Java arrays they are given.
    static int slices() {
        MediaPeer peer = new MediaPeer(PlayerImpl.PCM);
        MediaPeer.comInit();
        int player = peer.createPlayer(PlayerImpl.PCM, 0, null, 0);
        if (player == -1) return 1;
        byte[] data = new byte[16];
        int[][] bad = {{-1, 4}, {0, 17}, {16, 1}, {8, -1}, {Integer.MAX_VALUE, 2}, {2, Integer.MAX_VALUE}};
        for (int i = 0; i < bad.length; i++) {
            try {
                peer.writeData(player, 0, data, bad[i][0], bad[i][1], MediaPeer.FEED_CHUNK);
                return 10 + i;
            } catch (IndexOutOfBoundsException expected) {
                // outside the array
            }
        }
        try {
            peer.writeData(player, 0, null, 0, 4, MediaPeer.FEED_CHUNK);
            return 2;
        } catch (NullPointerException expected) {
            // no array
        }
        try {
            peer.createPlayer(PlayerImpl.PCM, 0, data, 17);
            return 3;
        } catch (IndexOutOfBoundsException expected) {
            // longer than the array
        }
        if (peer.writeData(player, 0, data, 8, 8, MediaPeer.FEED_CHUNK) != 8) return 4;
        if (peer.writeData(player, 0, data, 16, 0, MediaPeer.FEED_CHUNK) != 0) return 5;
        if (MediaPeer.getMetadata(player, "title") != null) return 6;
        if (MediaPeer.getProperty(PlayerImpl.PCM, 204) != 1 || MediaPeer.getProperty(5, 205) != 8192) return 7;
        if (MediaPeer.control(player, PlayerImpl.PCM, MediaPeer.DEALLOCATE, 0, 0, 0, 0) != 0) return 8;
        if (MediaPeer.control(player, PlayerImpl.PCM, MediaPeer.START, 0, 0, 0, 0) != -1) return 9;
        MediaPeer.comUninit();
        return 0;
    }

    // The tone device: a sequence is checked when it is set and plays as tone-sequence content.
    static int tones() {
        try {
            Player p = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
            p.realize();
            ToneControl t = (ToneControl) p.getControl("ToneControl");
            if (t == null) return 1;
            try {
                t.setSequence(new byte[] {ToneControl.VERSION, 1, ToneControl.PLAY_BLOCK, 0});
                return 2;
            } catch (IllegalArgumentException expected) {
                // block 0 is not defined
            }
            byte[] seq = {ToneControl.VERSION, 1, ToneControl.TEMPO, 30, ToneControl.RESOLUTION, 64,
                          ToneControl.BLOCK_START, 0, 60, 8, 62, 8, ToneControl.BLOCK_END, 0,
                          ToneControl.PLAY_BLOCK, 0, ToneControl.SET_VOLUME, 80, ToneControl.REPEAT, 3, 64, 16,
                          ToneControl.SILENCE, 32};
            t.setSequence(seq);
            p.prefetch();
            if (p.getDuration() != 3000000) return 3;
            try {
                t.setSequence(seq);
                return 4;
            } catch (IllegalStateException expected) {
                // not once prefetched
            }
            p.close();
            if (!ToneControlImpl.valid(Players.toneSequence(60, 5000, 50))) return 5;
            if (ToneControlImpl.valid(new byte[] {ToneControl.VERSION, 1, 60})) return 6;
        } catch (Exception e) {
            return 50;
        }
        return 0;
    }

    // ---- Video ----

    // A peer that records the control calls and fails the codes it is told to. It knows no picture.
    static final class RecordingPeer extends MediaPeer {
        final StringBuffer calls = new StringBuffer();
        int failing = -1;

        RecordingPeer() {
            super(20);
        }

        int control(int code, int a, int b, int c, int failureFlag) {
            if (code == VIDEO_WIDTH || code == VIDEO_HEIGHT) {
                return 0;  // the picture's size is asked, not set: no call to record
            }
            calls.append(code).append('(').append(a).append(',').append(b).append(')');
            if (code == failing && failureFlag != 0) {
                throw new ControlFailedException();
            }
            return code == failing ? -1 : 0;
        }
    }

    // A Canvas as the video controls see it.
    static final class FakeCanvas implements VideoCanvas {
        final CanvasListenerList listeners = new CanvasListenerList();
        boolean shown;
        int x = 3;
        int y = 4;
        int width = 200;
        int height = 150;

        public int getX() {
            return x;
        }

        public int getY() {
            return y;
        }

        public int getWidth() {
            return width;
        }

        public int getHeight() {
            return height;
        }

        public boolean isShownNow() {
            return shown;
        }

        public void addCanvasListener(CanvasListener l) {
            listeners.add(this, l);
        }

        public void removeCanvasListener(CanvasListener l) {
            listeners.remove(l);
        }
    }

    static VideoControlImpl videoControl(RecordingPeer peer) {
        return new VideoControlImpl(new PlayerImpl(20, ContentInput.of(null, "video/3gpp")), peer);
    }

    // The canvas-listener routines: which control calls they send, in order. The video's window
    // sits at the canvas's origin plus the display location; a direct video shows only once the
    // MIDlet asks for it and while its canvas is shown.
    static int videoRoutines() {
        RecordingPeer hiddenPeer = new RecordingPeer();
        FakeCanvas hidden = new FakeCanvas();
        VideoControlImpl onHidden = videoControl(hiddenPeer);
        onHidden.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, hidden);
        if (!hiddenPeer.calls.toString().equals("404(3,4)406(0,0)")) return 1;
        hiddenPeer.calls.setLength(0);
        onHidden.setVisible(true);
        if (!hiddenPeer.calls.toString().equals("406(0,0)")) return 11;  // its canvas is not shown

        RecordingPeer shownPeer = new RecordingPeer();
        FakeCanvas shown = new FakeCanvas();
        shown.shown = true;
        VideoControlImpl control = videoControl(shownPeer);
        control.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, shown);
        if (!shownPeer.calls.toString().equals("404(3,4)406(0,0)")) return 2;
        shownPeer.calls.setLength(0);
        control.setVisible(true);
        if (!shownPeer.calls.toString().equals("406(1,0)")) return 12;

        // Moved: hidden, the position follows (the size did not change), shown again.
        shownPeer.calls.setLength(0);
        control.setLocationAndSize(shown, 5, 6, 200, 150);
        if (!shownPeer.calls.toString().equals("406(0,0)404(5,6)406(1,0)")) return 3;

        // The display location counts from the canvas's origin.
        shownPeer.calls.setLength(0);
        control.setDisplayLocation(10, 20);
        if (!shownPeer.calls.toString().equals("404(15,26)") || control.getDisplayX() != 10) return 13;
        shownPeer.calls.setLength(0);
        control.setLocationAndSize(shown, 0, 0, 200, 150);
        if (!shownPeer.calls.toString().equals("406(0,0)404(10,20)406(1,0)")) return 14;

        // A failing control ends the routine: the video stays hidden.
        shownPeer.calls.setLength(0);
        shownPeer.failing = 404;
        control.setLocationAndSize(shown, 7, 8, 100, 100);
        if (!shownPeer.calls.toString().equals("406(0,0)404(17,28)")) return 4;
        shownPeer.failing = -1;

        // Hidden by the MIDlet, and without the display allowed never shown.
        shownPeer.calls.setLength(0);
        control.setVisible(false);
        if (!shownPeer.calls.toString().equals("406(0,0)")) return 15;
        shownPeer.calls.setLength(0);
        shownPeer.displayAllowed = false;
        control.setVisible(shown, true);
        control.setVisible(true);
        if (!shownPeer.calls.toString().equals("406(0,0)406(0,0)") || shownPeer.visible) return 5;

        // A listener added twice is still told after one removal.
        RecordingPeer twicePeer = new RecordingPeer();
        VideoControlImpl twice = videoControl(twicePeer);
        FakeCanvas canvas = new FakeCanvas();
        twice.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, canvas);
        twice.setVisible(true);
        canvas.addCanvasListener(twice);
        canvas.removeCanvasListener(twice);
        if (canvas.listeners.size() != 1) return 6;
        twicePeer.calls.setLength(0);
        canvas.listeners.fireVisibilityChanged(canvas, true);
        if (!twicePeer.calls.toString().equals("406(1,0)")) return 7;

        // An exception of one listener does not keep the next from being told.
        FakeCanvas two = new FakeCanvas();
        two.addCanvasListener(new CanvasListener() {
            public void setLocationAndSize(Object c, int x, int y, int w, int h) {
            }

            public void setVisible(Object c, boolean v) {
                if (v) {
                    throw new RuntimeException();
                }
            }
        });
        RecordingPeer lastPeer = new RecordingPeer();
        VideoControlImpl last = videoControl(lastPeer);
        last.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, two);
        last.setVisible(true);
        lastPeer.calls.setLength(0);
        two.listeners.fireVisibilityChanged(two, true);
        if (!lastPeer.calls.toString().equals("406(1,0)")) return 8;

        try {
            two.addCanvasListener(null);
            return 9;
        } catch (NullPointerException expected) {
            // a listener is needed
        }
        // A Form's video is an Item, hidden until the item is on a shown form; other targets and
        // modes are refused.
        RecordingPeer itemPeer = new RecordingPeer();
        Object item = videoControl(itemPeer).initDisplayMode(VideoControl.USE_GUI_PRIMITIVE, null);
        if (!(item instanceof javax.microedition.lcdui.Item) || !itemPeer.calls.toString().equals("406(0,0)")) {
            return 10;
        }
        if (!(videoControl(new RecordingPeer()).initDisplayMode(VideoControl.USE_GUI_PRIMITIVE,
                "javax.microedition.lcdui.Item") instanceof javax.microedition.lcdui.Item)) {
            return 16;
        }
        Object[][] refused = {{new Integer(VideoControl.USE_GUI_PRIMITIVE), "java.lang.String"},
            {new Integer(VideoControl.USE_DIRECT_VIDEO), null}, {new Integer(VideoControl.USE_DIRECT_VIDEO), "x"},
            {new Integer(5), null}};
        for (int i = 0; i < refused.length; i++) {
            try {
                videoControl(new RecordingPeer()).initDisplayMode(((Integer) refused[i][0]).intValue(), refused[i][1]);
                return 20 + i;
            } catch (IllegalArgumentException expected) {
                // not a place a video can show
            }
        }
        return 0;
    }

    // An application's own Canvas as the video target: the control listens to it (its position,
    // hidden while the canvas is not shown), and the canvas tells it when it is shown and hidden
    // again.
    static int realCanvas() {
        javax.microedition.lcdui.Canvas canvas = new javax.microedition.lcdui.Canvas() {
            protected void paint(javax.microedition.lcdui.Graphics g) {
            }
        };
        RecordingPeer peer = new RecordingPeer();
        VideoControlImpl control = videoControl(peer);
        if (control.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, canvas) != null) return 1;
        String at = new StringBuffer("404(").append(canvas.getX()).append(',').append(canvas.getY())
                .append(')').toString();
        if (!peer.calls.toString().equals(at + "406(0,0)")) return 2;
        control.setVisible(true);
        peer.calls.setLength(0);
        com.vorn.lcdui.CanvasAccess.get().fireVisibilityChanged(canvas, true);
        if (!peer.calls.toString().equals("406(1,0)")) return 3;
        canvas.removeCanvasListener(control);
        peer.calls.setLength(0);
        com.vorn.lcdui.CanvasAccess.get().fireVisibilityChanged(canvas, false);
        return peer.calls.length() == 0 ? 0 : 4;
    }

    static Player video;
    static FakeCanvas videoCanvas;

    // A 3GP file of a storage card on a shown canvas, started.
    static int startVideo() {
        try {
            video = Manager.createPlayer("file:///Storage%20Card/clip.3gp");
            video.realize();
            if (!video.getContentType().equals("video/3gpp")) return 1;
            VideoControl v = (VideoControl) video.getControl("VideoControl");
            if (v == null || v.getSourceWidth() != 176 || v.getSourceHeight() != 144) return 2;
            videoCanvas = new FakeCanvas();
            videoCanvas.shown = true;
            if (v.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, videoCanvas) != null) return 3;
            v.setDisplayLocation(8, 16);
            v.setDisplaySize(88, 72);
            v.setVisible(true);
            video.start();
            if (video.getDuration() != 2000000) return 4;
            return 0;
        } catch (Exception e) {
            return 100;
        }
    }

    static int hideVideo() {
        videoCanvas.listeners.fireVisibilityChanged(videoCanvas, false);
        return 0;
    }

    static int closeVideo() {
        video.close();
        return 0;
    }

    static Thread starter;
    static boolean startReturned;

    // A prefetched WAV player (a tenth of a second at 8,000 Hz); its native player's word, or 0.
    static int prefetchWav() {
        try {
            player = Manager.createPlayer(new ByteArrayInputStream(wav(8000, 1, 8, ramp(800))), "audio/x-wav");
            player.prefetch();
            return ((PlayerImpl) player).peer.player;
        } catch (Exception e) {
            return 0;
        }
    }

    // Another thread starts the player. This one runs on, turn after turn, while that one waits
    // for the port: 0 when the start has not returned meanwhile, 1 when it has.
    static int startOnAnotherThread() {
        startReturned = false;
        starter = new Thread() {
            public void run() {
                try {
                    player.start();
                } catch (MediaException e) {
                    // the player's state tells
                }
                startReturned = true;
            }
        };
        starter.start();
        for (int i = 0; i < 100; i++) {
            Thread.yield();
        }
        return startReturned ? 1 : 0;
    }

    // Once the other thread's start has returned: 0 when the player played, and it is closed.
    static int awaitStart() {
        try {
            starter.join();
        } catch (InterruptedException e) {
            return 1;
        }
        if (!startReturned || player.getState() != Player.STARTED) return 2;
        player.close();
        return 0;
    }
}
