// Classes named as the JVM names its primitive types (B C D F I J S Z) and void (V), in the
// default package, as obfuscators name classes: each has a field of the primitive type of its
// letter (int for V), an array of two of itself and sum(items, start), which takes an array of
// itself and a value of that type and adds the items' values to start (for Z, tells whether an odd
// number of them differs from start), so that descriptors such as ([LB;B)B hold the class and the
// primitive of one letter. Letters.main prints what they give on the JDK; the Letters MIDlet
// prints it on the phone.
public class Letters {
    public static void main(String[] args) {
        run();
    }

    static void run() {
        print("B", String.valueOf(B.sum(B.all, (byte) 1)), B.all, new B[1][1]);
        print("C", String.valueOf(C.sum(C.all, 'a')), C.all, new C[1][1]);
        print("D", String.valueOf(D.sum(D.all, 1.0)), D.all, new D[1][1]);
        print("F", String.valueOf(F.sum(F.all, 1.0f)), F.all, new F[1][1]);
        print("I", String.valueOf(I.sum(I.all, 1)), I.all, new I[1][1]);
        print("J", String.valueOf(J.sum(J.all, 1L)), J.all, new J[1][1]);
        print("S", String.valueOf(S.sum(S.all, (short) 1)), S.all, new S[1][1]);
        print("Z", String.valueOf(Z.sum(Z.all, true)), Z.all, new Z[1][1]);
        print("V", String.valueOf(V.sum(V.all, 1)), V.all, new V[1][1]);
    }

    // One line for a letter: what its class computes, and what Class.forName gives for the class,
    // an array of it, an array of those (each the Class of such an array made by new?) and an
    // array of the primitive type of its letter.
    private static void print(String letter, String computed, Object array, Object arrays) {
        System.out.println("letters: " + letter + " " + computed + ", " + named(letter, null) + ", "
                + named("[L" + letter + ";", array) + ", " + named("[[L" + letter + ";", arrays) + ", "
                + named("[" + letter, null));
    }

    private static String named(String name, Object instance) {
        try {
            Class c = Class.forName(name);
            return c.getName() + (c.isArray() ? " array" : "") + (instance == null ? "" : instance.getClass() == c ? " same" : " other");
        } catch (ClassNotFoundException e) {
            return name + " not found";
        }
    }
}

class B {
    static B[] all = {new B((byte) 2), new B((byte) -3)};
    byte value;

    B(byte value) {
        this.value = value;
    }

    static byte sum(B[] items, byte start) {
        byte sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = (byte) (sum + items[i].value);
        }
        return sum;
    }
}

class C {
    static C[] all = {new C('\u0001'), new C('\u0002')};
    char value;

    C(char value) {
        this.value = value;
    }

    static char sum(C[] items, char start) {
        char sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = (char) (sum + items[i].value);
        }
        return sum;
    }
}

class D {
    static D[] all = {new D(2.5), new D(-3.0)};
    double value;

    D(double value) {
        this.value = value;
    }

    static double sum(D[] items, double start) {
        double sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum + items[i].value;
        }
        return sum;
    }
}

class F {
    static F[] all = {new F(2.5f), new F(-3.25f)};
    float value;

    F(float value) {
        this.value = value;
    }

    static float sum(F[] items, float start) {
        float sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum + items[i].value;
        }
        return sum;
    }
}

class I {
    static I[] all = {new I(2), new I(-3)};
    int value;

    I(int value) {
        this.value = value;
    }

    static int sum(I[] items, int start) {
        int sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum + items[i].value;
        }
        return sum;
    }
}

class J {
    static J[] all = {new J(1L << 40), new J(-3L)};
    long value;

    J(long value) {
        this.value = value;
    }

    static long sum(J[] items, long start) {
        long sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum + items[i].value;
        }
        return sum;
    }
}

class S {
    static S[] all = {new S((short) 300), new S((short) -3)};
    short value;

    S(short value) {
        this.value = value;
    }

    static short sum(S[] items, short start) {
        short sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = (short) (sum + items[i].value);
        }
        return sum;
    }
}

class Z {
    static Z[] all = {new Z(true), new Z(false)};
    boolean value;

    Z(boolean value) {
        this.value = value;
    }

    static boolean sum(Z[] items, boolean start) {
        boolean sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum != items[i].value;
        }
        return sum;
    }
}

class V {
    static V[] all = {new V(2), new V(-3)};
    int value;

    V(int value) {
        this.value = value;
    }

    static int sum(V[] items, int start) {
        int sum = start;
        for (int i = 0; i < items.length; i++) {
            sum = sum + items[i].value;
        }
        return sum;
    }
}
