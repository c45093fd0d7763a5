package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;
import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

// An editable date, time or both. It has no value until one is set or the user picks one; in TIME
// mode the date part of a value is the "zero epoch", January 1, 1970, and a value on another day
// leaves the field without one; in DATE mode its value is the day, at midnight of the field's time
// zone, whatever time the MIDlet set or the picker kept.
public class DateField extends Item {
    public static final int DATE = 1;
    public static final int TIME = 2;
    public static final int DATE_TIME = 3;

    private static final int HAS_VALUE = 0x100;
    private static final long DAY = 24L * 60 * 60 * 1000;

    int mode;
    Date date;
    private final TimeZone zone;

    public DateField(String label, int mode) {
        this(label, mode, null);
    }

    public DateField(String label, int mode, TimeZone timeZone) {
        super(label);
        this.mode = checked(mode);
        this.zone = timeZone == null ? TimeZone.getDefault() : timeZone;
    }

    private static int checked(int mode) {
        if (mode < DATE || mode > DATE_TIME) {
            throw new IllegalArgumentException();
        }
        return mode;
    }

    public Date getDate() {
        Date d = date;
        if (d == null) {
            return null;
        }
        if (mode != DATE) {
            return new Date(d.getTime());
        }
        Calendar day = Calendar.getInstance(zone);
        day.setTime(d);
        day.set(Calendar.HOUR_OF_DAY, 0);
        day.set(Calendar.MINUTE, 0);
        day.set(Calendar.SECOND, 0);
        day.set(Calendar.MILLISECOND, 0);
        return day.getTime();
    }

    // null leaves the field without a value (the picker keeps showing its last date until the
    // form is shown again).
    public void setDate(Date d) {
        synchronized (Display.LOCK) {
            date = d == null || !fitsMode(d.getTime(), mode) ? null : new Date(d.getTime());
            if (handle != 0 && date != null) {
                long t = date.getTime();
                NativeUI.dateFieldSetDate(handle, (int) (t >>> 32), (int) t);
            }
        }
    }

    // A TIME value lies on the zero-epoch day, in the field's time zone.
    private boolean fitsMode(long t, int m) {
        if (m != TIME) {
            return true;
        }
        long local = t + zone.getRawOffset();
        return local >= 0 && local < DAY;
    }

    public int getInputMode() {
        return mode;
    }

    public void setInputMode(int mode) {
        synchronized (Display.LOCK) {
            this.mode = checked(mode);
            if (date != null && !fitsMode(date.getTime(), mode)) {
                date = null;
            }
            if (handle != 0) {
                long t = date == null ? 0 : date.getTime();
                NativeUI.dateFieldSetModeAndDate(handle, mode, (int) (t >>> 32), (int) t);
            }
        }
    }

    // The peer's value, in two halves: after a pick by the user, and after every change of the
    // field's format, when it is the value the MIDlet set. Only a new value is a change the form's
    // listener hears of.
    void valueChanged(int high, int low) {
        long t = ((long) high << 32) | (low & 0xffffffffL);
        synchronized (Display.LOCK) {
            if (date != null && date.getTime() == t) {
                return;
            }
            date = new Date(t);
        }
        Form form = owner;
        if (form != null) {
            form.itemStateChanged(this);
        }
    }

    // One row across the form.
    long size(boolean preferred) {
        return size(KIND_DATE_FIELD, null, 0, 0, 0);
    }

    int createPeer() {
        long t = date == null ? 0 : date.getTime();
        return NativeUI.createDateField(this, mode | (date == null ? 0 : HAS_VALUE), (int) (t >>> 32), (int) t);
    }
}
