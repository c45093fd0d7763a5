package com.vorn.media;

import java.io.IOException;
import java.io.InputStream;
import java.io.UnsupportedEncodingException;
import java.util.Vector;
import javax.microedition.media.Control;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.TimeBase;

// A player over one native player. Content arrives from a stream or a DataSource (ContentInput), a
// file locator, or a tone sequence; PCM WAV content is unpacked here and its samples fed to the
// native PCM player, every other content goes to a media graph as it is. What the port carries
// out is what the controls offer: the volume always, a tone device's sequence, a video's window,
// and for the media graph its stop time and rate; the tags of the content give its metadata.
public final class PlayerImpl implements Player {
    // Content-type codes.
    static final int TONE = 1;
    static final int MIDI = 2;
    static final int PCM = 3;
    static final int WAV = 131;
    static final int LOCATOR = 88;

    private static final int CHUNK = 65536;  // at least the natives' memory threshold

    // Players that have been realized and not closed yet: what closeAll ends.
    private static final Vector open = new Vector();

    // Media events of the native players.
    static final int EVENT_END_OF_MEDIA = 3;
    static final int EVENT_STOPPED_AT_TIME = 4;  // the value: the media time in ms
    static final int EVENT_LOOPED = 5;           // the end passed, and it plays on from the start

    private final String contentType;
    final MediaPeer peer;
    private ContentInput content; // a stream's or a DataSource's content
    private boolean contentRead;  // the content went to the native player (or failed on the way)
    private String locatorPath;   // a file's path (LOCATOR)
    private final boolean toneDevice;
    byte[] sequence;              // a tone device's sequence
    private int state = UNREALIZED;
    private boolean reopen;       // deallocated: the next prefetch opens the device again
    private boolean comUser;
    private int loopCount = 1;
    // The plays left of the loop count, the one under way included (-1 for ever): the native
    // player plays them itself, seam to seam, and tells of each end it plays on from.
    private int playsLeft = 1;
    private long pcmDuration = TIME_UNKNOWN;
    private final Vector listeners = new Vector();
    // While start or stop waits for the native player (on the port's media thread, with the other
    // threads running on), the player's media events wait too: an end that came at once is taken
    // only once the call has settled the state it belongs to.
    private int settling;
    private final Vector heldEvents = new Vector();
    private final VolumeControlImpl volume;
    private ToneControlImpl tone;
    private VideoControlImpl video;
    private StopTimeControlImpl stopTime;
    private RateControlImpl rate;
    private MetaDataControlImpl metaData;

    // A player of content from a stream or a DataSource.
    PlayerImpl(int type, ContentInput content) {
        this.contentType = content.contentType();
        this.peer = new MediaPeer(type);
        this.content = content;
        this.toneDevice = false;
        this.volume = new VolumeControlImpl(this);
        if (hasVideo(type)) {
            video = new VideoControlImpl(this, peer);
        }
    }

    // A player of a file (path as the device names it) or, for a null path, the tone device.
    PlayerImpl(String contentType, String path, boolean video) {
        this.contentType = contentType;
        this.toneDevice = path == null;
        this.peer = new MediaPeer(toneDevice ? TONE : LOCATOR);
        this.locatorPath = path;
        this.volume = new VolumeControlImpl(this);
        if (toneDevice) {
            tone = new ToneControlImpl(this);
        } else if (video) {
            this.video = new VideoControlImpl(this, peer);
        }
    }

    static boolean hasVideo(int type) {
        return type == 10 || type == 20 || type == 22 || type == 138;
    }

    public int getState() {
        return state;
    }

    public String getContentType() {
        checkNotClosed();
        return contentType;
    }

    public void realize() throws MediaException {
        checkNotClosed();
        if (state != UNREALIZED) {
            return;
        }
        if (!comUser) {
            MediaPeer.comInit();
            comUser = true;
            open.addElement(this);
        }
        MediaTags tags = null;
        if (!toneDevice) {
            // A player that cannot be realized keeps no native player.
            boolean loaded = false;
            try {
                if (locatorPath != null) {
                    loadLocator();
                    tags = new MediaTags();
                    tags.readFile(locatorPath);
                } else {
                    tags = loadContent();
                }
                realizeNative();
                loaded = true;
            } catch (IOException e) {
                throw new MediaException(new StringBuffer("cannot read the content: ").append(e.getMessage()).toString());
            } finally {
                if (!loaded) {
                    dropNative();
                }
            }
        }
        if (toneDevice || peer.type != PCM) {
            stopTime = new StopTimeControlImpl(this);
            rate = new RateControlImpl(this);
        }
        if (tags != null) {
            metaData = MetaDataControlImpl.of(MediaTags.KEYS, tags.values());
        }
        state = REALIZED;
    }

