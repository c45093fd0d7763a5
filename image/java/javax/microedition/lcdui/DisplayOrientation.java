package javax.microedition.lcdui;

// The display's orientation as the port reads it, and the orientation events it can be asked to
// post into the input queue (system events 0x69 + 0x1000 x index).
final class DisplayOrientation {
    // 0 to 3 for 0, 90, 180 and 270 degrees, written by getOrientation; the first field, where the
    // native stores it.
    int index;

    // The orientation in degrees; its index goes into the holder.
    static native int getOrientation(DisplayOrientation holder);

    // Posts the orientation event of an index 0 to 3 and returns 1; any other index returns 0.
    static native int setOrientation(int index);
}
