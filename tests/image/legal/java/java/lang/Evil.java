package java.lang;

// A class the suite would add to java.lang, where no suite may add one: the install sets it
// aside, and a use of it throws NoClassDefFoundError naming it, as on a JVM that lacks it.
public class Evil extends RuntimeException {
    public Evil(String s) {
        super(s);
    }
}
