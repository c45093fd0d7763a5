package vorn.probe;

import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.ImageItem;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.Spacer;
import javax.microedition.lcdui.StringItem;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

// The minimum and preferred sizes items report, by their content, shown on a Form: one line each,
// "sizes: <name> min <w>x<h> pref <w>x<h>", then "sizes: display <w>x<h>" and "sizes: done".
public class ItemSizes extends MIDlet {
    protected void startApp() {
        if (Display.getDisplay(this).getCurrent() != null) {
            return;
        }
        Image picture = Image.createImage(40, 30);
        Graphics g = picture.getGraphics();
        g.setColor(0x0000F8);
        g.fillRect(0, 0, 40, 30);
        StringItem locked = new StringItem(null, "Hi");
        locked.setPreferredSize(150, 60);
        StringBuffer many = new StringBuffer();
        for (int i = 0; i < 30; i++) {
            many.append("word ");
        }
        Object[][] items = {
            {"short", new StringItem(null, "Hi")},
            {"longer", new StringItem(null, "Hi there, friend")},
            {"labelled", new StringItem("Label", "Hi")},
            {"button", new StringItem(null, "Hi", Item.BUTTON)},
            {"wrapped", new StringItem(null, many.toString())},
            {"locked", locked},
            {"image", new ImageItem(null, picture, Item.LAYOUT_DEFAULT, null)},
            {"imageLabelled", new ImageItem("Label", picture, Item.LAYOUT_DEFAULT, null)},
            {"noImage", new ImageItem(null, null, Item.LAYOUT_DEFAULT, null)},
            {"spacer", new Spacer(17, 9)},
            {"textField", new TextField(null, "", 20, TextField.ANY)},
            {"textFieldLabelled", new TextField("Name", "", 20, TextField.ANY)},
            {"choice", new ChoiceGroup(null, ChoiceGroup.EXCLUSIVE, new String[] {"One", "Two", "Three"}, null)},
            {"popup", new ChoiceGroup(null, ChoiceGroup.POPUP, new String[] {"One", "Two", "Three"}, null)},
            {"gauge", new Gauge(null, false, 10, 5)},
            {"dateField", new DateField(null, DateField.DATE)},
        };
        Form form = new Form("Sizes");
        for (int i = 0; i < items.length; i++) {
            form.append((Item) items[i][1]);
        }
        Display.getDisplay(this).setCurrent(form);
        for (int i = 0; i < items.length; i++) {
            Item item = (Item) items[i][1];
            System.out.println("sizes: " + items[i][0] + " min " + item.getMinimumWidth() + "x" + item.getMinimumHeight()
                    + " pref " + item.getPreferredWidth() + "x" + item.getPreferredHeight());
        }
        System.out.println("sizes: display " + form.getWidth() + "x" + form.getHeight());
        System.out.println("sizes: done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
