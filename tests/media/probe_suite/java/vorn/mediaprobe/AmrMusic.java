package vorn.mediaprobe;

// ClipMusic's AMR once at volume 100.
public class AmrMusic extends ClipMusic {
    public AmrMusic() {
        super("amr", "/sine440.amr", "audio/amr", new int[] {100}, new long[] {0});
    }
}
