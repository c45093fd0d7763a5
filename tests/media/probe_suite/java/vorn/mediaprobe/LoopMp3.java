package vorn.mediaprobe;

// Loops the one-second 1 kHz MP3.
public class LoopMp3 extends Loops {
    public LoopMp3() {
        super("mp3", "/sine1k.mp3", "audio/mpeg");
    }
}
