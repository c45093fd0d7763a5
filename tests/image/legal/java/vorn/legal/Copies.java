package vorn.legal;

// The JAR carries its own copies of two java.lang classes: NoClassDefFoundError, as suites made
// for CLDC 1.0 phones carry it, and a Math whose max answers the smaller number. The suite runs
// with the library's classes, as the JDK runs it with its own: the error says its message, max
// the larger number. Copies.main prints it on the JDK; the Copies MIDlet on the phone.
public class Copies {
    public static void main(String[] args) throws Exception {
        run();
    }

    static void run() throws Exception {
        try {
            throw new NoClassDefFoundError("bundled");
        } catch (Error e) {
            System.out.println("copies: " + e);
        }
        System.out.println("copies: max " + Math.max(3, 7));
        Class c = Class.forName("java.lang.Math");
        System.out.println("copies: " + c.getName() + " " + (c == Math.class));
    }
}
