package com.vorn.zip;

import com.vorn.kernel.Finalizable;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;

// Reads raw deflate data (without zlib header) from another stream and gives the inflated bytes.
public final class InflaterInputStream extends InputStream implements Finalizable {
    // The native stream (0 once ended) and the bytes the last native call consumed and produced;
    // the natives read and write these fields by name.
    private int stream;
    private int consumed;
    private int produced;

    private final InputStream in;
    private final byte[] buffer;
    private int bufferStart;
    private int bufferEnd;
    private boolean inputEnded;
    private boolean finished;
    private byte[] single;

    public InflaterInputStream(InputStream in) {
        this(in, 512);
    }

    public InflaterInputStream(InputStream in, int bufferSize) {
        if (in == null) {
            throw new NullPointerException();
        }
        if (bufferSize <= 0) {
            throw new IllegalArgumentException();
        }
        this.in = in;
        buffer = new byte[bufferSize];
        stream = init();
        if (stream == 0) {
            throw new OutOfMemoryError();
        }
    }

    public int read() throws IOException {
        if (single == null) {
            single = new byte[1];
        }
        return read(single, 0, 1) < 0 ? -1 : single[0] & 0xff;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (stream == 0) {
            throw new IOException("closed");
        }
        if (len == 0) {
            return 0;
        }
        while (!finished) {
            if (bufferStart == bufferEnd && !inputEnded) {
                int n = in.read(buffer, 0, buffer.length);
                if (n < 0) {
                    inputEnded = true;
                } else {
                    bufferStart = 0;
                    bufferEnd = n;
                }
            }
            int result = inflate(stream, buffer, bufferStart, bufferEnd - bufferStart, b, off, len);
            bufferStart += consumed;
            if (result < 0) {
                throw new IOException("corrupt deflate data");
            }
            if (result > 0) {
                finished = true;
            }
            if (produced > 0) {
                return produced;
            }
            if (!finished && inputEnded && bufferStart == bufferEnd) {
                throw new EOFException();
            }
        }
        return -1;
    }

    public void close() throws IOException {
        if (stream != 0) {
            end(stream);
        }
        in.close();
    }

    // Frees the native stream of a stream that was never closed.
    public native void finalize();

    private static native int init();

    private native int inflate(int stream, byte[] input, int inputOffset, int inputLength, byte[] output,
            int outputOffset, int outputLength);

    private native int end(int stream);
}
