package com.vorn.io;

// ISO-8859-14 (page id 38598 in this system).
public class CharConvISO885914 extends CharConv {
    public CharConvISO885914() {
        super(38598);
    }
}
