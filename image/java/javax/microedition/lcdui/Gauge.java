package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A bar showing a value from 0 to a maximum, which the user can change when it is interactive,
// or, with the maximum INDEFINITE, an activity indicator in one of four states.
public class Gauge extends Item {
    public static final int INDEFINITE = -1;
    public static final int CONTINUOUS_IDLE = 0;
    public static final int INCREMENTAL_IDLE = 1;
    public static final int CONTINUOUS_RUNNING = 2;
    public static final int INCREMENTAL_UPDATING = 3;

    boolean interactive;
    int maxValue;
    int value;
    Alert alert;  // the Alert whose indicator this is

    public Gauge(String label, boolean interactive, int maxValue, int initialValue) {
        super(label);
        checkMaximum(interactive, maxValue);
        this.interactive = interactive;
        this.maxValue = maxValue;
        this.value = valueFor(initialValue);
    }

    private static void checkMaximum(boolean interactive, int maxValue) {
        if (maxValue == INDEFINITE ? interactive : maxValue <= 0) {
            throw new IllegalArgumentException();
        }
    }

    // A definite gauge's value is kept within 0..maximum; an indefinite one's must be a state.
    private int valueFor(int v) {
        if (maxValue == INDEFINITE) {
            if (v < CONTINUOUS_IDLE || v > INCREMENTAL_UPDATING) {
                throw new IllegalArgumentException();
            }
            return v;
        }
        return v < 0 ? 0 : v > maxValue ? maxValue : v;
    }

    public void setValue(int v) {
        synchronized (Display.LOCK) {
            value = valueFor(v);
            if (alert != null) {
                alert.showIndicator();
            } else if (handle != 0) {
                NativeUI.gaugeSetValue(handle, value);
            }
        }
    }

    public int getValue() {
        return value;
    }

    public void setMaxValue(int m) {
        checkMaximum(interactive, m);
        synchronized (Display.LOCK) {
            boolean wasIndefinite = maxValue == INDEFINITE;
            maxValue = m;
            if (m == INDEFINITE) {
                value = CONTINUOUS_IDLE;
            } else {
                value = valueFor(wasIndefinite ? 0 : value);
            }
            if (alert != null) {
                alert.showIndicator();
            } else if (handle != 0) {
                NativeUI.gaugeSetMaxAndValue(handle, maxValue, value);
            }
        }
    }

    public int getMaxValue() {
        return maxValue;
    }

    public boolean isInteractive() {
        return interactive;
    }

    boolean inAlert() {
        return alert != null;
    }

    // The user moved the gauge: the form's listener hears of a new value.
    void valueChanged(int v) {
        synchronized (Display.LOCK) {
            if (maxValue == INDEFINITE || valueFor(v) == value) {
                return;
            }
            value = valueFor(v);
        }
        Form form = owner;
        if (form != null) {
            form.itemStateChanged(this);
        }
    }

    // A bar over two thirds of the form's width, or an activity indicator.
    long size(boolean preferred) {
        return size(KIND_GAUGE, null, 0, maxValue, 0);
    }

    int createPeer() {
        if (alert != null) {
            throw new IllegalStateException();
        }
        return NativeUI.createGauge(this);
    }
}
