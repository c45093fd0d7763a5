package javax.microedition.lcdui;

import java.util.Date;

// Forms, items, Alerts and text editing through their MIDP API without a form window: which
// container holds an item, the documented argument and state checks (in the order the API lists
// them), locked and unlocked sizes, the Alert's implicit DISMISS_COMMAND and its timeout rules,
// mutable images taken as snapshots, the text rules of the input constraints and maximum sizes,
// the DateField's TIME values. run returns 0, or the number of the first failed check.
public class ItemChecks {
    private static final Command OK = new Command("OK", Command.OK, 1);

    // Operation op of the argument and state checks; what it threw, or null.
    static RuntimeException thrown(int op) {
        Form form = new Form("f");
        StringItem owned = new StringItem("l", "t");
        form.append(owned);
        Alert alert = new Alert("a");
        Gauge indicator = new Gauge(null, false, 10, 0);
        alert.setIndicator(indicator);
        TextField field = new TextField(null, "12", 4, TextField.NUMERIC);
        try {
            switch (op) {
                case 0: form.append((Item) null); break;
                case 1: form.append(owned); break;                        // held already
                case 2: new Form("g").append(owned); break;               // by another form
                case 3: form.append(indicator); break;                    // an Alert's indicator
                case 4: form.insert(2, new StringItem(null, "x")); break;
                case 5: form.set(1, new StringItem(null, "x")); break;
                case 6: form.set(0, owned); break;                        // held already, even there
                case 7: form.delete(-1); break;
                case 8: form.get(1); break;
                case 9: form.append((String) null); break;
                case 10: form.append((Image) null); break;
                case 11: new Form("g", new Item[] {owned}); break;
                case 12: owned.setLayout(0x8000); break;                  // no such directive
                case 13: owned.setPreferredSize(-2, 0); break;
                case 14: indicator.setLabel("x"); break;
                case 15: indicator.addCommand(OK); break;
                case 16: indicator.setPreferredSize(1, 1); break;
                case 17: owned.addCommand(null); break;
                case 18: new StringItem(null, null).notifyStateChanged(); break;  // no form
                case 19: new StringItem(null, null, 3); break;
                case 20: new ImageItem(null, null, 0x8000, null); break;
                case 21: new Spacer(-1, 0); break;
                case 22: new Spacer(0, 0).setLabel("x"); break;
                case 23: new Spacer(0, 0).addCommand(OK); break;
                case 24: alert.setTimeout(0); break;
                case 25: alert.setIndicator(new Gauge(null, true, 10, 0)); break;   // interactive
                case 26: alert.setIndicator(new Gauge("label", false, 10, 0)); break;
                case 27: new Alert("b").setIndicator(indicator); break;   // another Alert's
                case 28: new Gauge(null, true, Gauge.INDEFINITE, 0); break;
                case 29: new Gauge(null, false, Gauge.INDEFINITE, 4); break;
                case 30: new Gauge(null, false, 0, 0); break;
                case 31: new DateField(null, 4); break;
                case 32: new TextField(null, null, 0, TextField.ANY); break;
                case 33: new TextField(null, "abc", 2, TextField.ANY); break;
                case 34: new TextField(null, "1a", 4, TextField.NUMERIC); break;
                case 35: new TextField(null, null, 4, 6); break;           // no such mode
                case 36: field.setString("123456"); break;                // beyond the maximum
                case 37: field.insert("x", 0); break;                     // not a number
                case 38: field.insert((String) null, 0); break;
                case 39: field.delete(1, 2); break;
                case 40: field.getChars(new char[1]); break;
                case 41: field.setChars(new char[] {'1'}, 1, 1); break;
                case 42: field.insert(new char[] {'1'}, -1, 1, 0); break;
                case 43: field.setMaxSize(0); break;
                case 44: field.setConstraints(-1); break;
                case 45: new TextBox(null, null, 0, TextField.ANY); break;
                case 46: new Command(null, Command.OK, 1); break;
                case 47: new Command("c", 9, 1); break;
                case 48: new Ticker(null); break;
                default: Font.getFont(2); break;
            }
        } catch (RuntimeException e) {
            return e;
        }
        return null;
    }

