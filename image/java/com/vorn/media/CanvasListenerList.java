package com.vorn.media;

import java.util.Vector;

// A Canvas's canvas listeners (the list behind Canvas.addCanvasListener, removeCanvasListener and
// fireVisibilityChanged). Neither the list nor its methods take a lock.
public final class CanvasListenerList {
    private Vector listeners;

    // Appends the listener (twice added, twice held), then tells it the canvas's position, size and
    // whether the canvas is shown now.
    public void add(VideoCanvas canvas, CanvasListener listener) {
        if (listener == null) {
            throw new NullPointerException();
        }
        if (listeners == null) {
            listeners = new Vector(10, 0);  // the array doubles when full
        }
        listeners.addElement(listener);
        int x = canvas.getX();
        int y = canvas.getY();
        int width = canvas.getWidth();
        int height = canvas.getHeight();
        listener.setLocationAndSize(canvas, x, y, width, height);
        listener.setVisible(canvas, canvas.isShownNow());
    }

    // Takes the first entry identical to the listener out.
    public void remove(CanvasListener listener) {
        if (listeners == null) {
            return;
        }
        for (int i = 0; i < listeners.size(); i++) {
            if (listeners.elementAt(i) == listener) {
                listeners.removeElementAt(i);
                return;
            }
        }
    }

    // The canvas moved or changed its size: every listener held now hears where it is and how
    // large.
    public void fireLocationAndSize(VideoCanvas canvas) {
        tell(canvas, true, false);
    }

    // Tells every listener held when the call starts.
    public void fireVisibilityChanged(VideoCanvas canvas, boolean visible) {
        tell(canvas, false, visible);
    }

    // One listener's exception does not keep the later ones from being told.
    private void tell(VideoCanvas canvas, boolean geometry, boolean visible) {
        if (listeners == null) {
            return;
        }
        Object[] now = new Object[listeners.size()];
        listeners.copyInto(now);
        for (int i = 0; i < now.length; i++) {
            try {
                CanvasListener l = (CanvasListener) now[i];
                if (geometry) {
                    l.setLocationAndSize(canvas, canvas.getX(), canvas.getY(), canvas.getWidth(), canvas.getHeight());
                } else {
                    l.setVisible(canvas, visible);
                }
            } catch (Throwable t) {
                // the next listener is still told
            }
        }
    }

    public int size() {
        return listeners == null ? 0 : listeners.size();
    }
}
