package com.acme.phone;

// A vendor's API that other phones carry and this one lacks: the linkage suite is compiled against
// it, and its JAR does not hold it.
public final class Lights {
    private Lights() {
    }

    public static void setLights(int which, int level) {
    }
}
