package java.lang;

import com.vorn.io.ConsoleOutputStream;

import java.io.PrintStream;

public final class System {
    public static final PrintStream out = new PrintStream(new ConsoleOutputStream());
    public static final PrintStream err = out;

    private static final String PROXY_PASSWORD = "com.sun.midp.io.http.proxy.password";

    private System() {
    }

    public static native long currentTimeMillis();

    // See the copy rules of the kernel: null arrays NullPointerException; non-arrays and element
    // types that cannot hold each other ArrayStoreException; a bad range
    // ArrayIndexOutOfBoundsException; a reference that the destination cannot hold stops the copy
    // with ArrayStoreException after the elements before it.
    public static native void arraycopy(Object src, int srcPos, Object dst, int dstPos, int length);

    // 0 for null.
    public static native int identityHashCode(Object x);

    // The native property store first, then the class image's default table, so the native
    // defaults win. The data connection's proxy password is the HTTP connections' to read, never
    // a MIDlet's.
    public static String getProperty(String key) {
        if (key == null) {
            throw new NullPointerException();
        }
        if (key.length() == 0) {
            throw new IllegalArgumentException();
        }
        if (key.equals(PROXY_PASSWORD)) {
            return null;
        }
        String value = getNativeProperty(key);
        return value != null ? value : getDefaultProperty(key);
    }

    // The class image's default property table: String[] buckets by hashCode of the key, each
    // holding key, value, key, value...
    static String getDefaultProperty(String key) {
        String[][] table = defaultPropertyTable();
        if (table == null) {
            return null;
        }
        String[] bucket = table[key.hashCode() & (table.length - 1)];
        if (bucket != null) {
            for (int i = 0; i + 1 < bucket.length; i += 2) {
                if (key.equals(bucket[i])) {
                    return bucket[i + 1];
                }
            }
        }
        return null;
    }

    // A MIDlet does not end the VM: SecurityException, always (see Runtime.exit).
    public static void exit(int status) {
        Runtime.getRuntime().exit(status);
    }

    public static void gc() {
        Runtime.getRuntime().gc();
    }

    // The native property store; null when absent or when the key does not fit the store's
    // 128-byte name buffer.
    private static native String getNativeProperty(String key);

    private static native String[][] defaultPropertyTable();
}
