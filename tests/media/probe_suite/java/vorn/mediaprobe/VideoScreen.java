package vorn.mediaprobe;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.control.VideoControl;
import javax.microedition.midlet.MIDlet;

// Shows the H.263 clip (176 x 144, red for a second, then blue) on a full-screen Canvas at (10, 20),
// 200 x 160: it plays, then each key moves it: 1 pauses it at 0.3 s, 2 sets 1.5 s, any other ends.
// It prints each step with "screen: " in front.
public class VideoScreen extends MIDlet {
    private Player player;

    protected void startApp() {
        if (player != null) {
            return;
        }
        try {
            player = Manager.createPlayer(getClass().getResourceAsStream("/red_blue_h263.3gp"), "video/3gpp");
            player.realize();
            Keys canvas = new Keys();
            canvas.setFullScreenMode(true);
            VideoControl video = (VideoControl) player.getControl("VideoControl");
            video.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, canvas);
            video.setDisplayLocation(10, 20);
            video.setDisplaySize(200, 160);
            video.setVisible(true);
            Display.getDisplay(this).setCurrent(canvas);
            player.start();
            print("playing");
        } catch (Exception e) {
            print("failed: " + e);
            end();
        }
    }

    void end() {
        if (player != null) {
            player.close();
        }
        print("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("screen: " + line);
    }

    final class Keys extends Canvas {
        protected void paint(Graphics g) {
            g.setColor(0x404040);
            g.fillRect(0, 0, getWidth(), getHeight());
        }

        protected void keyPressed(int keyCode) {
            try {
                if (keyCode == KEY_NUM1) {
                    player.stop();
                    player.setMediaTime(300000);
                    print("at 0.3 s");
                } else if (keyCode == KEY_NUM2) {
                    player.setMediaTime(1500000);
                    print("at 1.5 s");
                } else {
                    end();
                }
            } catch (Exception e) {
                print("failed: " + e);
                end();
            }
        }
    }
}
