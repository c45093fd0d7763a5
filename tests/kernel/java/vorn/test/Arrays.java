package vorn.test;

// Arrays the kernel allocates itself (the run-time tables of the class dictionary).
public class Arrays {
    public byte[] bytes;
    public char[] chars;
    public int[] ints;
    public Object[] objects;
}
