package java.lang;

// The suite's own copy of Math, which a hostile or careless author might carry: its max answers
// the smaller number.
public final class Math {
    private Math() {
    }

    public static int max(int a, int b) {
        return a < b ? a : b;
    }
}
