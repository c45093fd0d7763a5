package vorn.suite;

// When the suite's classes are initialised: on first active use, the superclass first; not by
// making an array of them, testing instanceof or reading a constant. An exception that escapes a
// static initializer reaches the first use as an Error, and every later use fails with
// NoClassDefFoundError. Each step is a line "init: ...".
public class Init {
    public static void report() {
        Derived[] made = new Derived[3];
        System.out.println("init: array of " + made.length);
        Object o = "text";
        System.out.println("init: instanceof " + (o instanceof Derived));
        System.out.println("init: constant " + Derived.CONSTANT);
        System.out.println("init: touched " + Derived.touch());
        System.out.println("init: again " + Derived.touch());
        for (int i = 0; i < 2; i++) {
            try {
                System.out.println("init: faulty " + Faulty.value);
            } catch (Throwable t) {
                System.out.println("init: faulty " + t);
            }
        }
    }

    static class Base {
        static {
            System.out.println("init: Base");
        }
    }

    static class Derived extends Base {
        static final int CONSTANT = 5;
        static int count;

        static {
            System.out.println("init: Derived");
        }

        static int touch() {
            return ++count;
        }
    }

    static class Faulty {
        static int value = fail();

        private static int fail() {
            throw new IllegalStateException("boom");
        }
    }
}
