package vorn.legal;

// SwitchShapes on the phone.
public class SwitchesMidlet extends Check {
    protected void check() {
        SwitchShapes.run();
    }
}
