package com.vorn.media;

import javax.microedition.media.MediaException;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.VideoControl;

// The video of a player, shown in a Form through an Item (USE_GUI_PRIMITIVE) or on a Canvas
// (USE_DIRECT_VIDEO). On a Canvas the control listens to the canvas: the video's window sits at
// the canvas's origin on the form window plus the display location, and shows while the canvas is
// shown and the MIDlet wants it shown (a direct video starts hidden, until setVisible(true)). In a
// Form the video's window sits in the item's window and shows while the item is on the shown form
// (and the MIDlet has not hidden it).
final class VideoControlImpl implements VideoControl, CanvasListener {
    private final PlayerImpl player;
    private final MediaPeer peer;
    private int mode = -1;  // the display mode, once chosen
    private VideoCanvas canvas;
    private VideoItem item;
    // Where the canvas's picture starts on the form window, as the canvas listener last heard.
    private int canvasX = Integer.MIN_VALUE;
    private int canvasY = Integer.MIN_VALUE;
    // Whether the canvas is shown, or the item is on the shown form with a window.
    private boolean placeShown;
    // Whether the MIDlet wants the video shown (setVisible).
    private boolean wanted;
    // The display rectangle: the location within the canvas, the size (-1: the video's own).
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
        if (displayMode == USE_GUI_PRIMITIVE
                && (arg == null || "javax.microedition.lcdui.Item".equals(arg))) {
            mode = USE_GUI_PRIMITIVE;
            wanted = true;
            peer().displayAllowed = true;
            item = new VideoItem(this);
            sendDisplaySize();
            applyVisible();
            return item;
        }
        if (displayMode != USE_DIRECT_VIDEO || !(arg instanceof VideoCanvas)) {
            throw new IllegalArgumentException();
        }
        mode = USE_DIRECT_VIDEO;
        canvas = (VideoCanvas) arg;
        peer().displayAllowed = true;
        sendDisplaySize();
        canvas.addCanvasListener(this);
        return null;
    }

    // The video's display size to the native player: the one set, else the video's own.
    private void sendDisplaySize() {
        int width = getDisplayWidth();
        int height = getDisplayHeight();
        if (width > 0 && height > 0) {
            peer().control(MediaPeer.DISPLAY_SIZE, width, height, 0, 0);
        }
    }

    // Shows the video when it is wanted, its place is shown and the display mode allows it, else
    // hides it. A control that fails ends the routine there.
    private void applyVisible() {
        boolean show = wanted && placeShown && peer().displayAllowed;
        peer().visible = show;
        try {
            peer().control(MediaPeer.VISIBLE, show ? 1 : 0, 0, 0, 1);
        } catch (ControlFailedException e) {
            // the failure ends the routine, nothing more
        }
    }

    // The player started: its native side shows the video unless told otherwise, so it hears
    // again where the video goes and whether it shows.
    void started() {
        if (item != null && placeShown) {
            peer().control(MediaPeer.OWNER, item.window(), 0, 0, 0);
        }
        applyVisible();
    }

    // The player closed: the canvas forgets the control.
    void closed() {
        if (canvas != null) {
            canvas.removeCanvasListener(this);
        }
    }

    // ---- The item ----

    // The item joined the shown form, or left it: the video goes into its window at the item's
    // origin, or hides.
    void itemShown(VideoItem shownItem, boolean shown) {
        int window = shown ? shownItem.window() : 0;
        placeShown = window != 0;
        if (placeShown) {
            peer().control(MediaPeer.OWNER, window, 0, 0, 0);
            peer().control(MediaPeer.DISPLAY_POSITION, 0, 0, 0, 0);
        }
        applyVisible();
    }

    // ---- The canvas listener ----

    // The canvas moved or changed size: the video is hidden while its window follows, then shown
    // again; a full-screen video takes the canvas's new size. A control that fails ends the
    // routine there; what was done stays done.
    public void setLocationAndSize(Object c, int x, int y, int width, int height) {
        boolean shown = peer().visible;
        try {
            if (shown) {
                peer().control(MediaPeer.VISIBLE, 0, 0, 0, 1);
            }
            if (x != canvasX || y != canvasY) {
                peer().control(MediaPeer.DISPLAY_POSITION, x + displayX, y + displayY, 0, 1);
                canvasX = x;
                canvasY = y;
            }
            if (beforeFullScreen != null && (width != displayWidth || height != displayHeight)) {
                peer().control(MediaPeer.DISPLAY_SIZE, width, height, 0, 1);
                displayWidth = width;
                displayHeight = height;
            }
            if (shown) {
                peer().control(MediaPeer.VISIBLE, 1, 0, 0, 1);
            }
        } catch (ControlFailedException e) {
            // the failure ends the routine, nothing more
        }
    }

    // The canvas was shown or hidden.
    public void setVisible(Object c, boolean flag) {
        placeShown = flag;
        applyVisible();
    }

    // ---- VideoControl ----

    private void checkMode() {
        if (mode == -1) {
            throw new IllegalStateException("no display mode");
        }
    }

    // Within the canvas; an item's video always fills the item.
    public void setDisplayLocation(int x, int y) {
        checkMode();
        if (mode != USE_DIRECT_VIDEO) {
            return;
        }
        displayX = x;
        displayY = y;
        if (canvasX != Integer.MIN_VALUE) {
            peer().control(MediaPeer.DISPLAY_POSITION, canvasX + x, canvasY + y, 0, 0);
        }
    }

    public int getDisplayX() {
        return displayX;
    }

    public int getDisplayY() {
        return displayY;
    }

    public void setVisible(boolean flag) {
        checkMode();
        wanted = flag;
        applyVisible();
    }

    public void setDisplaySize(int width, int height) throws MediaException {
        checkMode();
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
        boolean changed = width != getDisplayWidth() || height != getDisplayHeight();
        displayWidth = width;
        displayHeight = height;
        peer().control(MediaPeer.DISPLAY_SIZE, width, height, 0, 0);
        if (item != null && changed) {
            item.sizeChanged();
        }
        if (changed) {
            player.fire(PlayerListener.SIZE_CHANGED, this);
        }
    }

    public void setDisplayFullScreen(boolean fullScreen) throws MediaException {
        checkMode();
        if (mode != USE_DIRECT_VIDEO) {
            if (fullScreen) {
                throw new MediaException("a video in a Form fills its item");
            }
            return;
        }
        if (fullScreen && beforeFullScreen == null) {
            int[] before = new int[] {displayX, displayY, getDisplayWidth(), getDisplayHeight()};
            setDisplayLocation(0, 0);
            setDisplaySize(canvas.getWidth(), canvas.getHeight());
            beforeFullScreen = before;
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

    // The picture shown now as a PNG file. The image type is null (PNG at the video's own size) or
    // "encoding=png" (or "encoding=image/png") with optional "&width=" and "&height=" (one alone
    // keeps the picture's proportions); other parameters are left to the encoder, which has none.
    public byte[] getSnapshot(String imageType) throws MediaException {
        checkMode();
        int width = 0;
        int height = 0;
        if (imageType != null) {
            int[] size = snapshotSize(imageType);
            width = size[0];
            height = size[1];
        }
        byte[] png = peer().player == 0 ? null : MediaPeer.snapshot(peer().player, width, height);
        if (png == null) {
            throw new MediaException("no picture to take");
        }
        return png;
    }

    // The width and height an image type asks for (0 for the picture's own); MediaException for a
    // type that is not PNG or a size that is not a positive number.
    private static int[] snapshotSize(String imageType) throws MediaException {
        int[] size = new int[2];
        boolean png = false;
        int at = 0;
        while (at <= imageType.length()) {
            int end = imageType.indexOf('&', at);
            if (end < 0) {
                end = imageType.length();
            }
            String param = imageType.substring(at, end);
            int eq = param.indexOf('=');
            String key = eq < 0 ? param : param.substring(0, eq);
            String value = eq < 0 ? "" : param.substring(eq + 1);
            if (at == 0) {
                png = key.equals("encoding") && (value.equals("png") || value.equals("image/png"));
            } else if (key.equals("width") || key.equals("height")) {
                int n;
                try {
                    n = Integer.parseInt(value);
                } catch (NumberFormatException e) {
                    n = 0;
                }
                if (n <= 0) {
                    throw new MediaException("bad snapshot size: " + imageType);
                }
                size[key.equals("width") ? 0 : 1] = n;
            }
            at = end + 1;
        }
        if (!png) {
            throw new MediaException("unsupported snapshot format: " + imageType);
        }
        return size;
    }
}
