package vorn.suite;

// A piece of work whose result is a line of text.
public interface Job {
    String run();
}
