package javax.microedition.lcdui;

// Something that can be shown on the display. This minimal form carries the title and the size;
// Screens, commands and tickers come with the native widgets.
public abstract class Displayable {
    String title;
    Display display;

    Displayable() {
    }

    public String getTitle() {
        return title;
    }

    public void setTitle(String s) {
        title = s;
    }

    public boolean isShown() {
        return display != null && display.current == this;
    }

    public int getWidth() {
        return DisplayDevice.current().width;
    }

    public int getHeight() {
        return DisplayDevice.current().canvasHeight;
    }

    // Shown or hidden by the display.
    void shown() {
    }

    void hidden() {
    }

    protected void sizeChanged(int w, int h) {
    }
}
