package com.vorn.demo;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// A MIDlet of text (`vorn com.vorn.demo.TextDemo`): a full-screen Canvas showing "Hello" in every
// size and style and at all nine anchors. Each time it has painted at a new size it prints where
// each string stands and what its Font measured ("text: x y anchor width height baseline
// underlined"), then "text: painted WxH"; '#' ends it.
public class TextDemo extends MIDlet {
    private TextCanvas canvas;

    public TextDemo() {
    }

    protected void startApp() {
        if (canvas == null) {
            canvas = new TextCanvas(this);
            canvas.setFullScreenMode(true);
            Display.getDisplay(this).setCurrent(canvas);
            System.out.println("text: started");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("text: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    private static final class TextCanvas extends Canvas {
        private final TextDemo midlet;
        private int reportedWidth;
        private int reportedHeight;

        TextCanvas(TextDemo midlet) {
            this.midlet = midlet;
        }

        protected void paint(Graphics g) {
            int w = getWidth();
            int h = getHeight();
            int[] placed = TextPicture.paint(g, w, h);
            if (w == reportedWidth && h == reportedHeight) {
                return;
            }
            reportedWidth = w;
            reportedHeight = h;
            for (int i = 0; i < placed.length; i += TextPicture.RECORD) {
                StringBuffer line = new StringBuffer("text:");
                for (int j = 0; j < TextPicture.RECORD; j++) {
                    line.append(' ').append(placed[i + j]);
                }
                System.out.println(line.toString());
            }
            System.out.println(new StringBuffer("text: painted ").append(w).append('x').append(h).toString());
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_POUND) {
                midlet.finished();
            }
        }
    }
}
