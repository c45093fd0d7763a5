package vorn.mediaprobe;

// A sound turned down while it plays.
public class LevelChange extends Music {
    public LevelChange() {
        super(LEVEL_CHANGE);
    }
}
