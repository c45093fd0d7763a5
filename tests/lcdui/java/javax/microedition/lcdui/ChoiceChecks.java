package javax.microedition.lcdui;

// List and ChoiceGroup through their MIDP API without a form window: the selection rules of the
// choice types as elements come and go, the checks of indexes and arrays, per-element fonts and
// the fit policy, snapshots of mutable images, the select command of an IMPLICIT List, and the
// user's selections (as the display hands them over), which reach the ItemStateListener only
// when they change something. run returns 0, or the number of the first failed check.
public class ChoiceChecks implements ItemStateListener {
    private Item changed;
    private int changes;

    public void itemStateChanged(Item item) {
        changed = item;
        changes++;
    }

    static String flags(Choice c) {
        StringBuffer s = new StringBuffer();
        boolean[] f = new boolean[c.size()];
        c.getSelectedFlags(f);
        for (int i = 0; i < f.length; i++) {
            s.append(f[i] ? '1' : '0');
        }
        return s.toString();
    }

    static String strings(Choice c) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < c.size(); i++) {
            s.append(c.getString(i));
        }
        return s.toString();
    }

    // Runs operation op of argumentChecks; what it threw, or null.
    static RuntimeException thrown(Choice c, int op) {
        try {
            switch (op) {
                case 0: c.getString(2); break;
                case 1: c.getImage(-1); break;
                case 2: c.isSelected(2); break;
                case 3: c.setSelectedIndex(-1, true); break;
                case 4: c.insert(3, "c", null); break;
                case 5: c.set(2, "c", null); break;
                case 6: c.delete(2); break;
                case 7: c.setFont(2, null); break;
                case 8: c.getFont(-1); break;
                case 9: c.append(null, null); break;
                case 10: c.set(0, null, null); break;
                case 11: c.getSelectedFlags(null); break;
                case 12: c.setSelectedFlags(new boolean[1]); break;
                case 13: c.getSelectedFlags(new boolean[1]); break;
                default: c.setFitPolicy(3); break;
            }
        } catch (RuntimeException e) {
            return e;
        }
        return null;
    }

    // An EXCLUSIVE or POPUP choice keeps exactly one selection while elements come and go; a
    // MULTIPLE one keeps its flags with their elements.
    static int selectionRules(Choice exclusive, Choice multiple) {
        exclusive.append("a", null);
        if (!flags(exclusive).equals("1")) return 1;
        exclusive.append("b", null);
        exclusive.insert(0, "z", null);
        if (!flags(exclusive).equals("010") || exclusive.getSelectedIndex() != 1) return 2;
        exclusive.setSelectedIndex(1, false);  // unselecting is ignored
        if (exclusive.getSelectedIndex() != 1) return 3;
        exclusive.setSelectedIndex(2, true);
        if (!flags(exclusive).equals("001")) return 4;
        exclusive.delete(2);  // the last and selected: the one before takes the selection
        if (!flags(exclusive).equals("01") || !strings(exclusive).equals("za")) return 5;
        exclusive.append("c", null);
        exclusive.delete(1);  // the element that takes the place is selected
        if (!flags(exclusive).equals("01") || !strings(exclusive).equals("zc")) return 6;
        exclusive.setSelectedFlags(new boolean[] {false, false, true});  // longer is fine
        if (!flags(exclusive).equals("10")) return 7;  // none set: the first
        exclusive.setSelectedFlags(new boolean[] {true, true});
        if (!flags(exclusive).equals("10")) return 8;  // the first set
        exclusive.set(0, "y", null);  // replacing keeps the selection
        if (!flags(exclusive).equals("10") || !strings(exclusive).equals("yc")) return 9;
        exclusive.deleteAll();
        if (exclusive.size() != 0 || exclusive.getSelectedIndex() != -1) return 10;

        multiple.append("a", null);
        multiple.append("b", null);
        multiple.append("c", null);
        if (!flags(multiple).equals("000") || multiple.getSelectedIndex() != -1) return 11;
        multiple.setSelectedFlags(new boolean[] {true, false, true, true});
        if (!flags(multiple).equals("101")) return 12;
        boolean[] longer = {true, true, true, true, true};
        if (multiple.getSelectedFlags(longer) != 2 || longer[1] || longer[3] || longer[4]) return 13;
        multiple.insert(1, "x", null);
        multiple.setSelectedIndex(1, true);
        multiple.setSelectedIndex(0, false);
        if (!flags(multiple).equals("0101") || !strings(multiple).equals("axbc")) return 14;
        multiple.delete(1);
        if (!flags(multiple).equals("001") || multiple.getSelectedIndex() != -1) return 15;
        return 0;
    }

    // Indexes, arrays and values from the MIDlet are checked before anything changes.
    static int argumentChecks(Choice c) {
        c.append("a", null);
        c.append("b", null);
        for (int op = 0; op <= 8; op++) {
            if (!(thrown(c, op) instanceof IndexOutOfBoundsException)) return 20 + op;
        }
        for (int op = 9; op <= 11; op++) {
            if (!(thrown(c, op) instanceof NullPointerException)) return 20 + op;
        }
        for (int op = 12; op <= 14; op++) {
            if (!(thrown(c, op) instanceof IllegalArgumentException)) return 20 + op;
        }
        if (!strings(c).equals("ab") || c.getFitPolicy() != Choice.TEXT_WRAP_DEFAULT) return 35;
        return 0;
    }

    // Each element has its own font, which moves with it; none set means the default font.
    static int fontsAndFit(Choice c) {
        Font big = Font.getFont(Font.FACE_SYSTEM, Font.STYLE_BOLD, Font.SIZE_LARGE);
        c.append("a", null);
        c.append("b", null);
        if (c.getFont(0) != Font.getDefaultFont()) return 40;
        c.setFont(1, big);
        c.insert(0, "z", null);
        if (c.getFont(2) != big || c.getFont(1) != Font.getDefaultFont()) return 41;
        c.delete(0);
        if (c.getFont(1) != big) return 42;
        c.setFont(1, null);
        if (c.getFont(1) != Font.getDefaultFont()) return 43;
        c.setFitPolicy(Choice.TEXT_WRAP_OFF);
        if (c.getFitPolicy() != Choice.TEXT_WRAP_OFF) return 44;
        return 0;
    }

    // A mutable image is kept as it was given: drawing into it later does not reach the element.
    static int imageSnapshots(Choice c) {
        Image image = Image.createImage(4, 4);
        Graphics g = image.getGraphics();
        g.setColor(0xff0000);
        g.fillRect(0, 0, 4, 4);
        c.append("a", image);
        g.setColor(0x0000ff);
        g.fillRect(0, 0, 4, 4);
        Image kept = c.getImage(0);
        if (kept == null || kept.isMutable()) return 50;
        int[] pixel = new int[1];
        kept.getRGB(pixel, 0, 1, 1, 1, 1, 1);
        if ((pixel[0] & 0xffffff) != 0xf80000) return 51;
        Image immutable = Image.createImage(kept);
        c.set(0, "b", immutable);
        if (c.getImage(0) != immutable) return 52;  // an immutable image is kept as it is
        return 0;
    }

    // Only an IMPLICIT List has a select command: SELECT_COMMAND at first, among its commands.
    static int selectCommands() {
        List implicit = new List("l", Choice.IMPLICIT);
        if (implicit.selectCommand != List.SELECT_COMMAND || implicit.commands.indexOf(List.SELECT_COMMAND) < 0) return 60;
        Command ok = new Command("Go", Command.OK, 1);
        implicit.setSelectCommand(ok);
        if (implicit.selectCommand != ok || implicit.commands.indexOf(ok) < 0) return 61;
        if (implicit.commands.indexOf(List.SELECT_COMMAND) >= 0) return 62;  // never the MIDlet's
        Command other = new Command("Other", Command.SCREEN, 1);
        implicit.setSelectCommand(other);
        if (implicit.commands.indexOf(ok) < 0) return 63;  // the previous one stays a command
        implicit.removeCommand(other);
        if (implicit.selectCommand != null || implicit.commands.indexOf(other) >= 0) return 64;
        implicit.setSelectCommand(List.SELECT_COMMAND);
        if (implicit.selectCommand != List.SELECT_COMMAND || implicit.commands.indexOf(List.SELECT_COMMAND) < 0) return 65;
        List exclusive = new List("l", Choice.EXCLUSIVE);
        exclusive.setSelectCommand(ok);
        if (exclusive.selectCommand != null || exclusive.commands.size() != 0) return 66;
        return 0;
    }

    // The user's choices as the display hands them over.
    int userSelections() {
        Form form = new Form("f");
        form.setItemStateListener(this);
        ChoiceGroup exclusive = new ChoiceGroup("e", Choice.EXCLUSIVE, new String[] {"a", "b", "c"}, null);
        ChoiceGroup multiple = new ChoiceGroup("m", Choice.MULTIPLE, new String[] {"a", "b"}, null);
        form.append(exclusive);
        form.append(multiple);
        exclusive.rowSelected(0, true);  // the selected row again: no change
        if (changes != 0) return 70;
        exclusive.rowSelected(2, true);
        if (changes != 1 || changed != exclusive || !flags(exclusive).equals("001")) return 71;
        exclusive.rowSelected(1, false);  // an exclusive row is never unselected
        exclusive.rowSelected(3, true);   // no element (any more)
        exclusive.rowSelected(-1, true);
        if (changes != 1 || !flags(exclusive).equals("001")) return 72;
        multiple.rowSelected(1, true);
        multiple.rowSelected(1, false);
        if (changes != 3 || changed != multiple || !flags(multiple).equals("00")) return 73;
        exclusive.setSelectedIndex(0, true);  // the MIDlet's own changes are not reported
        multiple.setSelectedFlags(new boolean[] {true, true});
        if (changes != 3) return 74;

        List list = new List("l", Choice.IMPLICIT, new String[] {"a", "b", "c"}, null);
        list.rowFocused(2);  // an IMPLICIT list's selection is its focused element
        if (list.getSelectedIndex() != 2) return 75;
        list.rowSelected(1, true);
        list.rowSelected(7, true);
        if (list.getSelectedIndex() != 1) return 76;
        List many = new List("l", Choice.MULTIPLE, new String[] {"a", "b"}, null);
        many.rowFocused(1);  // focus is no selection here
        many.rowSelected(0, true);
        if (!flags(many).equals("10")) return 77;
        return 0;
    }

    public static int run() {
        int r = selectionRules(new ChoiceGroup("g", Choice.EXCLUSIVE), new ChoiceGroup("g", Choice.MULTIPLE));
        if (r == 0) r = selectionRules(new List("l", Choice.IMPLICIT), new List("l", Choice.MULTIPLE));
        if (r == 0) r = selectionRules(new ChoiceGroup("g", Choice.POPUP), new List("l", Choice.MULTIPLE));
        if (r == 0) r = argumentChecks(new ChoiceGroup("g", Choice.POPUP));
        if (r == 0) r = argumentChecks(new List("l", Choice.EXCLUSIVE));
        if (r == 0) r = fontsAndFit(new ChoiceGroup("g", Choice.MULTIPLE));
        if (r == 0) r = fontsAndFit(new List("l", Choice.IMPLICIT));
        if (r == 0) r = imageSnapshots(new List("l", Choice.IMPLICIT));
        if (r == 0) r = imageSnapshots(new ChoiceGroup("g", Choice.EXCLUSIVE));
        if (r == 0) r = selectCommands();
        if (r == 0) r = new ChoiceChecks().userSelections();
        if (r != 0) return r;
        // The choice types each class takes, and the element arrays of the constructors.
        int[] refused = {0, Choice.POPUP, 5, 0, Choice.IMPLICIT, 5};  // List's, then ChoiceGroup's
        for (int i = 0; i < refused.length; i++) {
            try {
                if (i < 3) {
                    new List("l", refused[i]);
                } else {
                    new ChoiceGroup("g", refused[i]);
                }
                return 80 + i;
            } catch (IllegalArgumentException e) {
            }
        }
        try {
            new ChoiceGroup("g", Choice.EXCLUSIVE, new String[] {"a", null}, null);
            return 86;
        } catch (NullPointerException e) {
        }
        try {
            new List("l", Choice.EXCLUSIVE, new String[] {"a"}, new Image[2]);
            return 87;
        } catch (IllegalArgumentException e) {
        }
        return 0;
    }
}
