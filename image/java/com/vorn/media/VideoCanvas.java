package com.vorn.media;

// A Canvas as a video control shows its video on it (USE_DIRECT_VIDEO): its position and size, the
// first-field test (whether it is shown at this moment), and its canvas listeners.
public interface VideoCanvas {
    int getX();

    int getY();

    int getWidth();

    int getHeight();

    boolean isShownNow();

    void addCanvasListener(CanvasListener listener);

    void removeCanvasListener(CanvasListener listener);
}
