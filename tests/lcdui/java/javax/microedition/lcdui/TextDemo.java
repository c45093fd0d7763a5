package javax.microedition.lcdui;

import com.vorn.demo.TextPicture;

// The text picture the demo MIDlet shows, painted into a screen-sized Image for the tests: the
// Image and the records of its strings (see TextPicture).
public class TextDemo {
    static Image image;
    static int[] placed;

    public static Image paint(int width, int height) {
        image = Image.createImage(width, height);
        placed = TextPicture.paint(image.getGraphics(), width, height);
        return image;
    }

    public static int[] placed() {
        return placed;
    }
}
