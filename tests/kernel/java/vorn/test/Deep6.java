package vorn.test;

public class Deep6 extends Deep5 {
    public Object ref6;
}
