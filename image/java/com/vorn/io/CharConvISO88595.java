package com.vorn.io;

// ISO-8859-5.
public class CharConvISO88595 extends CharConv {
    public CharConvISO88595() {
        super(28595);
    }
}
