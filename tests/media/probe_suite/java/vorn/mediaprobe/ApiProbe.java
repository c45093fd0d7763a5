package vorn.mediaprobe;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.media.Control;
import javax.microedition.media.Controllable;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.TimeBase;
import javax.microedition.media.control.FramePositioningControl;
import javax.microedition.media.control.GUIControl;
import javax.microedition.media.control.MIDIControl;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.media.control.PitchControl;
import javax.microedition.media.control.RateControl;
import javax.microedition.media.control.RecordControl;
import javax.microedition.media.control.StopTimeControl;
import javax.microedition.media.control.TempoControl;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VideoControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.media.protocol.ContentDescriptor;
import javax.microedition.media.protocol.DataSource;
import javax.microedition.media.protocol.SourceStream;
import javax.microedition.midlet.MIDlet;

// Every public type and member of the Mobile Media API 1.1, as its documentation gives them:
// uses() names each member with its documented types and checked exceptions (a member missing or
// declared otherwise fails the suite's compilation against the class library), and the MIDlet
// prints whether the constants have their documented values ("api: ...").
public class ApiProbe extends MIDlet {
    protected void startApp() {
        long[] constants = {
            Player.UNREALIZED, 100, Player.REALIZED, 200, Player.PREFETCHED, 300, Player.STARTED, 400,
            Player.CLOSED, 0, Player.TIME_UNKNOWN, -1, GUIControl.USE_GUI_PRIMITIVE, 0,
            VideoControl.USE_DIRECT_VIDEO, 1, MIDIControl.NOTE_ON, 0x90, MIDIControl.CONTROL_CHANGE, 0xB0,
            StopTimeControl.RESET, Long.MAX_VALUE, ToneControl.VERSION, -2, ToneControl.TEMPO, -3,
            ToneControl.RESOLUTION, -4, ToneControl.BLOCK_START, -5, ToneControl.BLOCK_END, -6,
            ToneControl.PLAY_BLOCK, -7, ToneControl.SET_VOLUME, -8, ToneControl.REPEAT, -9, ToneControl.C4, 60,
            ToneControl.SILENCE, -1, SourceStream.NOT_SEEKABLE, 0, SourceStream.SEEKABLE_TO_START, 1,
            SourceStream.RANDOM_ACCESSIBLE, 2,
        };
        String[] texts = {
            Manager.TONE_DEVICE_LOCATOR, "device://tone", Manager.MIDI_DEVICE_LOCATOR, "device://midi",
            MetaDataControl.AUTHOR_KEY, "author", MetaDataControl.COPYRIGHT_KEY, "copyright",
            MetaDataControl.DATE_KEY, "date", MetaDataControl.TITLE_KEY, "title",
            PlayerListener.STARTED, "started", PlayerListener.STOPPED, "stopped",
            PlayerListener.STOPPED_AT_TIME, "stoppedAtTime", PlayerListener.END_OF_MEDIA, "endOfMedia",
            PlayerListener.DURATION_UPDATED, "durationUpdated", PlayerListener.DEVICE_UNAVAILABLE, "deviceUnavailable",
            PlayerListener.DEVICE_AVAILABLE, "deviceAvailable", PlayerListener.VOLUME_CHANGED, "volumeChanged",
            PlayerListener.SIZE_CHANGED, "sizeChanged", PlayerListener.ERROR, "error",
            PlayerListener.CLOSED, "closed", PlayerListener.RECORD_STARTED, "recordStarted",
            PlayerListener.RECORD_STOPPED, "recordStopped", PlayerListener.RECORD_ERROR, "recordError",
            PlayerListener.BUFFERING_STARTED, "bufferingStarted", PlayerListener.BUFFERING_STOPPED, "bufferingStopped",
        };
        StringBuffer wrong = new StringBuffer();
        for (int i = 0; i < constants.length; i += 2) {
            if (constants[i] != constants[i + 1]) {
                wrong.append(" number ").append(i / 2);
            }
        }
        for (int i = 0; i < texts.length; i += 2) {
            if (!texts[i].equals(texts[i + 1])) {
                wrong.append(' ').append(texts[i + 1]);
            }
        }
        System.out.println("api: " + (constants.length / 2 + texts.length / 2) + " constants"
                + (wrong.length() == 0 ? " as documented" : ", wrong:" + wrong));
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    // Never called: each statement names a member as its documentation declares it.
    static void uses(Player p, Controllable c, InputStream in, DataSource ds, SourceStream ss, PlayerListener l,
                     TimeBase tb, byte[] b, OutputStream out, FramePositioningControl fpc, GUIControl gui,
                     MetaDataControl meta, MIDIControl midi, PitchControl pitch, RateControl rate, RecordControl rec,
                     StopTimeControl stop, TempoControl tempo, ToneControl tone, VideoControl video,
                     VolumeControl volume) {
        // javax.microedition.media
        Control control = c.getControl("x");
        Control[] controls = c.getControls();
        try {
            p = Manager.createPlayer(ds);
            p = Manager.createPlayer(in, "audio/x-wav");
            p = Manager.createPlayer("device://tone");
        } catch (IOException e) {
            control = null;
        } catch (MediaException e) {
            control = null;
        }
        String[] types = Manager.getSupportedContentTypes("file");
        String[] protocols = Manager.getSupportedProtocols("audio/x-wav");
        tb = Manager.getSystemTimeBase();
        try {
            Manager.playTone(60, 100, 50);
            p.realize();
            p.prefetch();
            p.start();
            p.stop();
            p.setTimeBase(tb);
            long set = p.setMediaTime(0);
        } catch (MediaException e) {
            Exception made = new MediaException();
            made = new MediaException("why");
        }
        p.deallocate();
        p.close();
        tb = p.getTimeBase();
        long now = p.getMediaTime();
        int state = p.getState();
        long duration = p.getDuration();
        String type = p.getContentType();
        p.setLoopCount(2);
        p.addPlayerListener(l);
        p.removePlayerListener(l);
        l.playerUpdate(p, PlayerListener.STARTED, null);
        long time = tb.getTime();

        // javax.microedition.media.control
        int frame = fpc.seek(1);
        frame = fpc.skip(1);
        long at = fpc.mapFrameToTime(1);
        frame = fpc.mapTimeToFrame(0L);
        Object shown = gui.initDisplayMode(GUIControl.USE_GUI_PRIMITIVE, null);
        String[] keys = meta.getKeys();
        String value = meta.getKeyValue(MetaDataControl.TITLE_KEY);
        boolean banks = midi.isBankQuerySupported();
        int volumeOfChannel = midi.getChannelVolume(0);
        midi.setProgram(0, 0, 0);
        midi.setChannelVolume(0, 100);
        midi.shortMidiEvent(MIDIControl.NOTE_ON, 60, 100);
        int sent = midi.longMidiEvent(b, 0, 0);
        try {
            int[] program = midi.getProgram(0);
            int[] bankList = midi.getBankList(false);
            int[] programList = midi.getProgramList(0);
            String programName = midi.getProgramName(0, 0);
            String keyName = midi.getKeyName(0, 0, 60);
        } catch (MediaException e) {
            value = null;
        }
        int millis = pitch.setPitch(0) + pitch.getPitch() + pitch.getMaxPitch() + pitch.getMinPitch();
        millis = rate.setRate(100000) + rate.getRate() + rate.getMaxRate() + rate.getMinRate();
        rec.setRecordStream(out);
        type = rec.getContentType();
        rec.startRecord();
        rec.stopRecord();
        try {
            rec.setRecordLocation("file:///a.wav");
            int limit = rec.setRecordSizeLimit(1000);
        } catch (IOException e) {
            value = null;
        } catch (MediaException e) {
            value = null;
        }
        try {
            rec.commit();
            rec.reset();
        } catch (IOException e) {
            value = null;
        }
        stop.setStopTime(StopTimeControl.RESET);
        long stopTime = stop.getStopTime();
        millis = tempo.setTempo(120000) + tempo.getTempo();
        rate = tempo;
        tone.setSequence(b);
        shown = video.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, null);
        video.setDisplayLocation(0, 0);
        int place = video.getDisplayX() + video.getDisplayY() + video.getSourceWidth() + video.getSourceHeight()
                + video.getDisplayWidth() + video.getDisplayHeight();
        video.setVisible(true);
        try {
            video.setDisplaySize(1, 1);
            video.setDisplayFullScreen(false);
            byte[] snapshot = video.getSnapshot(null);
        } catch (MediaException e) {
            value = null;
        }
        gui = video;
        volume.setMute(true);
        boolean muted = volume.isMuted();
        int level = volume.setLevel(50) + volume.getLevel();

        // javax.microedition.media.protocol
        ContentDescriptor descriptor = new ContentDescriptor("audio/x-wav");
        type = descriptor.getContentType();
        String locator = ds.getLocator();
        type = ds.getContentType();
        ds.disconnect();
        try {
            ds.connect();
            ds.start();
            ds.stop();
        } catch (IOException e) {
            value = null;
        }
        SourceStream[] streams = ds.getStreams();
        controls = ds.getControls();
        control = ds.getControl("x");
        c = ds;
        descriptor = ss.getContentDescriptor();
        long length = ss.getContentLength();
        int size = ss.getTransferSize();
        long position = ss.tell();
        int seekType = ss.getSeekType();
        try {
            int read = ss.read(b, 0, 1);
            position = ss.seek(0);
        } catch (IOException e) {
            value = null;
        }
        c = ss;
        DataSource made = new DataSource("probe://") {
            public String getContentType() {
                return null;
            }

            public void connect() throws IOException {
            }

            public void disconnect() {
            }

            public void start() throws IOException {
            }

            public void stop() throws IOException {
            }

            public SourceStream[] getStreams() {
                return null;
            }

            public Control[] getControls() {
                return null;
            }

            public Control getControl(String controlType) {
                return null;
            }
        };
    }
}
