package vorn.mediaprobe;

// ClipMusic's MP3 at four volumes, the second play from half a second in (-1: muted at 100).
public class Mp3Music extends ClipMusic {
    public Mp3Music() {
        super("mp3", "/sine1k.mp3", "audio/mpeg", new int[] {100, 50, 0, -1}, new long[] {0, 500000, 0, 0});
    }
}
