package vorn.test;

// An abstract class that implements an interface without its methods.
public abstract class Polygon implements Named {
    protected int size;

    public String name() {
        return "polygon";
    }

    public int perimeter() {
        return sides() * size;
    }
}
