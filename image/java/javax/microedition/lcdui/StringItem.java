package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An item of text, shown plain, as a hyperlink or as a button.
public class StringItem extends Item {
    String text;
    int appearance;

    public StringItem(String label, String text) {
        this(label, text, PLAIN);
    }

    public StringItem(String label, String text, int appearanceMode) {
        super(label);
        if (appearanceMode < PLAIN || appearanceMode > BUTTON) {
            throw new IllegalArgumentException();
        }
        this.text = text;
        this.appearance = appearanceMode;
    }

    public String getText() {
        return text;
    }

    public void setText(String text) {
        this.text = text;
        if (handle != 0) {
            NativeUI.stringItemSetText(handle, text);
        }
    }

    public int getAppearanceMode() {
        return appearance;
    }

    int createPeer() {
        return NativeUI.createStringItem(this);
    }
}
