package vorn.test;

public class Deep3 extends Deep2 {
    public Object ref3;
}
