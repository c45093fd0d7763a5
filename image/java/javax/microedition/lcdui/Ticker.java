package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// Text that runs across the top of a Screen.
public class Ticker {
    String text;

    public Ticker(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        text = str;
    }

    public String getString() {
        return text;
    }

    public void setString(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        Displayable shown = Display.shownDisplayable();
        if (shown != null && shown.ticker == this) {
            NativeUI.setTicker(shown, str);
        } else {
            text = str;
        }
    }
}
