package vorn.test;

// Fields of every width in declaration order, references among them, statics and constants.
public class Mixed extends Deep1 {
    public byte b;
    public Object r1;
    public long l;
    public char c;
    public String s;
    public short sh;
    public int[] ints;
    public boolean z;
    public double d;

    public static Object staticRef;
    public static String staticString;
    public static int staticInt;
    public static long staticLong;
    public static final int CONSTANT = 42;
    public static final long WIDE_CONSTANT = 0x123456789aL;
    public static final String TEXT = "Hello, image";
}
