package vorn.mediaprobe;

// Music's tone sequence at four volumes.
public class ToneMusic extends Music {
    public ToneMusic() {
        super(TONES);
    }
}
