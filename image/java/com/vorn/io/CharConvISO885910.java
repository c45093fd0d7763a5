package com.vorn.io;

// ISO-8859-10 (page id 865 in this system, not the platform's DOS page).
public class CharConvISO885910 extends CharConv {
    public CharConvISO885910() {
        super(865);
    }
}
