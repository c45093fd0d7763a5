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

    int show() {
        return NativeUI.showAlert(this);
    }
}
