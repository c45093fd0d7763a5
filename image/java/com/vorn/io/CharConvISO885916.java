package com.vorn.io;

// ISO-8859-16.
public class CharConvISO885916 extends CharConv {
    public CharConvISO885916() {
        super(28606);
    }
}
