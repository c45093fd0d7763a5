package vorn.mediaprobe;

// Loops half a second of a 440 Hz sine in PCM WAV (8,000 Hz, 16-bit mono).
public class LoopWav extends Loops {
    public LoopWav() {
        super("wav", null, "audio/x-wav");
    }
}
