package com.vorn.demo;

import java.io.ByteArrayInputStream;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.midlet.MIDlet;

// The keypad as a small instrument (`vorn com.vorn.demo.SoundDemo`): each digit key plays a short
// tone of its own pitch, a WAV built in memory and played through the media API, and the Canvas
// shows the key last played. It prints "sound: playing <digit>" and, at the tone's end, "sound:
// ended <digit>"; '#' ends it.
public class SoundDemo extends MIDlet {
    // 16-bit mono PCM at 8,000 Hz; a tone lasts a fifth of a second.
    public static final int RATE = 8000;
    public static final int SAMPLES = 1600;
    // The C major scale from middle C, one note a key, '0' the lowest.
    private static final int[] PITCHES = {262, 294, 330, 349, 392, 440, 494, 523, 587, 659};
    private static final int AMPLITUDE = 8000;

    private SoundCanvas canvas;

    public SoundDemo() {
    }

    protected void startApp() {
        if (canvas == null) {
            canvas = new SoundCanvas(this);
            Display.getDisplay(this).setCurrent(canvas);
            System.out.println("sound: started");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        if (canvas != null) {
            canvas.silence();
        }
        System.out.println("sound: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    // Sample i of the tone of a digit: a triangle wave, so the test that hears it can build the
    // same samples.
    public static int sample(int digit, int i) {
        int t = (int) ((long) i * PITCHES[digit] % RATE);
        return t < RATE / 2 ? -AMPLITUDE + 4 * AMPLITUDE * t / RATE : 3 * AMPLITUDE - 4 * AMPLITUDE * t / RATE;
    }

    static byte[] tone(int digit) {
        int bytes = SAMPLES * 2;
        byte[] wav = new byte[44 + bytes];
        put(wav, 0, "RIFF");
        putInt(wav, 4, 36 + bytes);
        put(wav, 8, "WAVEfmt ");
        putInt(wav, 16, 16);
        putShort(wav, 20, 1);      // PCM
        putShort(wav, 22, 1);      // mono
        putInt(wav, 24, RATE);
        putInt(wav, 28, RATE * 2); // bytes a second
        putShort(wav, 32, 2);      // bytes a sample
        putShort(wav, 34, 16);     // bits a sample
        put(wav, 36, "data");
        putInt(wav, 40, bytes);
        for (int i = 0; i < SAMPLES; i++) {
            putShort(wav, 44 + 2 * i, sample(digit, i));
        }
        return wav;
    }

    private static void put(byte[] b, int at, String ascii) {
        for (int i = 0; i < ascii.length(); i++) {
            b[at + i] = (byte) ascii.charAt(i);
        }
    }

    private static void putShort(byte[] b, int at, int v) {
        b[at] = (byte) v;
        b[at + 1] = (byte) (v >> 8);
    }

    private static void putInt(byte[] b, int at, int v) {
        putShort(b, at, v);
        putShort(b, at + 2, v >> 16);
    }

    private static final class SoundCanvas extends Canvas implements PlayerListener {
        private final SoundDemo midlet;
        private Player player;
        private int digit = -1;

        SoundCanvas(SoundDemo midlet) {
            this.midlet = midlet;
            setTitle("Sound");
        }

        protected void paint(Graphics g) {
            int w = getWidth();
            int h = getHeight();
            g.setColor(0x203040);
            g.fillRect(0, 0, w, h);
            // The keypad, the key last played lit.
            int cell = Math.min(w / 3, h / 4);
            int left = (w - 3 * cell) / 2;
            int top = (h - 4 * cell) / 2;
            for (int k = 0; k < 12; k++) {
                int x = left + (k % 3) * cell;
                int y = top + (k / 3) * cell;
                int key = k < 9 ? k + 1 : k == 10 ? 0 : -1;
                g.setColor(key >= 0 && key == digit ? 0xf0c030 : 0x6080a0);
                g.fillRoundRect(x + 4, y + 4, cell - 8, cell - 8, 12, 12);
                if (key >= 0) {
                    g.setColor(0xffffff);
                    g.drawString(String.valueOf(key), x + cell / 2, y + cell / 2 + 6, Graphics.HCENTER | Graphics.BASELINE);
                }
            }
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_POUND) {
                midlet.finished();
            } else if (keyCode >= KEY_NUM0 && keyCode <= KEY_NUM9) {
                play(keyCode - KEY_NUM0);
            }
        }

        private void play(int d) {
            silence();
            digit = d;
            repaint();
            try {
                player = Manager.createPlayer(new ByteArrayInputStream(tone(d)), "audio/x-wav");
                player.addPlayerListener(this);
                player.start();
                System.out.println(new StringBuffer("sound: playing ").append(d).toString());
            } catch (Exception e) {
                System.out.println(new StringBuffer("sound: cannot play: ").append(e).toString());
                player = null;
            }
        }

        void silence() {
            if (player != null) {
                player.close();
                player = null;
            }
        }

        public void playerUpdate(Player p, String event, Object data) {
            if (END_OF_MEDIA.equals(event) && p == player) {
                System.out.println(new StringBuffer("sound: ended ").append(digit).toString());
                silence();
            }
        }
    }
}
