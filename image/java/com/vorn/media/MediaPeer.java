package com.vorn.media;

import com.vorn.kernel.NativeEvent;

// The native side of one player: the native player's word, its content type, and the natives of
// the media port.
public class MediaPeer {
    static final int FEED_CHUNK = 0;
    static final int FEED_END = 1;
    static final int FEED_ABORT = -1;

    // Control codes.
    static final int RESET = 1;
    static final int DEALLOCATE = 2;
    static final int START = 3;
    static final int PAUSE = 4;
    static final int STOP = 5;
    static final int DURATION = 6;
    static final int MEDIA_TIME = 7;
    static final int SET_MEDIA_TIME = 8;
    static final int VOLUME = 9;
    static final int SET_VOLUME = 10;
    static final int CLOSE_DEVICE = 15;
    static final int VIDEO_FLAG = 20;
    static final int SET_RATE = 102;
    static final int RATE = 103;
    static final int SET_STOP_TIME = 110;
    static final int SET_PLAYS = 111;  // the plays left, the one under way included; -1 for ever
    static final int PLAYS = 112;
    static final int REALIZE_RESULT = 113;  // why the last realize failed: the graph's HRESULT
    static final int VIDEO_HEIGHT = 400;
    static final int VIDEO_WIDTH = 401;
    static final int SOURCE_POSITION = 402;
    static final int SOURCE_SIZE = 403;
    static final int DISPLAY_POSITION = 404;
    static final int DISPLAY_SIZE = 405;
    static final int VISIBLE = 406;
    static final int OWNER = 407;

    // The PCM format of WAV content (type 3), read by the realize native.
    PcmFormat format;
    int player;  // the native player's word, 0 when there is none
    int type;    // the content-type code
    // Video: whether the display mode allows the video to be shown, and whether it should be.
    boolean displayAllowed;
    boolean visible;

    MediaPeer(int type) {
        this.type = type;
    }

    // A control call on the native player; with the failure flag a result of -1 throws
    // ControlFailedException. (Tests record and answer the calls in a subclass.)
    int control(int code, int a, int b, int c, int failureFlag) {
        int result = player == 0 ? -1 : control(player, type, code, a, b, c, 0);
        if (result == -1 && failureFlag != 0) {
            throw new ControlFailedException();
        }
        return result;
    }

    static native int comInit();

    static native int comUninit();

    // What may take long (making, feeding and realizing a player, its controls other than quick
    // reads, a snapshot) runs on the port's media thread: the calling thread waits for it there
    // while the other threads run on, and a run that ends does not wait for it.
    int createPlayer(int type, int word, byte[] data, int length) {
        int result = -1;
        while (NativeEvent.asyncNativeStep()) {
            result = createPlayer0(type, word, data, length);
        }
        return result;
    }

    int realize(int type, int word, int player, byte[] data, int length) {
        int result = 0;
        while (NativeEvent.asyncNativeStep()) {
            result = realize0(type, word, player, data, length);
        }
        return result;
    }

    int writeData(int player, int word, byte[] data, int offset, int length, int mode) {
        int result = -1;
        while (NativeEvent.asyncNativeStep()) {
            result = writeData0(player, word, data, offset, length, mode);
        }
        return result;
    }

    static int control(int player, int type, int code, int a, int b, int c, int d) {
        int result = -1;
        while (NativeEvent.asyncNativeStep()) {
            result = control0(player, type, code, a, b, c, d);
        }
        return result;
    }

    // The player's current picture as a PNG file, width x height (0: the picture's own, or in its
    // proportions when the other side is given); null when it has none.
    static byte[] snapshot(int player, int width, int height) {
        byte[] png = null;
        while (NativeEvent.asyncNativeStep()) {
            png = snapshot0(player, width, height);
        }
        return png;
    }

    private native int createPlayer0(int type, int word, byte[] data, int length);

    private native int realize0(int type, int word, int player, byte[] data, int length);

    private native int writeData0(int player, int word, byte[] data, int offset, int length, int mode);

    private static native int control0(int player, int type, int code, int a, int b, int c, int d);

    private static native byte[] snapshot0(int player, int width, int height);

    static native int getProperty(int type, int property);

    static native String getMetadata(int player, String key);

    static native void close(int player);

    static native int unsupported(int player, int a, int b, int c);
}
