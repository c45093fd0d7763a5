package javax.microedition.lcdui;

// The library's Display as a hostile suite's author would wish it: its private field made public
// here, so that the linkage suite compiles a read of it.
public class Display {
    public static Display display;
}
