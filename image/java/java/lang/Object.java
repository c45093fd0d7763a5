package java.lang;

public class Object {
    public Object() {
    }

    // Virtual slots 0, 1 and 2 of every class: hashCode, equals, toString.
    public native int hashCode();

    public boolean equals(Object obj) {
        return this == obj;
    }

    public String toString() {
        return getClass().getName().concat("@").concat(Integer.toHexString(hashCode()));
    }

    public final native Class getClass();

    public final native void notify();

    public final native void notifyAll();

    public final void wait(long timeout) throws InterruptedException {
        com.vorn.kernel.Scheduler.waitOn(this, timeout, 0);
    }

    public final void wait(long timeout, int nanos) throws InterruptedException {
        com.vorn.kernel.Scheduler.waitOn(this, timeout, nanos);
    }

    public final void wait() throws InterruptedException {
        com.vorn.kernel.Scheduler.waitOn(this, 0, 0);
    }
}
