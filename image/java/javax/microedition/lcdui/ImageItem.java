package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An item that shows an image, plain, as a hyperlink or as a button.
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
        if (image != null && image.isMutable()) {
            image = Image.createImage(image);
        }
        this.image = image;
        this.layout = layout;
        this.altText = altText;
        this.appearance = appearanceMode;
    }

    public Image getImage() {
        return image;
    }

    public void setImage(Image img) {
        if (img != null && img.isMutable()) {
            img = Image.createImage(img);
        }
        image = img;
        if (handle != 0) {
            NativeUI.imageItemSetImage(handle, img);
        }
    }

    public String getAltText() {
        return altText;
    }

    public void setAltText(String text) {
        altText = text;
    }

    public int getAppearanceMode() {
        return appearance;
    }

    int createPeer() {
        return NativeUI.createImageItem(this);
    }
}
