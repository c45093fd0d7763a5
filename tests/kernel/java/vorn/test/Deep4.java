package vorn.test;

public class Deep4 extends Deep3 {
    public Object ref4;
}
