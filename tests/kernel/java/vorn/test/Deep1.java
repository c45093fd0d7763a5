package vorn.test;

// A chain six classes deep below java/lang/Object: the display keeps the first four levels.
public class Deep1 {
    public int one;
}
