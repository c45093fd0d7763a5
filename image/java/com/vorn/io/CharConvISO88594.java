package com.vorn.io;

// ISO-8859-4.
public class CharConvISO88594 extends CharConv {
    public CharConvISO88594() {
        super(28594);
    }
}
