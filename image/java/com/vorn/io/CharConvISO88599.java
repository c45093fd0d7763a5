package com.vorn.io;

// ISO-8859-9.
public class CharConvISO88599 extends CharConv {
    public CharConvISO88599() {
        super(28599);
    }
}
