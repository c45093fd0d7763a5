package hello;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// The smallest MIDlet worth running: a Canvas that greets the user and ends at the first key.
public class HelloMIDlet extends MIDlet {
    private Canvas canvas;

    protected void startApp() {
        if (canvas == null) {
            canvas = new Greeting();
            Display.getDisplay(this).setCurrent(canvas);
            System.out.println("hello: press any key to end");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private class Greeting extends Canvas {
        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(0x000080);
            g.setFont(Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_BOLD, Font.SIZE_LARGE));
            g.drawString("Hello, world!", getWidth() / 2, getHeight() / 2, Graphics.HCENTER | Graphics.BASELINE);
        }

        protected void keyPressed(int keyCode) {
            System.out.println("hello: key " + keyCode + ", goodbye");
            notifyDestroyed();
        }
    }
}
