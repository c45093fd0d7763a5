package com.vorn.demo;

import javax.microedition.lcdui.Choice;
import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.ImageItem;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.ItemCommandListener;
import javax.microedition.lcdui.ItemStateListener;
import javax.microedition.lcdui.List;
import javax.microedition.lcdui.Spacer;
import javax.microedition.lcdui.StringItem;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

import java.util.Date;

// A MIDlet of native widgets (`vorn com.vorn.demo.FormDemo`): a Form with a ticker, labelled
// string items shown plain, as a link and as a button, an image, a spacer and rows enough to
// scroll, EXCLUSIVE, MULTIPLE and POPUP choice groups, a gauge, a date field with a date, three
// screen commands (Help is the button's too) and item commands;
// Open shows an IMPLICIT List with images and a long row (Back returns). It prints every command
// it receives, the List's selections and every change its item state listener hears of; Exit
// ends it.
public class FormDemo extends MIDlet implements CommandListener, ItemCommandListener, ItemStateListener {
    private Form form;
    private final Command exit = new Command("Exit", Command.EXIT, 1);
    private final Command open = new Command("Open", Command.OK, 1);
    private final Command back = new Command("Back", Command.BACK, 1);
    private final Command help = new Command("Help", Command.HELP, 1);
    private static final long DAY = 24L * 60 * 60 * 1000;
    private List list;

    public FormDemo() {
    }

    protected void startApp() {
        if (form != null) {
            System.out.println("formdemo: resumed");
            return;
        }
        form = new Form("Form demo");
        form.setTicker(new Ticker("Vorn native UI: a ticker, labels, items and soft keys"));
        form.append(new StringItem("Plain", "A string item under its label"));
        StringItem link = new StringItem("Link", "vorn.example/more", Item.HYPERLINK);
        link.setDefaultCommand(new Command("Visit", Command.ITEM, 1));
        link.setItemCommandListener(this);
        form.append(link);
        StringItem button = new StringItem(null, "Press me", Item.BUTTON);
        button.setDefaultCommand(new Command("Press", Command.ITEM, 1));
        // Help is the button's command as well as the form's: one command, whichever key shows it.
        button.addCommand(help);
        button.setItemCommandListener(this);
        form.append(button);
        Image image = Image.createImage(48, 24);
        Graphics g = image.getGraphics();
        g.setColor(0x2060c0);
        g.fillRect(0, 0, 48, 24);
        g.setColor(0xffffff);
        g.drawRect(3, 3, 41, 17);
        form.append(new ImageItem("Image", image, Item.LAYOUT_CENTER, "a box"));
        form.append(new Spacer(16, 8));
        String[] sizes = {"Small", "Medium", "Large"};
        form.append(new ChoiceGroup("Exclusive", Choice.EXCLUSIVE, sizes, null));
        form.append(new ChoiceGroup("Multiple", Choice.MULTIPLE, new String[] {"Cheese", "Olives", "Basil"}, null));
        form.append(new ChoiceGroup("Popup", Choice.POPUP, new String[] {"Red", "Green", "Blue"}, null));
        form.append(new Gauge("Volume", true, 10, 4));
        // A date the MIDlet sets is no change the item state listener hears of.
        DateField date = new DateField("Date", DateField.DATE);
        date.setDate(new Date(DAY * 365 * 30));
        form.append(date);
        for (int i = 1; i <= 8; i++) {
            form.append(new StringItem(new StringBuffer("Row ").append(i).toString(),
                    new StringBuffer("The text of row ").append(i).toString()));
        }
        form.addCommand(open);
        form.addCommand(help);
        form.addCommand(exit);
        form.setCommandListener(this);
        form.setItemStateListener(this);
        Display.getDisplay(this).setCurrent(form);
        System.out.println("formdemo: started");
    }

    protected void pauseApp() {
        System.out.println("formdemo: paused");
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("formdemo: destroyed");
    }

    public void commandAction(Command c, Displayable d) {
        if (c == List.SELECT_COMMAND) {
            int index = list.getSelectedIndex();
            System.out.println(new StringBuffer("formdemo: select ").append(index).append(' ')
                    .append(list.getString(index)).toString());
            return;
        }
        if (c == open) {
            if (list == null) {
                list = new List("List demo", Choice.IMPLICIT);
                list.append("First", image(0xc02020));
                list.append("Second", image(0x20a020));
                list.append("A row whose text is far too long to fit on one line runs as a marquee", null);
                list.addCommand(back);
                list.setCommandListener(this);
            }
            Display.getDisplay(this).setCurrent(list);
        } else if (c == back) {
            Display.getDisplay(this).setCurrent(form);
        }
        // Printed once the command has done its work (the List shown, say), so that whoever waits
        // for the line finds the new screen ready for keys.
        System.out.println(new StringBuffer("formdemo: command ").append(c.getLabel()).toString());
        if (c == exit) {
            destroyApp(true);
            notifyDestroyed();
        }
    }

    private static Image image(int colour) {
        Image image = Image.createImage(16, 16);
        Graphics g = image.getGraphics();
        g.setColor(colour);
        g.fillRect(2, 2, 12, 12);
        return image;
    }

    // A choice group prints its selected index, a MULTIPLE one its flags ("010").
    public void itemStateChanged(Item item) {
        StringBuffer line = new StringBuffer("formdemo: state ").append(item.getLabel()).append(' ');
        if (item instanceof ChoiceGroup) {
            ChoiceGroup group = (ChoiceGroup) item;
            if (group.getSelectedIndex() >= 0) {
                line.append(group.getSelectedIndex());
            } else {
                for (int i = 0; i < group.size(); i++) {
                    line.append(group.isSelected(i) ? '1' : '0');
                }
            }
        }
        System.out.println(line.toString());
    }

    public void commandAction(Command c, Item item) {
        System.out.println(new StringBuffer("formdemo: item command ").append(c.getLabel()).toString());
    }
}
