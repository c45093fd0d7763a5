package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// A Screen that is a list of choices. While shown its peer is the form window's current List.
public class List extends Screen implements Choice {
    public static final Command SELECT_COMMAND = new Command("", Command.SCREEN, 0);

    final int choiceType;
    private final Vector strings = new Vector();
    // The element images, kept reachable while their rows show them.
    private final Vector images = new Vector();
    private boolean[] selected = new boolean[0];
    private Command selectCommand = SELECT_COMMAND;

    public List(String title, int listType) {
        if (listType < EXCLUSIVE || listType > IMPLICIT) {
            throw new IllegalArgumentException();
        }
        this.title = title;
        this.choiceType = listType;
    }

    public int size() {
        return strings.size();
    }

    public String getString(int elementNum) {
        return (String) strings.elementAt(elementNum);
    }

    public Image getImage(int elementNum) {
        return (Image) images.elementAt(elementNum);
    }

    public int append(String stringPart, Image imagePart) {
        if (stringPart == null) {
            throw new NullPointerException();
        }
        strings.addElement(stringPart);
        images.addElement(imagePart);
        boolean[] longer = new boolean[selected.length + 1];
        System.arraycopy(selected, 0, longer, 0, selected.length);
        if (choiceType != MULTIPLE && selected.length == 0) {
            longer[0] = true;
        }
        selected = longer;
        int index = strings.size() - 1;
        if (isShown()) {
            NativeUI.listUpdateElement(stringPart, imagePart, index, 0);
        }
        return index;
    }

    public void delete(int elementNum) {
        strings.removeElementAt(elementNum);
        images.removeElementAt(elementNum);
        boolean[] shorter = new boolean[selected.length - 1];
        System.arraycopy(selected, 0, shorter, 0, elementNum);
        System.arraycopy(selected, elementNum + 1, shorter, elementNum, shorter.length - elementNum);
        selected = shorter;
        if (isShown()) {
            NativeUI.listUpdateElement(null, null, elementNum, 1);
        }
    }

    public int getSelectedIndex() {
        return ChoiceGroup.selectedIndex(choiceType, selected);
    }

    public boolean isSelected(int elementNum) {
        return selected[elementNum];
    }

    public void setSelectedIndex(int elementNum, boolean on) {
        if (ChoiceGroup.select(choiceType, selected, elementNum, on) && isShown()) {
            NativeUI.listSetSelectedIndex(elementNum, on);
        }
    }

    public void setSelectedFlags(boolean[] flags) {
        if (flags == null) {
            throw new NullPointerException();
        }
        if (flags.length < selected.length) {
            throw new IllegalArgumentException();
        }
        System.arraycopy(flags, 0, selected, 0, selected.length);
        if (isShown()) {
            NativeUI.listSetSelectedFlags(selected);
        }
    }

    public void setSelectCommand(Command command) {
        selectCommand = command;
        if (isShown()) {
            NativeUI.listSetSelectCommand(command);
        }
    }

    int show() {
        return NativeUI.showList(this, selected);
    }
}
