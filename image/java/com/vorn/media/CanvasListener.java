package com.vorn.media;

// What a Canvas tells the video controls shown on it (Canvas.addCanvasListener): where it is, how
// large it is, and whether it is shown.
public interface CanvasListener {
    void setLocationAndSize(Object canvas, int x, int y, int width, int height);

    void setVisible(Object canvas, boolean visible);
}
