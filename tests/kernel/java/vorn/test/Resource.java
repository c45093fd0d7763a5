package vorn.test;

import com.vorn.kernel.Finalizable;

// Finalizable through a superinterface.
public interface Resource extends Finalizable {
}
