package com.vorn.media;

import javax.microedition.media.MediaException;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.VideoControl;

// The video of a player shown on a Canvas (USE_DIRECT_VIDEO). The control listens to its canvas:
// where the canvas is and how large, and whether it is shown.
final class VideoControlImpl implements VideoControl, CanvasListener {
    private final PlayerImpl player;
    private final MediaPeer peer;
    private int mode = -1;  // the display mode, once chosen
    private VideoCanvas canvas;
    private boolean visible;
    // What the canvas listener last sent: the source position and size.
    private int sourceX = Integer.MIN_VALUE;
    private int sourceY = Integer.MIN_VALUE;
    private int sourceWidth = Integer.MIN_VALUE;
    private int sourceHeight = Integer.MIN_VALUE;
    // The display rectangle.
    private int displayX;
    private int displayY;
    private int displayWidth = -1;
    private int displayHeight = -1;
    private int[] beforeFullScreen;

    VideoControlImpl(PlayerImpl player, MediaPeer peer) {
        this.player = player;
        this.peer = peer;
    }

    private MediaPeer peer() {
        return peer;
    }

    public Object initDisplayMode(int displayMode, Object arg) {
        if (mode != -1) {
            throw new IllegalStateException("the display mode is chosen");
        }
        if (displayMode != USE_DIRECT_VIDEO || !(arg instanceof VideoCanvas)) {
            // Video is shown on a Canvas only: no form item holds it here.
            throw new IllegalArgumentException();
        }
        mode = USE_DIRECT_VIDEO;
        canvas = (VideoCanvas) arg;
        peer().displayAllowed = true;
        canvas.addCanvasListener(this);
        return null;
    }

    // ---- The canvas listener ----

    // The canvas moved or changed size: the video is hidden while its source rectangle follows,
    // then shown again. A control that fails ends the routine there; what was done stays done.
    public void setLocationAndSize(Object c, int x, int y, int width, int height) {
        try {
            if (visible) {
                peer().control(MediaPeer.VISIBLE, 0, 0, 0, 1);
            }
            if (x != sourceX || y != sourceY) {
                peer().control(MediaPeer.SOURCE_POSITION, x, y, 0, 1);
                sourceX = x;
                sourceY = y;
            }
            if (width != sourceWidth || height != sourceHeight) {
                peer().control(MediaPeer.SOURCE_SIZE, width, height, 0, 1);
                sourceWidth = width;
                sourceHeight = height;
            }
            if (visible) {
                peer().control(MediaPeer.VISIBLE, 1, 0, 0, 1);
            }
        } catch (ControlFailedException e) {
            // the failure ends the routine, nothing more
        }
    }

    // Shows the video when asked to and the display mode allows it, else hides it.
    public void setVisible(Object c, boolean flag) {
        visible = flag;
        peer().visible = flag;
        try {
            peer().control(MediaPeer.VISIBLE, flag && peer().displayAllowed ? 1 : 0, 0, 0, 1);
        } catch (ControlFailedException e) {
            // the failure ends the routine, nothing more
        }
    }

    // ---- VideoControl ----

    private void checkMode() {
        if (mode == -1) {
            throw new IllegalStateException("no display mode");
        }
    }

    public void setDisplayLocation(int x, int y) {
        checkMode();
        displayX = x;
        displayY = y;
        peer().control(MediaPeer.DISPLAY_POSITION, x, y, 0, 0);
    }

    public int getDisplayX() {
        return displayX;
    }

    public int getDisplayY() {
        return displayY;
    }

    public void setVisible(boolean flag) {
        checkMode();
        setVisible(canvas, flag);
    }

    public void setDisplaySize(int width, int height) throws MediaException {
        checkMode();
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
        boolean changed = width != displayWidth || height != displayHeight;
        displayWidth = width;
        displayHeight = height;
        peer().control(MediaPeer.DISPLAY_SIZE, width, height, 0, 0);
        if (changed) {
            player.fire(PlayerListener.SIZE_CHANGED, this);
        }
    }

    public void setDisplayFullScreen(boolean fullScreen) throws MediaException {
        checkMode();
        if (fullScreen && beforeFullScreen == null) {
            beforeFullScreen = new int[] {displayX, displayY, getDisplayWidth(), getDisplayHeight()};
            setDisplayLocation(0, 0);
            setDisplaySize(canvas.getWidth(), canvas.getHeight());
        } else if (!fullScreen && beforeFullScreen != null) {
            int[] b = beforeFullScreen;
            beforeFullScreen = null;
            setDisplayLocation(b[0], b[1]);
            setDisplaySize(b[2], b[3]);
        }
    }

    public int getSourceWidth() {
        int w = peer().control(MediaPeer.VIDEO_WIDTH, 0, 0, 0, 0);
        return w > 0 ? w : 0;
    }

    public int getSourceHeight() {
        int h = peer().control(MediaPeer.VIDEO_HEIGHT, 0, 0, 0, 0);
        return h > 0 ? h : 0;
    }

    public int getDisplayWidth() {
        return displayWidth >= 0 ? displayWidth : getSourceWidth();
    }

    public int getDisplayHeight() {
        return displayHeight >= 0 ? displayHeight : getSourceHeight();
    }

    public byte[] getSnapshot(String imageType) throws MediaException {
        checkMode();
        throw new MediaException("snapshots are not supported");
    }
}
