package com.vorn.io;

// ISO-8859-7, 1987 edition.
public class CharConvISO88597 extends CharConv {
    public CharConvISO88597() {
        super(28597);
    }
}
