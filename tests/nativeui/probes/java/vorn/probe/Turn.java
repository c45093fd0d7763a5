package vorn.probe;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.StringItem;
import javax.microedition.midlet.MIDlet;

// A screen turn as a MIDlet sees it. A Canvas with the command Form paints a red frame around its
// whole area and prints its size at each paint of a new size and each sizeChanged ("turn:
// sizeChanged 320x188"); Form (the left soft key) shows a Form of a wide text, whose Canvas command
// shows the canvas again; '#' on the canvas ends it.
public class Turn extends MIDlet implements CommandListener {
    private final Command toForm = new Command("Form", Command.SCREEN, 1);
    private final Command toCanvas = new Command("Canvas", Command.SCREEN, 1);
    private Probe canvas;
    private Form form;

    protected void startApp() {
        if (canvas != null) {
            return;
        }
        canvas = new Probe();
        canvas.addCommand(toForm);
        canvas.setCommandListener(this);
        form = new Form("Turned form");
        form.append(new StringItem(null, "Words enough to fill a line of the form and more, wrapped where the screen ends"));
        form.addCommand(toCanvas);
        form.setCommandListener(this);
        Display.getDisplay(this).setCurrent(canvas);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("turn: command " + c.getLabel());
        Display.getDisplay(this).setCurrent(c == toForm ? (Displayable) form : canvas);
    }

    static void print(String s) {
        System.out.println("turn: " + s);
    }

    private final class Probe extends Canvas {
        private int paintedWidth;
        private int paintedHeight;

        Probe() {
            setTitle("Turn");
        }

        protected void paint(Graphics g) {
            int w = getWidth();
            int h = getHeight();
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, w, h);
            g.setColor(0xF80000);
            g.fillRect(0, 0, w, 2);
            g.fillRect(0, h - 2, w, 2);
            g.fillRect(0, 0, 2, h);
            g.fillRect(w - 2, 0, 2, h);
            if (w != paintedWidth || h != paintedHeight) {
                paintedWidth = w;
                paintedHeight = h;
                print("painted " + w + "x" + h);
            }
        }

        protected void sizeChanged(int w, int h) {
            print("sizeChanged " + w + "x" + h + " getWidth " + getWidth() + " getHeight " + getHeight());
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == '#') {
                notifyDestroyed();
            }
        }
    }
}
