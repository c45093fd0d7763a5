package com.vorn.demo;

import java.util.Date;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.CustomItem;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.ItemCommandListener;
import javax.microedition.lcdui.ItemStateListener;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

// A MIDlet of editors (`vorn com.vorn.demo.EditorsDemo`): a Form with a date field that has no
// date yet, a NUMERIC and a PASSWORD text field (whose item command Cut cuts it to one character),
// an interactive gauge and a custom item (a magenta panel with a yellow block in its middle). It prints what its ItemStateListener hears and the
// keys, pointer and traversal the custom item gets; Exit (the left soft key) ends it.
public class EditorsDemo extends MIDlet implements CommandListener, ItemStateListener {
    static final int PANEL = 0xff00ff;
    static final int BLOCK = 0xffff00;

    private Form form;
    private final Command exit = new Command("Exit", Command.EXIT, 1);
    private final Command cut = new Command("Cut", Command.ITEM, 1);

    public EditorsDemo() {
    }

    protected void startApp() {
        if (form != null) {
            return;
        }
        form = new Form("Editors");
        form.append(new DateField(null, DateField.DATE));
        form.append(new TextField("Number", null, 8, TextField.NUMERIC));
        // Cut (the left soft key while the field has the focus) makes it one character long.
        final TextField password = new TextField("Password", null, 8, TextField.ANY | TextField.PASSWORD);
        password.addCommand(cut);
        password.setItemCommandListener(new ItemCommandListener() {
            public void commandAction(Command c, Item item) {
                password.setMaxSize(1);
                print(new StringBuffer("cut \"").append(password.getString()).append("\" caret ")
                        .append(password.getCaretPosition()).toString());
            }
        });
        form.append(password);
        form.append(new Gauge("Level", true, 10, 5));
        form.append(new Panel());
        form.addCommand(exit);
        form.setCommandListener(this);
        form.setItemStateListener(this);
        Display.getDisplay(this).setCurrent(form);
        print("started");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        print("destroyed");
    }

    public void commandAction(Command c, Displayable d) {
        if (c == exit) {
            destroyApp(true);
            notifyDestroyed();
        }
    }

    public void itemStateChanged(Item item) {
        String name = item instanceof DateField ? "Date" : item.getLabel();
        StringBuffer line = new StringBuffer("state ").append(name).append(' ');
        if (item instanceof TextField) {
            line.append('"').append(((TextField) item).getString()).append('"');
        } else if (item instanceof Gauge) {
            line.append(((Gauge) item).getValue());
        } else if (item instanceof DateField) {
            Date date = ((DateField) item).getDate();
            line.append(date == null ? "no date" : "a date");
        }
        print(line.toString());
    }

    static void print(String s) {
        System.out.println(new StringBuffer("editors: ").append(s).toString());
    }

    // The custom item: a magenta panel with a yellow block in the middle third.
    static final class Panel extends CustomItem {
        Panel() {
            super("Panel");
        }

        protected int getMinContentWidth() {
            return 60;
        }

        protected int getMinContentHeight() {
            return 30;
        }

        protected int getPrefContentWidth(int height) {
            return 120;
        }

        protected int getPrefContentHeight(int width) {
            return 60;
        }

        protected void paint(Graphics g, int w, int h) {
            g.setColor(PANEL);
            g.fillRect(0, 0, w, h);
            g.setColor(BLOCK);
            g.fillRect(w / 3, h / 3, w / 3, h / 3);
        }

        protected void keyPressed(int keyCode) {
            print(new StringBuffer("custom key pressed ").append(keyCode).toString());
        }

        protected void keyReleased(int keyCode) {
            print(new StringBuffer("custom key released ").append(keyCode).toString());
        }

        protected void pointerPressed(int x, int y) {
            print(new StringBuffer("custom pointer pressed ").append(x).append(',').append(y).toString());
        }

        protected void pointerReleased(int x, int y) {
            print(new StringBuffer("custom pointer released ").append(x).append(',').append(y).toString());
        }

        protected boolean traverse(int dir, int viewportWidth, int viewportHeight, int[] visRect_inout) {
            print(new StringBuffer("custom traverse ").append(dir).toString());
            return false;
        }

        protected void traverseOut() {
            print("custom traverse out");
        }
    }
}
