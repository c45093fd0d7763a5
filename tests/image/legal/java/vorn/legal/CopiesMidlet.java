package vorn.legal;

// Copies on the phone, and what the JAR's copies are as resources: none, as no class file is.
public class CopiesMidlet extends Check {
    protected void check() throws Exception {
        Copies.run();
        printResources("copied resource", new String[] {"/java/lang/Math.class", "/java/lang/NoClassDefFoundError.class"});
    }
}
