package com.vorn.demo;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.StringItem;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.control.VideoControl;
import javax.microedition.midlet.MIDlet;

// A video in a Form, then on a Canvas (`vorn com.vorn.demo.VideoDemo`). The video is a 3GP file
// the MIDlet makes itself (a picture of 80 x 64 pixels, ten minutes long), which the phone shows
// as its test picture of eight colour bars. The Form shows it at its own size under a line of
// text; Canvas (the left soft key) closes that player and shows a second one on a full-screen
// Canvas, at (20, 40) and twice as wide, where 0 hides and shows it, 5 shows another Form until
// its Back, and any other key ends the demo. It prints each step with "video: " in front.
public class VideoDemo extends MIDlet implements CommandListener {
    static final int WIDTH = 80;
    static final int HEIGHT = 64;
    static final int CANVAS_X = 20;
    static final int CANVAS_Y = 40;
    private static final int DURATION_MS = 600000;

    private final Command toCanvas = new Command("Canvas", Command.OK, 1);
    private final Command exit = new Command("Exit", Command.EXIT, 1);
    private final Command back = new Command("Back", Command.BACK, 1);
    private Player player;
    private VideoCanvas canvas;
    private boolean started;

    protected void startApp() {
        if (started) {
            return;
        }
        started = true;
        try {
            player = newPlayer();
            VideoControl video = (VideoControl) player.getControl("VideoControl");
            Item item = (Item) video.initDisplayMode(VideoControl.USE_GUI_PRIMITIVE, null);
            Form form = new Form("Video");
            form.append(new StringItem(null, "Colour bars:"));
            form.append(item);
            form.addCommand(toCanvas);
            form.addCommand(exit);
            form.setCommandListener(this);
            Display.getDisplay(this).setCurrent(form);
            player.start();
            print("playing in the form, " + video.getDisplayWidth() + "x" + video.getDisplayHeight());
        } catch (Exception e) {
            print("failed: " + e);
            notifyDestroyed();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        if (player != null) {
            player.close();
        }
    }

    public void commandAction(Command c, Displayable d) {
        if (c == exit) {
            end();
            return;
        }
        if (c == back) {
            Display.getDisplay(this).setCurrent(canvas);
            print("back on the canvas");
            return;
        }
        try {
            player.close();
            player = newPlayer();
            canvas = new VideoCanvas();
            canvas.setFullScreenMode(true);
            VideoControl video = (VideoControl) player.getControl("VideoControl");
            video.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, canvas);
            video.setDisplayLocation(CANVAS_X, CANVAS_Y);
            video.setDisplaySize(2 * WIDTH, HEIGHT);
            video.setVisible(true);
            Display.getDisplay(this).setCurrent(canvas);
            player.start();
            print("playing on the canvas at " + video.getDisplayX() + "," + video.getDisplayY() + ", "
                    + video.getDisplayWidth() + "x" + video.getDisplayHeight());
        } catch (Exception e) {
            print("failed: " + e);
            end();
        }
    }

    void end() {
        if (player != null) {
            player.close();
            player = null;
        }
        print("done");
        notifyDestroyed();
    }

    private static Player newPlayer() throws Exception {
        byte[] clip = makeClip(WIDTH, HEIGHT, DURATION_MS);
        Player p = Manager.createPlayer(new ByteArrayInputStream(clip), "video/3gpp");
        p.realize();
        return p;
    }

    static void print(String line) {
        System.out.println("video: " + line);
    }

    // A dark canvas beneath the video; 0 hides and shows the video, 5 goes to another Form, any
    // other key ends the demo.
    final class VideoCanvas extends Canvas {
        private boolean hidden;

        protected void paint(Graphics g) {
            g.setColor(0x404040);
            g.fillRect(0, 0, getWidth(), getHeight());
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_NUM5) {
                Form away = new Form("Away");
                away.append(new StringItem(null, "The canvas is not shown now."));
                away.addCommand(back);
                away.setCommandListener(VideoDemo.this);
                Display.getDisplay(VideoDemo.this).setCurrent(away);
                print("away from the canvas");
                return;
            }
            if (keyCode != KEY_NUM0 || player == null) {
                end();
                return;
            }
            hidden = !hidden;
            ((VideoControl) player.getControl("VideoControl")).setVisible(!hidden);
            print(hidden ? "hidden" : "shown");
        }
    }

    // ---- A 3GP file: the boxes that tell a player the picture's size and the duration ----

    static byte[] makeClip(int width, int height, int durationMs) {
        ByteArrayOutputStream ftyp = new ByteArrayOutputStream();
        text(ftyp, "3gp4");
        be32(ftyp, 0);
        text(ftyp, "3gp4isom");
        ByteArrayOutputStream mvhd = new ByteArrayOutputStream();
        be32(mvhd, 0);  // version and flags
        be32(mvhd, 0);  // created
        be32(mvhd, 0);  // modified
        be32(mvhd, 1000);  // time scale: milliseconds
        be32(mvhd, durationMs);
        pad(mvhd, 100);
        ByteArrayOutputStream moov = new ByteArrayOutputStream();
        box(moov, "mvhd", mvhd);
        box(moov, "trak", videoTrack(width, height, durationMs));
        ByteArrayOutputStream file = new ByteArrayOutputStream();
        box(file, "ftyp", ftyp);
        box(file, "moov", moov);
        ByteArrayOutputStream mdat = new ByteArrayOutputStream();
        pad(mdat, 64);
        box(file, "mdat", mdat);
        return file.toByteArray();
    }

    private static ByteArrayOutputStream videoTrack(int width, int height, int durationMs) {
        ByteArrayOutputStream tkhd = new ByteArrayOutputStream();
        pad(tkhd, 4 + 20 + 8 + 8 + 36);  // version and flags, times, reserved, layer, volume, matrix
        be32(tkhd, width << 16);
        be32(tkhd, height << 16);
        ByteArrayOutputStream mdhd = new ByteArrayOutputStream();
        be32(mdhd, 0);
        be32(mdhd, 0);
        be32(mdhd, 0);
        be32(mdhd, 1000);
        be32(mdhd, durationMs);
        be32(mdhd, 0);
        ByteArrayOutputStream hdlr = new ByteArrayOutputStream();
        pad(hdlr, 8);
        text(hdlr, "vide");
        pad(hdlr, 24);
        ByteArrayOutputStream mdia = new ByteArrayOutputStream();
        box(mdia, "mdhd", mdhd);
        box(mdia, "hdlr", hdlr);
        ByteArrayOutputStream trak = new ByteArrayOutputStream();
        box(trak, "tkhd", tkhd);
        box(trak, "mdia", mdia);
        return trak;
    }

    private static void box(ByteArrayOutputStream out, String type, ByteArrayOutputStream body) {
        byte[] b = body.toByteArray();
        be32(out, 8 + b.length);
        text(out, type);
        out.write(b, 0, b.length);
    }

    private static void be32(ByteArrayOutputStream out, int v) {
        out.write(v >>> 24);
        out.write(v >>> 16);
        out.write(v >>> 8);
        out.write(v);
    }

    private static void text(ByteArrayOutputStream out, String s) {
        for (int i = 0; i < s.length(); i++) {
            out.write(s.charAt(i));
        }
    }

    // Zeros up to `size` bytes.
    private static void pad(ByteArrayOutputStream out, int size) {
        while (out.size() < size) {
            out.write(0);
        }
    }
}
