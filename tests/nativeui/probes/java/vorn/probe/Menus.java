package vorn.probe;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.lcdui.TextBox;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

// Soft-key menus as MIDlets use them. A List of fruit with Add on the left soft key and four more
// commands in the right soft key's menu; Info prints and leaves the screen as it is, Add appends a
// row, Edit shows a TextBox with eight commands (one on the left soft key, seven in the menu),
// whose Back returns to the List; Exit ends it. It prints each command ("menus: command Info"),
// the List's selections, and each screen once it is shown ("menus: started", "menus: shown Note").
public class Menus extends MIDlet implements CommandListener {
    private final Command add = new Command("Add", Command.SCREEN, 1);
    private final Command info = new Command("Info", Command.SCREEN, 2);
    private final Command edit = new Command("Edit", Command.SCREEN, 3);
    private final Command sort = new Command("Sort", Command.SCREEN, 4);
    private final Command exit = new Command("Exit", Command.EXIT, 1);
    private final Command back = new Command("Back", Command.BACK, 1);
    private List list;
    private TextBox box;
    private int added;

    protected void startApp() {
        if (list != null) {
            return;
        }
        list = new List("Fruit", List.IMPLICIT, new String[] {"Apple", "Banana"}, null);
        list.addCommand(add);
        list.addCommand(info);
        list.addCommand(edit);
        list.addCommand(sort);
        list.addCommand(exit);
        list.setCommandListener(this);
        box = new TextBox("Note", "", 40, TextField.ANY);
        box.addCommand(new Command("Save", Command.OK, 1));
        String[] more = {"Copy", "Paste", "Clear", "Undo", "Redo", "Help"};
        for (int i = 0; i < more.length; i++) {
            box.addCommand(new Command(more[i], Command.SCREEN, i + 1));
        }
        box.addCommand(back);
        box.setCommandListener(this);
        Display.getDisplay(this).setCurrent(list);
        System.out.println("menus: started");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        if (c == List.SELECT_COMMAND) {
            System.out.println("menus: select " + list.getString(list.getSelectedIndex()));
            return;
        }
        System.out.println("menus: command " + c.getLabel());
        if (c == add) {
            list.append("Cherry " + ++added, null);
        } else if (c == edit) {
            Display.getDisplay(this).setCurrent(box);
            System.out.println("menus: shown Note");
        } else if (c == back) {
            Display.getDisplay(this).setCurrent(list);
            System.out.println("menus: shown Fruit");
        } else if (c == exit) {
            notifyDestroyed();
        }
    }
}
