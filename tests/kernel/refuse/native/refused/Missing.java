package refused;

// A native whose function no library defines.
public class Missing {
    public static native int nowhere(int n);
}
