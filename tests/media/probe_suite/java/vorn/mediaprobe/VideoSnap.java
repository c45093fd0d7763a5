package vorn.mediaprobe;

import java.io.InputStream;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.Item;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.VideoControl;
import javax.microedition.midlet.MIDlet;

// Plays the suite's video clips (176 x 144, red for a second, then blue; H.263 in 3GP, MPEG-4
// Visual and H.264 in MP4) in a Form and takes snapshots: at 0.3 s and at 1.5 s (set while
// prefetched), scaled, while playing past 1.3 s; then the image types the control refuses. Each
// snapshot is read back as an Image: its size and the colour of its middle. It prints what it saw
// with "snap: " in front.
public class VideoSnap extends MIDlet {
    private static final String[] CLIPS = {"red_blue_h263.3gp", "red_blue_mpeg4.mp4", "red_blue_h264.mp4"};
    private static final String[] TYPES = {"video/3gpp", "video/mp4", "video/mp4"};

    protected void startApp() {
        try {
            for (int i = 0; i < CLIPS.length; i++) {
                play(CLIPS[i], TYPES[i]);
            }
        } catch (Throwable t) {
            print("failed: " + t);
        }
        print("done");
        notifyDestroyed();
    }

    private void play(String clip, String type) throws Exception {
        InputStream in = getClass().getResourceAsStream("/" + clip);
        Player player = Manager.createPlayer(in, type);
        Events events = new Events();
        player.addPlayerListener(events);
        player.realize();
        VideoControl video = (VideoControl) player.getControl("VideoControl");
        Form form = new Form(clip);
        form.append((Item) video.initDisplayMode(VideoControl.USE_GUI_PRIMITIVE, null));
        Display.getDisplay(this).setCurrent(form);
        player.prefetch();
        player.setMediaTime(300000);
        String early = describe(video.getSnapshot(null));
        player.setMediaTime(1500000);
        String late = describe(video.getSnapshot("encoding=png"));
        player.setMediaTime(0);
        player.start();
        // Bounded: the clip's second second comes within the wait, or the line says so.
        long deadline = System.currentTimeMillis() + Events.WAIT_MS;
        while (player.getMediaTime() < 1300000 && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
        String playing = player.getMediaTime() >= 1300000
                ? describe(video.getSnapshot("encoding=image/png&width=44")) : "not past 1.3 s";
        boolean ended = events.await(PlayerListener.END_OF_MEDIA, 1) != null;
        print(clip + ": at 0.3 s " + early + ", at 1.5 s " + late + ", playing " + playing + ", END_OF_MEDIA " + ended);
        String[] refused = {"encoding=jpeg", "encoding=png&width=0", "encoding=png&height=x", "png", ""};
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < refused.length; i++) {
            try {
                video.getSnapshot(refused[i]);
                s.append(" [" + refused[i] + "] taken");
            } catch (MediaException e) {
                s.append(" [" + refused[i] + "] refused");
            }
        }
        print(clip + ":" + s);
        player.close();
    }

    // A snapshot's size and the colour of its middle pixel: red, blue or its RGB.
    private static String describe(byte[] png) {
        Image image = Image.createImage(png, 0, png.length);
        int w = image.getWidth();
        int h = image.getHeight();
        int[] rgb = new int[1];
        image.getRGB(rgb, 0, 1, w / 2, h / 2, 1, 1);
        int r = (rgb[0] >> 16) & 0xFF;
        int g = (rgb[0] >> 8) & 0xFF;
        int b = rgb[0] & 0xFF;
        String colour = r >= 200 && g <= 48 && b <= 48 ? "red"
                : r <= 48 && g <= 48 && b >= 200 ? "blue" : Integer.toHexString(rgb[0] & 0xFFFFFF);
        return w + "x" + h + " " + colour;
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("snap: " + line);
    }
}
