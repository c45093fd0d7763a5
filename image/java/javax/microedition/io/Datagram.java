package javax.microedition.io;

import java.io.DataInput;
import java.io.DataOutput;

// A packet of a datagram connection with its address; reading and writing go through its buffer.
public interface Datagram extends DataInput, DataOutput {
    String getAddress();

    byte[] getData();

    int getLength();

    int getOffset();

    void setAddress(String addr) throws java.io.IOException;

    void setAddress(Datagram reference);

    void setLength(int len);

    void setData(byte[] buffer, int offset, int len);

    void reset();
}
