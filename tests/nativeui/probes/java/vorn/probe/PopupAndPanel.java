package vorn.probe;

import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.ItemStateListener;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

// A POPUP choice group labelled "Fruit" above a text field: the form's listener prints each change
// ("popup: Fruit Banana", "popup: Name hi"); Done (the left soft key) prints the field's text and
// ends it.
public class PopupAndPanel extends MIDlet implements ItemStateListener, CommandListener {
    private ChoiceGroup fruit;
    private TextField name;

    protected void startApp() {
        if (fruit != null) {
            return;
        }
        Form form = new Form("Popup");
        fruit = new ChoiceGroup("Fruit", ChoiceGroup.POPUP, new String[] {"Apple", "Banana", "Cherry"}, null);
        name = new TextField("Name", "", 20, TextField.ANY);
        form.append(fruit);
        form.append(name);
        form.addCommand(new Command("Done", Command.OK, 1));
        form.setItemStateListener(this);
        form.setCommandListener(this);
        Display.getDisplay(this).setCurrent(form);
        System.out.println("popup: started");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void itemStateChanged(Item item) {
        if (item == fruit) {
            System.out.println("popup: Fruit " + fruit.getString(fruit.getSelectedIndex()));
        } else if (item == name) {
            System.out.println("popup: Name " + name.getString());
        }
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("popup: done " + name.getString());
        notifyDestroyed();
    }
}