    private static final Class[] EXPECTED = {
        NullPointerException.class, IllegalStateException.class, IllegalStateException.class,            // 0
        IllegalStateException.class, IndexOutOfBoundsException.class, IndexOutOfBoundsException.class,   // 3
        IllegalStateException.class, IndexOutOfBoundsException.class, IndexOutOfBoundsException.class,   // 6
        NullPointerException.class, NullPointerException.class, IllegalStateException.class,             // 9
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalStateException.class,     // 12
        IllegalStateException.class, IllegalStateException.class, NullPointerException.class,            // 15
        IllegalStateException.class, IllegalArgumentException.class, IllegalArgumentException.class,     // 18
        IllegalArgumentException.class, IllegalStateException.class, IllegalStateException.class,        // 21
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,  // 24
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,  // 27
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,  // 30
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,  // 33
        IllegalArgumentException.class, IllegalArgumentException.class, NullPointerException.class,      // 36
        StringIndexOutOfBoundsException.class, ArrayIndexOutOfBoundsException.class,                     // 39
        ArrayIndexOutOfBoundsException.class, ArrayIndexOutOfBoundsException.class,                      // 41
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,  // 43
        NullPointerException.class, IllegalArgumentException.class, NullPointerException.class,          // 46
        IllegalArgumentException.class,                                                                  // 49
    };

    static int argumentChecks() {
        for (int op = 0; op < EXPECTED.length; op++) {
            RuntimeException e = thrown(op);
            if (e == null || !EXPECTED[op].isInstance(e)) return 1 + op;
        }
        return 0;
    }

    // insert, set and delete keep the order and the owners; append(String) and append(Image)
    // make items; a rejected set changes nothing.
    static int formOrder() {
        Form form = new Form("f");
        StringItem a = new StringItem(null, "a");
        StringItem c = new StringItem(null, "c");
        form.append(a);
        form.append(c);
        form.insert(1, new StringItem(null, "b"));
        if (form.append("d") != 3 || !(form.get(3) instanceof StringItem) || form.size() != 4) return 100;
        Image image = Image.createImage(4, 4);
        if (!(form.get(form.append(image)) instanceof ImageItem)) return 101;
        StringItem x = new StringItem(null, "x");
        form.set(2, x);
        if (form.get(2) != x || c.owner != null || x.owner != form) return 102;
        form.delete(0);
        if (form.get(0).owner != form || a.owner != null || form.size() != 4) return 103;
        new Form("g").append(a);  // free again, so another form takes it
        form.deleteAll();
        if (form.size() != 0 || x.owner != null) return 104;
        // A Form made from an array takes every element, or none when one is held already.
        StringItem p = new StringItem(null, "p");
        try {
            new Form("h", new Item[] {p, a});
            return 105;
        } catch (IllegalStateException e) {
            if (p.owner != null) return 106;
        }
        return 0;
    }

    // Locked sizes are answered, unlocked ones are the item's own; a spacer's are its minimum.
    static int sizes() {
        StringItem s = new StringItem(null, "t");
        int unlocked = s.getPreferredWidth();
        s.setPreferredSize(30, -1);
        if (s.getPreferredWidth() != Math.max(30, s.getMinimumWidth()) || s.getPreferredHeight() < s.getMinimumHeight()) {
            return 200;
        }
        s.setPreferredSize(-1, -1);
        if (s.getPreferredWidth() != unlocked) return 201;
        Spacer spacer = new Spacer(12, 0);
        if (spacer.getMinimumWidth() != 12 || spacer.getPreferredWidth() != 12) return 202;
        ImageItem i = new ImageItem(null, Image.createImage(7, 5), Item.LAYOUT_CENTER, "alt");
        if (i.getMinimumWidth() != 7 || i.getMinimumHeight() != 5 || i.getLayout() != Item.LAYOUT_CENTER) return 203;
        s.setLayout(Item.LAYOUT_2 | Item.LAYOUT_RIGHT | Item.LAYOUT_VCENTER | Item.LAYOUT_NEWLINE_AFTER);
        s.setFont(null);
        if (s.getFont() != Font.getDefaultFont()) return 204;
        return 0;
    }

    // DISMISS_COMMAND while the MIDlet gives none; two or more commands make the Alert modal.
    static int alertCommands() {
        Alert alert = new Alert("a", "text", null, AlertType.INFO);
        if (alert.commands.size() != 1 || alert.commands.get(0) != Alert.DISMISS_COMMAND) return 300;
        if (alert.getTimeout() != alert.getDefaultTimeout() || alert.getDefaultTimeout() <= 0) return 301;
        alert.addCommand(Alert.DISMISS_COMMAND);  // no effect
        Command one = new Command("One", Command.OK, 1);
        Command two = new Command("Two", Command.CANCEL, 1);
        alert.addCommand(one);
        if (alert.commands.size() != 1 || alert.commands.get(0) != one) return 302;
        alert.setTimeout(1500);
        if (alert.getTimeout() != 1500) return 303;
        alert.addCommand(two);
        if (alert.getTimeout() != Alert.FOREVER) return 304;
        alert.removeCommand(one);
        alert.removeCommand(Alert.DISMISS_COMMAND);  // no effect
        if (alert.getTimeout() != 1500 || alert.commands.size() != 1) return 305;
        alert.removeCommand(two);
        if (alert.commands.size() != 1 || alert.commands.get(0) != Alert.DISMISS_COMMAND) return 306;
        // A mutable image is taken as it is: later drawing does not reach the Alert.
        Image image = Image.createImage(2, 2);
        alert.setImage(image);
        image.getGraphics().fillRect(0, 0, 2, 2);
        int[] pixel = new int[1];
        alert.getImage().getRGB(pixel, 0, 1, 0, 0, 1, 1);
        if (alert.getImage().isMutable() || (pixel[0] & 0xFFFFFF) == 0) return 307;
        // An indicator moves from Alert to Alert only when the first lets it go.
        Gauge gauge = new Gauge(null, false, Gauge.INDEFINITE, Gauge.CONTINUOUS_RUNNING);
        alert.setIndicator(gauge);
        alert.setIndicator(null);
        new Alert("b").setIndicator(gauge);
        return 0;
    }

