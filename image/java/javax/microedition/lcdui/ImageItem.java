package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An item that shows an image, plain, as a hyperlink or as a button. A mutable image is shown as
// it was when it was given.
public class ImageItem extends Item {
    Image image;
    String altText;
    int appearance;

    public ImageItem(String label, Image img, int layout, String altText) {
        this(label, img, layout, altText, PLAIN);
    }

    public ImageItem(String label, Image image, int layout, String altText, int appearanceMode) {
        super(label);
        if (appearanceMode < PLAIN || appearanceMode > BUTTON) {
            throw new IllegalArgumentException();
        }
        this.image = Image.snapshot(image);
        this.layout = checkedLayout(layout);
        this.altText = altText;
        this.appearance = appearanceMode;
    }

    public Image getImage() {
        return image;
    }

    public void setImage(Image img) {
        synchronized (Display.LOCK) {
            image = Image.snapshot(img);
            if (handle != 0) {
                NativeUI.imageItemSetImage(handle, image);
            }
        }
    }

    public String getAltText() {
        return altText;
    }

    public void setAltText(String text) {
        altText = text;
        NativeUI.imageItemAltTextChanged();
    }

    public int getLayout() {
        return super.getLayout();
    }

    public void setLayout(int layout) {
        super.setLayout(layout);
    }

    public int getAppearanceMode() {
        return appearance;
    }

    // The image is the content (a button's in its frame).
    long size(boolean preferred) {
        Image i = image;
        return size(KIND_IMAGE_ITEM, null, appearance, i == null ? 0 : i.getWidth(), i == null ? 0 : i.getHeight());
    }

    int createPeer() {
        return NativeUI.createImageItem(this);
    }
}
