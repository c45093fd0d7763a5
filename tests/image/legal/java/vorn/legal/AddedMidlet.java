package vorn.legal;

// Added on the phone, and what the set-aside classes are as resources: none, as no class file is.
public class AddedMidlet extends Check {
    protected void check() throws Exception {
        Added.run();
        printResources("added resource",
                       new String[] {"/java/lang/Evil.class", "/javax/microedition/media/control/MidiControl.class"});
    }
}
