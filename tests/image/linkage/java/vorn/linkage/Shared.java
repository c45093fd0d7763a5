package vorn.linkage;

// State that the suite's MIDlets share within one VM run.
public class Shared {
    public static int count;
    public static Thread ticker;

    public Shared() {
    }
}
