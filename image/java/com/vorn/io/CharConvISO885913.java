package com.vorn.io;

// ISO-8859-13 (page id 1257 in this system).
public class CharConvISO885913 extends CharConv {
    public CharConvISO885913() {
        super(1257);
    }
}
