package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// Text that runs across the top of a Screen.
public class Ticker {
    String text;
    // Where the text stood when the ticker was last taken off the screen (-1: at the right
    // edge); the form window writes it while it handles the ticker's show, and resumes from it.
    int position = -1;
    // The id the form window knows the ticker by.
    int id = ++lastId;
    private static int lastId;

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
        synchronized (Display.LOCK) {
            Displayable shown = Display.shownDisplayable();
            if (shown != null && shown.ticker == this) {
                NativeUI.setTicker(shown, str);
            } else {
                text = str;
            }
        }
    }
}
