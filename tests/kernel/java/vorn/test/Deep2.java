package vorn.test;

public class Deep2 extends Deep1 {
    public Object ref2;
}
