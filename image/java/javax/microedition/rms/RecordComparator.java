package javax.microedition.rms;

// Orders two records of an enumeration by their bytes.
public interface RecordComparator {
    int EQUIVALENT = 0;
    int FOLLOWS = 1;
    int PRECEDES = -1;

    // PRECEDES when rec1 comes before rec2, FOLLOWS when after, EQUIVALENT when either order will do.
    int compare(byte[] rec1, byte[] rec2);
}
