package javax.microedition.io;

// A stream connection whose content has a type, an encoding and a length.
public interface ContentConnection extends StreamConnection {
    String getType();

    String getEncoding();

    // The length of the content in bytes, -1 when it is not known.
    long getLength();
}
