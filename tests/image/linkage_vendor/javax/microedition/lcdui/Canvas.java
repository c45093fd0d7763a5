package javax.microedition.lcdui;

// The library's Canvas as an old toolkit might have had it: paint not abstract, so that the linkage
// suite's NoPaint compiles without one. The library's own Canvas declares paint abstract.
public abstract class Canvas {
    protected Canvas() {
    }

    protected void paint(Graphics g) {
    }
}
