package vorn.mediaprobe;

// Music's tone sequence and a sound effect side by side.
public class SideBySide extends Music {
    public SideBySide() {
        super(SIDE_BY_SIDE);
    }
}
