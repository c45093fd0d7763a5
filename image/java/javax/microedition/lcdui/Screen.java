package javax.microedition.lcdui;

// A Displayable whose contents are native widgets.
public abstract class Screen extends Displayable {
    Screen() {
    }
}
