package com.vorn.ams;

// Texts of the language resource module, in the device's UI language.
public final class Resources {
    private Resources() {
    }

    // String kind x 1000 + n (kinds 2, 3, 4, 6 and 7); "<unknown>" when there is none.
    public static native String getLocalizedString(int kind, int n);
}
