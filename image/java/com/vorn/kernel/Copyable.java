package com.vorn.kernel;

// Marks classes whose instances may travel in upcall events to listeners of other tasks: the
// dispatcher gives each listener a copy made field by field, with deep copies of the references.
public interface Copyable {
}
