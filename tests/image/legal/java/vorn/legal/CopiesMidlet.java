package vorn.legal;

// Copies on the phone, and what the JAR's copies are as resources: none, as no class file is.
public class CopiesMidlet extends Check {
    protected void check() throws Exception {
        Copies.run();
        String[] names = {"/java/lang/Math.class", "/java/lang/NoClassDefFoundError.class"};
        for (int i = 0; i < names.length; i++) {
            System.out.println("copied resource: " + names[i] + " " + getClass().getResourceAsStream(names[i]));
        }
    }
}
