package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A Screen that shows a text and an image for a while, or until dismissed.
public class Alert extends Screen {
    public static final int FOREVER = -2;
    public static final Command DISMISS_COMMAND = new Command("Done", Command.OK, 0);

    String text;
    Image image;
    AlertType type;
    int timeout = FOREVER;
    Gauge indicator;

    public Alert(String title) {
        this(title, null, null, null);
    }

    public Alert(String title, String alertText, Image alertImage, AlertType alertType) {
        this.title = title;
        this.text = alertText;
        this.image = alertImage;
        this.type = alertType;
    }

    public String getString() {
        return text;
    }

    public void setString(String str) {
        text = str;
        if (isShown()) {
            NativeUI.alertSetString(str);
        }
    }

    public Image getImage() {
        return image;
    }

    public void setImage(Image img) {
        image = img;
        if (isShown()) {
            NativeUI.alertSetImage(img);
        }
    }

    public AlertType getType() {
        return type;
    }

    public void setType(AlertType t) {
        type = t;
    }

    public int getDefaultTimeout() {
        return FOREVER;
    }

    public int getTimeout() {
        return timeout;
    }

    public void setTimeout(int time) {
        if (time <= 0 && time != FOREVER) {
            throw new IllegalArgumentException();
        }
        timeout = time;
    }

    public Gauge getIndicator() {
        return indicator;
    }

    // A non-interactive Gauge without label, commands or layout that no Form or other Alert holds.
    public void setIndicator(Gauge g) {
        if (g != null && (g.interactive || g.owner != null || (g.alert != null && g.alert != this)
                || g.label != null || g.commands.size() != 0 || g.layout != Item.LAYOUT_DEFAULT)) {
            throw new IllegalArgumentException();
        }
        if (indicator != null) {
            indicator.alert = null;
        }
        indicator = g;
        if (g != null) {
            g.alert = this;
        }
        showIndicator();
    }

    // The indicator as it is now, on the Alert that is shown.
    void showIndicator() {
        if (isShown()) {
            NativeUI.alertSetIndicator(0, 0, indicator, true);
        }
    }

    int show() {
        int id = NativeUI.showAlert(this);
        if (indicator != null) {
            NativeUI.alertSetIndicator(0, 0, indicator, true);
        }
        return id;
    }
}
