package com.vorn.io;

// ISO-8859-2.
public class CharConvISO88592 extends CharConv {
    public CharConvISO88592() {
        super(28592);
    }
}
