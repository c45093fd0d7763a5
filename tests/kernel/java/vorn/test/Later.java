package vorn.test;

public class Later {
    public static int value = Integer.MAX + 2;
}