    public void prefetch() throws MediaException {
        realize();
        if (state != REALIZED) {
            return;
        }
        if (toneDevice && peer.player == 0) {
            byte[] s = sequence != null ? sequence : new byte[] {ToneControlImpl.VERSION, 1};
            createNative(TONE, s, s.length);
            peer.writeData(peer.player, 0, null, 0, 0, MediaPeer.FEED_END);
            realizeNative();
        } else if (reopen) {
            realizeNative();
        }
        reopen = false;
        volume.apply();
        if (rate != null) {
            rate.apply();
            stopTime.apply();
        }
        state = PREFETCHED;
    }

    public void start() throws MediaException {
        prefetch();
        if (state == STARTED) {
            return;
        }
        settling++;
        try {
            // A start after a stop within the loops plays on until they are all played.
            peer.control(MediaPeer.SET_PLAYS, playsLeft, 0, 0, 0);
            if (peer.control(MediaPeer.START, 0, 0, 0, 0) == -1) {
                throw new MediaException("cannot start");
            }
            if (video != null) {
                video.started();
            }
            state = STARTED;
            fire(PlayerListener.STARTED, new Long(getMediaTime()));
        } finally {
            settled();
        }
    }

    public void stop() throws MediaException {
        checkNotClosed();
        if (state != STARTED) {
            return;
        }
        settling++;
        try {
            peer.control(MediaPeer.PAUSE, 0, 0, 0, 0);
            // The native player counted the ends it passed; those not yet told here are old news.
            int left = peer.control(MediaPeer.PLAYS, 0, 0, 0, 0);
            if (left > 0 || loopCount == -1) {
                playsLeft = left;
            }
            state = PREFETCHED;
            fire(PlayerListener.STOPPED, new Long(getMediaTime()));
        } finally {
            settled();
        }
    }

    // The end of a start or stop: the events that waited for it are taken now, in their order.
    private void settled() {
        if (--settling > 0) {
            return;
        }
        while (!heldEvents.isEmpty()) {
            int[] held = (int[]) heldEvents.elementAt(0);
            heldEvents.removeElementAt(0);
            mediaEvent(held[0], held[1]);
        }
    }

    public void deallocate() {
        checkNotClosed();
        if (state == STARTED) {
            try {
                stop();
            } catch (MediaException e) {
                // stopping cannot fail here
            }
        }
        if (state == PREFETCHED) {
            peer.control(MediaPeer.CLOSE_DEVICE, 0, 0, 0, 0);
            reopen = true;
            state = REALIZED;
        }
    }

    public void close() {
        if (state == CLOSED) {
            return;
        }
        if (video != null) {
            video.closed();
        }
        dropNative();
        if (content != null) {
            content.end();
        }
        if (comUser) {
            MediaPeer.comUninit();
            comUser = false;
            open.removeElement(this);
        }
        state = CLOSED;
        fire(PlayerListener.CLOSED, null);
    }

    // Every player follows the system time base: it is the only one the port can keep.
    public void setTimeBase(TimeBase master) throws MediaException {
        checkRealized();
        if (state == STARTED) {
            throw new IllegalStateException("started");
        }
        if (master != null && master != SystemTimeBase.INSTANCE) {
            throw new MediaException("a player follows only the system time base");
        }
    }

    public TimeBase getTimeBase() {
        checkRealized();
        return SystemTimeBase.INSTANCE;
    }

    // Closes every player still open, as the MIDlet that made them has ended: their sound stops
    // and what they hold (native players, spool files, COM uses) is given back.
    static void closeAll() {
        Object[] now = new Object[open.size()];
        open.copyInto(now);
        for (int i = 0; i < now.length; i++) {
            ((PlayerImpl) now[i]).close();
        }
    }

    public long setMediaTime(long now) throws MediaException {
        checkRealized();
        long ms = now < 0 ? 0 : now / 1000;
        int result = peer.control(MediaPeer.SET_MEDIA_TIME, ms > Integer.MAX_VALUE ? Integer.MAX_VALUE : (int) ms, 0, 0, 0);
        if (result == -1) {
            throw new MediaException("cannot set the media time");
        }
        return result * 1000L;
    }

