package vorn.engine;

// The static-initialiser section of the differential program: classes initialised at their first
// use (the initialising code calls each initialiser as a Java call), one a type of static field,
// one whose initialiser first uses another class, initialisers that throw (the class then fails
// every later use), classes reached through Class.forName, and constructors that the native of
// Class.newInstance calls, small ones, one with a loop and one that throws back through it. (An
// image that holds these classes runs their initialisers when it starts, before the section arms
// the ones that throw.)
public class ShapesStatics {
    static boolean armed;

    static class Ints {
        static int value;

        static {
            for (int i = 0; i < Shapes.INTS.length; i++) value = value * 31 + Shapes.INTS[i];
        }
    }

    static class Longs {
        static long value = Shapes.LONGS[7] * 3 + Shapes.LONGS[15];
    }

    static class Floats {
        static float value = Shapes.FLOATS[6] / 3f;
    }

    static class Doubles {
        static double value = Shapes.DOUBLES[14] * 1.5;
    }

    static class Refs {
        static String value = "s" + Shapes.INTS[13];
    }

    // Its initialiser uses Deeper, initialised from inside it.
    static class Chained {
        static long value = Longs.value ^ Deeper.value;
    }

    static class Deeper {
        static int value = Ints.value + 1;
    }

    // An initialiser that throws an exception: the first use fails with an Error, later ones with
    // NoClassDefFoundError.
    static class Broken {
        static int value;

        static {
            if (armed) throw new IllegalStateException("broken");
            value = 3;
        }
    }

    // One that throws an Error, which passes as thrown.
    static class BrokenByError {
        static int value;

        static {
            if (armed) throw new Error("broken by error");
            value = 4;
        }
    }

    // Reached through Class.forName, which initialises it.
    public static class Named {
        static int value;

        static {
            value = Shapes.INTS[5] * 11;
        }

        public int field = 6;

        public Named() {
        }
    }

    // Constructors of a few instructions, one that throws, and one whose class fails to initialise.
    public static class Small {
        public Small() {
        }
    }

    public static class Throws {
        public Throws() {
            if (Shapes.INTS[1] == 1) throw new IllegalArgumentException("thrown by a constructor");
        }
    }

    public static class BrokenNamed {
        static int value = armed ? Shapes.INTS[2] / Shapes.INTS[0] : 0;

        public BrokenNamed() {
        }
    }

    static void failed(Throwable t, int base) {
        if (t instanceof NoClassDefFoundError) Shapes.mix(base + 1);
        else if (t instanceof Error) Shapes.mix(base + 2);
        else if (t instanceof IllegalArgumentException) Shapes.mix(base + 3);
        else if (t instanceof ClassNotFoundException) Shapes.mix(base + 4);
        else Shapes.mix(base + 5);
        String message = t.getMessage();
        Shapes.mixI(message == null ? -1 : message.length());
    }

    static void run() {
        armed = true;
        Shapes.mixI(Ints.value);
        Shapes.mix(Longs.value);
        Shapes.mixF(Floats.value);
        Shapes.mixD(Doubles.value);
        Shapes.mixI(Refs.value.length());
        Shapes.mixI(Refs.value.hashCode());
        Shapes.mix(Chained.value);
        for (int i = 0; i < 3; i++) {
            try {
                Shapes.mixI(Broken.value);
            } catch (Throwable t) {
                failed(t, 3000);
            }
            try {
                Shapes.mixI(BrokenByError.value);
            } catch (Throwable t) {
                failed(t, 3100);
            }
        }
        try {
            Class c = Class.forName("vorn.engine.ShapesStatics$Named");
            Shapes.mixI(Named.value);
            Shapes.mixI(((Named) c.newInstance()).field);
            Shapes.mixB(Class.forName("vorn.engine.ShapesStatics$Small").newInstance() instanceof Small);
        } catch (Throwable t) {
            failed(t, 3200);
        }
        for (int i = 0; i < 2; i++) {
            try {
                Class.forName("vorn.engine.ShapesStatics$Throws").newInstance();
                Shapes.mix(3300);
            } catch (Throwable t) {
                failed(t, 3300);
            }
            try {
                Class.forName("vorn.engine.ShapesStatics$BrokenNamed").newInstance();
                Shapes.mix(3400);
            } catch (Throwable t) {
                failed(t, 3400);
            }
        }
        try {
            Class.forName("vorn.engine.ShapesStatics$Missing");
            Shapes.mix(3500);
        } catch (Throwable t) {
            failed(t, 3500);
        }
        Shapes.mixB(Shapes.Built.made > 0);
    }
}
