package java.lang.ref;

// The collector clears the referent of a reference whose referent is only reachable through
// references. The three int words after the referent are the collector's (list link, saved
// referent, work word): they are not traced.
public abstract class Reference {
    private Object referent;
    private int link;
    private int saved;
    private int work;

    Reference(Object referent) {
        this.referent = referent;
        register();
    }

    public Object get() {
        return referent;
    }

    public void clear() {
        referent = null;
    }

    // Puts this reference on the collector's list.
    private native void register();
}
