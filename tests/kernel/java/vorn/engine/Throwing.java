package vorn.engine;

import com.vorn.kernel.Finalizable;

// A finalizer that throws: the collector drops the exception and goes on with the others.
public class Throwing implements Finalizable {
    static int runs;

    public void finalize() {
        runs++;
        throw new IllegalStateException();
    }

    public static int make() {
        for (int i = 0; i < 3; i++) {
            new Throwing();
        }
        return 0;
    }

    public static int runs() {
        return runs;
    }
}
