package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// The kind of an Alert, and its sound.
public class AlertType {
    public static final AlertType INFO = new AlertType(1);
    public static final AlertType WARNING = new AlertType(2);
    public static final AlertType ERROR = new AlertType(3);
    public static final AlertType ALARM = new AlertType(4);
    public static final AlertType CONFIRMATION = new AlertType(5);

    private final int kind;

    protected AlertType() {
        this(0);
    }

    private AlertType(int kind) {
        this.kind = kind;
    }

    public boolean playSound(Display display) {
        if (display == null) {
            throw new NullPointerException();
        }
        return play();
    }

    // An Alert of this type is shown.
    boolean play() {
        return NativeUI.playAlertSound(kind) != 0;
    }
}
