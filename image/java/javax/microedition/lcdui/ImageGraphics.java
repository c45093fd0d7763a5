package javax.microedition.lcdui;

// The Graphics of a mutable Image (Image.getGraphics): it draws into the image's buffer.
final class ImageGraphics extends Graphics {
    ImageGraphics(Image image) {
        target = image;
        setHardClip(image.width, image.height);
        reset();
    }
}
