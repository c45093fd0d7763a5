package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An item of text, shown plain, as a hyperlink or as a button. Its font is kept for the MIDlet;
// the form window draws its text in the item font.
public class StringItem extends Item {
    String text;
    int appearance;
    private Font font = Font.getDefaultFont();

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
        synchronized (Display.LOCK) {
            this.text = text;
            if (handle != 0) {
                NativeUI.stringItemSetText(handle, text);
            }
        }
    }

    public int getAppearanceMode() {
        return appearance;
    }

    // null: the default font.
    public void setFont(Font font) {
        this.font = font == null ? Font.getDefaultFont() : font;
        NativeUI.stringItemFontChanged();
    }

    public Font getFont() {
        return font;
    }

    public void setPreferredSize(int width, int height) {
        super.setPreferredSize(width, height);
        NativeUI.itemLayoutChanged();
    }

    // Its text, wrapped at the form's width.
    long size(boolean preferred) {
        return size(KIND_STRING_ITEM, text, appearance, 0, 0);
    }

    int createPeer() {
        return NativeUI.createStringItem(this);
    }
}
