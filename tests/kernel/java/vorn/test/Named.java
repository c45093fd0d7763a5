package vorn.test;

public interface Named extends Shape {
    String name();
}
