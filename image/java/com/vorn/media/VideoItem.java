package com.vorn.media;

import com.vorn.lcdui.ItemAccess;
import javax.microedition.lcdui.CustomItem;
import javax.microedition.lcdui.Graphics;

// The Item of a video shown in a Form (USE_GUI_PRIMITIVE): as large as the video's display size.
// Its window on the shown form holds the video window, which so scrolls with the item and goes
// when the form does; the item itself shows black beneath the video.
final class VideoItem extends CustomItem {
    private final VideoControlImpl control;

    VideoItem(VideoControlImpl control) {
        super(null);
        this.control = control;
    }

    // The display size changed: the form lays the item out again.
    void sizeChanged() {
        invalidate();
    }

    int window() {
        return ItemAccess.get().windowOf(this);
    }

    protected int getMinContentWidth() {
        return control.getDisplayWidth();
    }

    protected int getMinContentHeight() {
        return control.getDisplayHeight();
    }

    protected int getPrefContentWidth(int height) {
        return control.getDisplayWidth();
    }

    protected int getPrefContentHeight(int width) {
        return control.getDisplayHeight();
    }

    protected void paint(Graphics g, int w, int h) {
        g.setColor(0);
        g.fillRect(0, 0, w, h);
    }

    protected void showNotify() {
        control.itemShown(this, true);
    }

    protected void hideNotify() {
        control.itemShown(this, false);
    }
}
