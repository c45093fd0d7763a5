package javax.microedition.lcdui;

// What the LCDUI knows of the display and its keys: the geometry and capabilities that
// getDisplayInfo fills in (fields in its order), and the MIDP key-code maps.
final class DisplayDevice {
    int width;
    int canvasHeight;
    int fullScreenWidth;
    int fullScreenHeight;
    boolean pointerEvents;
    boolean doubleBuffered;
    boolean pointerMotionEvents;
    boolean repeatEvents;
    int background;
    int depth;
    boolean isColor;
    boolean displayFlag1;
    boolean displayFlag2;
    boolean displayFlag3;
    boolean displayFlag4;

    // The display as it is now.
    static DisplayDevice current() {
        DisplayDevice d = new DisplayDevice();
        getDisplayInfo(d);
        return d;
    }

    private static native void getDisplayInfo(DisplayDevice info);

    // The key code of a game action; 0 for none.
    static native int getKeyCode(int gameAction);

    // The game action of a key code (0 for none); IllegalArgumentException for an invalid code.
    static native int getGameAction(int keyCode);

    // The name of a key; IllegalArgumentException for an invalid code.
    static native String getKeyName(int keyCode);

    // Does nothing.
    static native void nop(int value);
}
