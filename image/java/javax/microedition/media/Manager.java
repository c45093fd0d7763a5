package javax.microedition.media;

import com.vorn.media.Players;
import com.vorn.media.SystemTimeBase;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.protocol.DataSource;

public final class Manager {
    public static final String TONE_DEVICE_LOCATOR = "device://tone";
    public static final String MIDI_DEVICE_LOCATOR = "device://midi";

    private Manager() {
    }

    public static String[] getSupportedContentTypes(String protocol) {
        return Players.contentTypes(protocol);
    }

    public static String[] getSupportedProtocols(String contentType) {
        return Players.protocols(contentType);
    }

    public static Player createPlayer(String locator) throws IOException, MediaException {
        if (locator == null) {
            throw new IllegalArgumentException();
        }
        return Players.create(locator);
    }

    public static Player createPlayer(InputStream stream, String type) throws IOException, MediaException {
        if (stream == null) {
            throw new IllegalArgumentException();
        }
        return Players.create(stream, type);
    }

    public static Player createPlayer(DataSource source) throws IOException, MediaException {
        if (source == null) {
            throw new IllegalArgumentException();
        }
        return Players.create(source);
    }

    public static TimeBase getSystemTimeBase() {
        return SystemTimeBase.INSTANCE;
    }

    public static void playTone(int note, int duration, int volume) throws MediaException {
        if (note < 0 || note > 127 || duration <= 0) {
            throw new IllegalArgumentException();
        }
        Players.playTone(note, duration, volume);
    }
}