    // The constraints' rules on every edit, setMaxSize cutting, and a new constraint emptying a
    // text that does not fit it.
    static int textRules() {
        TextField f = new TextField(null, "-12", 6, TextField.NUMERIC);
        f.insert("3", 10);  // beyond the end: appended
        if (!f.getString().equals("-123")) return 400;
        f.delete(0, 1);
        char[] data = new char[5];
        if (f.getChars(data) != 3 || data[0] != '1' || f.size() != 3) return 401;
        f.setConstraints(TextField.DECIMAL);
        f.insert(".5", 3);
        if (!f.getString().equals("123.5")) return 402;
        if (f.setMaxSize(2) != 2 || !f.getString().equals("12") || f.getMaxSize() != 2) return 403;
        f.setConstraints(TextField.PHONENUMBER | TextField.SENSITIVE);
        if (!f.getString().equals("12")) return 404;
        f.setConstraints(TextField.ANY);
        f.setString("ab");
        f.setConstraints(TextField.NUMERIC);
        if (f.size() != 0 || f.getConstraints() != TextField.NUMERIC) return 405;
        f.setChars(null, 5, 5);  // null empties whatever the range
        f.setChars(new char[] {'x', '7', '8'}, 1, 2);
        if (!f.getString().equals("78") || f.getCaretPosition() != 2) return 406;
        // An edit beyond the maximum size changes nothing.
        TextBox box = new TextBox("t", "hello", 5, TextField.ANY | TextField.PASSWORD);
        try {
            box.insert(new char[] {'!'}, 0, 1, 2);
            return 407;
        } catch (IllegalArgumentException e) {
            return box.getString().equals("hello") ? 0 : 408;
        }
    }

    // TIME values lie on January 1, 1970; another day leaves the field without a value.
    static int dateField() {
        DateField time = new DateField(null, DateField.TIME, java.util.TimeZone.getTimeZone("GMT"));
        time.setDate(new Date(3600000L));
        if (time.getDate() == null || time.getDate().getTime() != 3600000L) return 500;
        time.setDate(new Date(86400000L * 3));
        if (time.getDate() != null) return 501;
        DateField date = new DateField(null, DateField.DATE_TIME, java.util.TimeZone.getTimeZone("GMT"));
        Date d = new Date(86400000L * 400);
        date.setDate(d);
        d.setTime(0);  // the field keeps its own copy
        if (date.getDate().getTime() != 86400000L * 400) return 502;
        date.setInputMode(DateField.TIME);
        if (date.getDate() != null || date.getInputMode() != DateField.TIME) return 503;
        return 0;
    }

    // A definite gauge keeps its value within 0 and the maximum; an indefinite one holds a state.
    static int gauges() {
        Gauge g = new Gauge("g", true, 10, 12);
        if (g.getValue() != 10) return 600;
        g.setValue(-3);
        g.setMaxValue(5);
        if (g.getValue() != 0 || g.getMaxValue() != 5 || !g.isInteractive()) return 601;
        Gauge busy = new Gauge(null, false, Gauge.INDEFINITE, Gauge.INCREMENTAL_IDLE);
        busy.setMaxValue(8);
        if (busy.getValue() != 0) return 602;
        busy.setMaxValue(Gauge.INDEFINITE);
        if (busy.getValue() != Gauge.CONTINUOUS_IDLE) return 603;
        try {
            busy.setValue(4);
            return 604;
        } catch (IllegalArgumentException e) {
            // not a state
        }
        return 0;
    }

    public static int run() {
        int r = argumentChecks();
        if (r == 0) r = formOrder();
        if (r == 0) r = sizes();
        if (r == 0) r = alertCommands();
        if (r == 0) r = textRules();
        if (r == 0) r = dateField();
        if (r == 0) r = gauges();
        return r;
    }
}
