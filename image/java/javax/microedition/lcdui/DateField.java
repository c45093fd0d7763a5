package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;
import java.util.Date;
import java.util.TimeZone;

// An editable date, time or both. It has no value until one is set or the user picks one.
public class DateField extends Item {
    public static final int DATE = 1;
    public static final int TIME = 2;
    public static final int DATE_TIME = 3;

    private static final int HAS_VALUE = 0x100;

    int mode;
    Date date;

    public DateField(String label, int mode) {
        this(label, mode, null);
    }

    public DateField(String label, int mode, TimeZone timeZone) {
        super(label);
        this.mode = checked(mode);
    }

    private static int checked(int mode) {
        if (mode < DATE || mode > DATE_TIME) {
            throw new IllegalArgumentException();
        }
        return mode;
    }

    public Date getDate() {
        return date == null ? null : new Date(date.getTime());
    }

    public void setDate(Date d) {
        date = d == null ? null : new Date(d.getTime());
        if (handle != 0 && date != null) {
            long t = date.getTime();
            NativeUI.dateFieldSetDate(handle, (int) (t >>> 32), (int) t);
        }
    }

    public int getInputMode() {
        return mode;
    }

    public void setInputMode(int mode) {
        this.mode = checked(mode);
        if (handle != 0) {
            long t = date == null ? 0 : date.getTime();
            NativeUI.dateFieldSetModeAndDate(handle, mode, (int) (t >>> 32), (int) t);
        }
    }

    // The user picked a value: milliseconds in two halves.
    void valueChanged(int high, int low) {
        date = new Date(((long) high << 32) | (low & 0xffffffffL));
        if (owner != null) {
            owner.itemStateChanged(this);
        }
    }

    int createPeer() {
        long t = date == null ? 0 : date.getTime();
        return NativeUI.createDateField(this, mode | (date == null ? 0 : HAS_VALUE), (int) (t >>> 32), (int) t);
    }
}
