package com.vorn.io;

// ISO-8859-3.
public class CharConvISO88593 extends CharConv {
    public CharConvISO88593() {
        super(28593);
    }
}
