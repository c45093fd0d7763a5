package com.vorn.io;

// ISO-8859-15.
public class CharConvISO885915 extends CharConv {
    public CharConvISO885915() {
        super(28605);
    }
}
