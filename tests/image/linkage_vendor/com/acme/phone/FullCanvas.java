package com.acme.phone;

import javax.microedition.lcdui.Canvas;

// A vendor's full-screen Canvas, which games of that vendor's phones extend.
public abstract class FullCanvas extends Canvas {
    protected FullCanvas() {
    }
}
