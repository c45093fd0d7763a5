package vorn.test;

public interface Shape {
    int area();

    int sides();
}
