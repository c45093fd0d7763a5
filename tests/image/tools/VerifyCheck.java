// Loads classes with the JDK's verifier and says what it made of each, for the verifier tests to
// compare with vorn's: one line a class, "<name> ok", "<name> missing <class>"
// (NoClassDefFoundError while it was linked) or "<name> refused <error>" (any other LinkageError:
// VerifyError, ClassFormatError, IncompatibleClassChangeError for a final class or method).
//
//   java -Xverify:all -cp <this folder>:<classes> VerifyCheck <binary names...>
public final class VerifyCheck {
    public static void main(String[] args) {
        ClassLoader loader = VerifyCheck.class.getClassLoader();
        for (String name : args) {
            String verdict;
            try {
                // Initialising a class links it, and linking verifies it.
                Class.forName(name, true, loader);
                verdict = "ok";
            } catch (NoClassDefFoundError e) {
                verdict = "missing " + e.getMessage();
            } catch (LinkageError e) {
                verdict = "refused " + e;
            } catch (Throwable t) {
                verdict = "other " + t;
            }
            System.out.println(name + " " + verdict.replace('\n', ' '));
        }
    }
}
