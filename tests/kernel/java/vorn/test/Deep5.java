package vorn.test;

public class Deep5 extends Deep4 {
    public Object ref5;
}