    public long getMediaTime() {
        checkNotClosed();
        if (peer.player == 0) {
            return TIME_UNKNOWN;
        }
        int ms = peer.control(MediaPeer.MEDIA_TIME, 0, 0, 0, 0);
        return ms == -1 ? TIME_UNKNOWN : ms * 1000L;
    }

    public long getDuration() {
        checkNotClosed();
        if (peer.type == PCM) {
            return pcmDuration;
        }
        if (peer.player == 0) {
            return TIME_UNKNOWN;
        }
        int ms = peer.control(MediaPeer.DURATION, 0, 0, 0, 0);
        return ms == -1 ? TIME_UNKNOWN : ms * 1000L;
    }

    public void setLoopCount(int count) {
        checkNotClosed();
        if (state == STARTED) {
            throw new IllegalStateException();
        }
        if (count == 0) {
            throw new IllegalArgumentException();
        }
        loopCount = count;
        playsLeft = count;
    }

    public void addPlayerListener(PlayerListener listener) {
        checkNotClosed();
        if (listener != null) {
            listeners.addElement(listener);
        }
    }

    public void removePlayerListener(PlayerListener listener) {
        checkNotClosed();
        listeners.removeElement(listener);
    }

    public Control[] getControls() {
        checkRealized();
        Control[] offered = {volume, tone, video, stopTime, rate, metaData};
        Vector all = new Vector(offered.length);
        for (int i = 0; i < offered.length; i++) {
            if (offered[i] != null) {
                all.addElement(offered[i]);
            }
        }
        Control[] controls = new Control[all.size()];
        all.copyInto(controls);
        return controls;
    }

    public Control getControl(String controlType) {
        checkRealized();
        if (controlType == null) {
            throw new IllegalArgumentException();
        }
        String name = controlType.startsWith("javax.microedition.media.control.")
                ? controlType.substring(33) : controlType;
        if (name.equals("VolumeControl")) {
            return volume;
        }
        if (name.equals("ToneControl")) {
            return tone;
        }
        if (name.equals("VideoControl") || name.equals("GUIControl")) {
            return video;
        }
        if (name.equals("StopTimeControl")) {
            return stopTime;
        }
        if (name.equals("RateControl")) {
            return rate;
        }
        if (name.equals("MetaDataControl")) {
            return metaData;
        }
        return null;
    }

    // ---- Events ----

    // An event of the native player, on the event thread: at an end the native player plays on
    // from (loops are left) the player tells of the end and of its start again; at the end of the
    // last loop it is prefetched again, its loop count whole for the next start; at the stop time
    // it is prefetched, its stop time cleared.
    void mediaEvent(int event, int value) {
        if (settling > 0) {
            heldEvents.addElement(new int[] {event, value});
            return;
        }
        if (state != STARTED) {
            return;  // an event of a player that no longer plays is old news
        }
        if (event == EVENT_STOPPED_AT_TIME) {
            state = PREFETCHED;
            stopTime.reached();
            fire(PlayerListener.STOPPED_AT_TIME, new Long(value * 1000L));
            return;
        }
        if (event != EVENT_END_OF_MEDIA && event != EVENT_LOOPED) {
            return;
        }
        long at = getDuration();
        if (at == TIME_UNKNOWN) {
            at = getMediaTime();
        }
        if (event == EVENT_LOOPED) {
            if (playsLeft > 1) {
                playsLeft--;
            }
            fire(PlayerListener.END_OF_MEDIA, new Long(at));
            fire(PlayerListener.STARTED, new Long(0));
            return;
        }
        state = PREFETCHED;
        playsLeft = loopCount;
        fire(PlayerListener.END_OF_MEDIA, new Long(at));
    }

    // Tells the listeners; a listener that throws is reported and the others still hear of it.
    void fire(String event, Object data) {
        Object[] now = new Object[listeners.size()];
        listeners.copyInto(now);
        for (int i = 0; i < now.length; i++) {
            try {
                ((PlayerListener) now[i]).playerUpdate(this, event, data);
            } catch (Throwable t) {
                report(t);
            }
        }
    }

    // A MIDlet's code called by a player failed: its stack trace goes to the console.
    static void report(Throwable t) {
        System.err.println("Uncaught exception in a MIDlet callback:");
        t.printStackTrace();
    }

    // ---- Content ----

