package com.vorn.io;

// Big5 with the ETEN extensions (Big5-HKSCS when encoding).
public class CharConvBIG5 extends CharConv {
    public CharConvBIG5() {
        super(950);
    }
}
