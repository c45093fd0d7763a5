package vorn.test;

// Finalizable through a superinterface, below a plain class: Deep1's int 12, b 16, the link
// aligned to 20; 24 bytes.
public abstract class Handle extends Deep1 implements Resource {
    byte b;
}
