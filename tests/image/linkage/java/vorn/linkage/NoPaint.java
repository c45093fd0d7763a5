package vorn.linkage;

import javax.microedition.lcdui.Canvas;

// A Canvas without paint (compiled against a Canvas whose paint is not abstract): it installs, and
// its paint throws AbstractMethodError when it is called.
public class NoPaint extends Canvas {
    public void draw() {
        paint(null);
    }
}
