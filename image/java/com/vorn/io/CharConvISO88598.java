package com.vorn.io;

// ISO-8859-8.
public class CharConvISO88598 extends CharConv {
    public CharConvISO88598() {
        super(28598);
    }
}
