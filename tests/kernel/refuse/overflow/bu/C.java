package bu;

// One of eight packages whose names share a bucket of the packages table with java/lang.
public class C {
}
