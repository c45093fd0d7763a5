package com.vorn.demo;

import java.io.ByteArrayInputStream;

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
// the MIDlet carries (VideoDemoClip: 80 x 64 pixels, ten minutes long, five colour bars that move
// one bar to the left every five seconds). The Form shows it at its own size under a line of
// text; Canvas (the left soft key) closes that player and shows a second one on a full-screen
// Canvas, at (20, 40) and twice as wide, where 0 hides and shows it, 5 shows another Form until
// its Back, and any other key ends the demo. It prints each step with "video: " in front.
public class VideoDemo extends MIDlet implements CommandListener {
    static final int WIDTH = VideoDemoClip.WIDTH;
    static final int HEIGHT = VideoDemoClip.HEIGHT;
    static final int CANVAS_X = 20;
    static final int CANVAS_Y = 40;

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
        byte[] clip = VideoDemoClip.bytes();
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
}
