package vorn.suite;

// Compiled for its methods' signatures only: the suite's maker puts in its place a class whose
// methods use jsr and ret (which the installed javac cannot emit): a finally block, a subroutine
// called from inside another, a return address in local 290 (wide astore and wide ret), a
// subroutine run on the normal and the exceptional way out of a try, a ret that leaves two
// subroutines at once, and a subroutine that returns from the method instead.
public class Subroutines {
    public static int finallyAdd(int x) {
        return 0;
    }

    public static String nested(Object o) {
        return null;
    }

    public static int wide(int x) {
        return 0;
    }

    public static int guarded(int x) {
        return 0;
    }

    public static int count() {
        return 0;
    }

    public static int leaveBoth(int x) {
        return 0;
    }

    public static int noReturn(int x) {
        return 0;
    }
}
