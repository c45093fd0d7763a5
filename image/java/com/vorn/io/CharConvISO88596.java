package com.vorn.io;

// ISO-8859-6.
public class CharConvISO88596 extends CharConv {
    public CharConvISO88596() {
        super(28596);
    }
}
