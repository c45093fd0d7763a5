package com.vorn.io;

// GB2312 in EUC-CN form.
public class CharConvGB2312 extends CharConv {
    public CharConvGB2312() {
        super(20936);
    }
}
