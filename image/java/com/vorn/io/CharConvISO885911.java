package com.vorn.io;

// ISO-8859-11 (page id 874 in this system).
public class CharConvISO885911 extends CharConv {
    public CharConvISO885911() {
        super(874);
    }
}
