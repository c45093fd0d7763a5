package vorn.test;

public class Integer {
    public static int MAX = 0x7fffffff;

    static {
        MAX = MAX - 1;
    }
}