    private void checkNotClosed() {
        if (state == CLOSED) {
            throw new IllegalStateException("closed");
        }
    }

    private void checkRealized() {
        checkNotClosed();
        if (state == UNREALIZED) {
            throw new IllegalStateException("unrealized");
        }
    }

    private void createNative(int type, byte[] data, int length) throws MediaException {
        peer.type = type;
        int word = peer.createPlayer(type, 0, data, length);
        if (word == -1) {
            throw new MediaException("cannot make the player");
        }
        peer.player = word;
        MediaEvents.register(this);
    }

    private void realizeNative() throws MediaException {
        if (peer.realize(peer.type, 0, peer.player, null, 0) == 0) {
            String why = whyNotRealized(peer.control(MediaPeer.REALIZE_RESULT, 0, 0, 0, 0));
            StringBuffer text = new StringBuffer("cannot realize ").append(contentType);
            throw new MediaException(why == null ? text.toString() : text.append(": ").append(why).toString());
        }
    }

    // What the media graph's result of rendering content says of it, or null for a result that
    // names no reason of the content's.
    static String whyNotRealized(int result) {
        switch (result) {
        case 0x8004025D:
            return "no decoder for the video";
        case 0x8004025C:
            return "no decoder for the sound";
        case 0x8004022F:
            return "the content holds no samples";
        case 0x80040265:
            return "the content is in a format not offered";
        case 0x80070002:  // the synthesizer's SoundFont file was not found, or could not be loaded
            return "no SoundFont";
        default:
            return null;
        }
    }

    private void dropNative() {
        if (peer.player != 0) {
            MediaEvents.unregister(peer.player);
            peer.control(MediaPeer.DEALLOCATE, 0, 0, 0, 0);  // ends the native player
            peer.player = 0;
        }
    }

    private void feed(byte[] data, int length) throws MediaException {
        if (peer.writeData(peer.player, 0, data, 0, length, MediaPeer.FEED_CHUNK) != length) {
            throw new MediaException("cannot keep the content");
        }
    }

    private void loadLocator() throws MediaException {
        byte[] path;
        try {
            path = locatorPath.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new MediaException("bad locator");
        }
        createNative(LOCATOR, path, path.length);
        peer.writeData(peer.player, 0, null, 0, 0, MediaPeer.FEED_END);
    }

    // Reads the content to its end: a PCM WAV file's samples go to the PCM player, anything else
    // to a media graph as it is. The tags that passed by are the result. Content is read once: a
    // realize that failed on the way cannot read it again.
    private MediaTags loadContent() throws IOException, MediaException {
        if (contentRead) {
            throw new MediaException("the content was read before, by a realize that failed");
        }
        contentRead = true;
        ContentInput in = content;
        byte[] buffer = new byte[CHUNK];
        if (peer.type == PCM) {
            WavReader wav = new WavReader(in);
            if (wav.readHeader()) {
                peer.format = new PcmFormat(wav.channels, wav.sampleRate, wav.bitsPerSample);
                createNative(PCM, null, 0);
                long total = 0;
                for (int n; (n = wav.readData(buffer)) > 0; total += n) {
                    feed(buffer, n);
                }
                int perSecond = peer.format.bytesPerSecond();
                pcmDuration = perSecond > 0 ? total * 1000000L / perSecond : TIME_UNKNOWN;
                peer.writeData(peer.player, 0, null, 0, 0, MediaPeer.FEED_END);
                // The chunks after the samples pass by for their tags.
                wav.readRest(buffer);
                return in.tags();
            }
            // Not PCM: the file goes to a media graph, the header bytes read so far first.
            byte[] head = wav.headerBytes();
            createNative(WAV, head, head.length);
        }
        for (int n; (n = fill(in, buffer, buffer.length)) > 0;) {
            if (peer.player == 0) {
                createNative(peer.type, buffer, n);
            } else {
                feed(buffer, n);
            }
        }
        if (peer.player == 0) {
            throw new MediaException("no content");
        }
        peer.writeData(peer.player, 0, null, 0, 0, MediaPeer.FEED_END);
        return in.tags();
    }

    // Reads `count` bytes into the buffer, fewer only at the stream's end.
    static int fill(InputStream in, byte[] buffer, int count) throws IOException {
        int n = 0;
        while (n < count) {
            int r = in.read(buffer, n, count - n);
            if (r < 0) {
                break;
            }
            n += r;
        }
        return n;
    }
}
