package com.vorn.zip;

import com.vorn.kernel.Finalizable;
import java.io.IOException;
import java.io.OutputStream;

// Writes raw deflate data (without zlib header, 16 KB window, level 3) of what is written to it
// into another stream.
public final class DeflaterOutputStream extends OutputStream implements Finalizable {
    // zlib's flush values.
    private static final int NO_FLUSH = 0;
    private static final int SYNC_FLUSH = 2;
    private static final int FINISH = 4;

    // The native stream (0 once ended) and the bytes the last native call consumed and produced;
    // the natives read and write these fields by name.
    private int stream;
    private int consumed;
    private int produced;

    private final OutputStream out;
    private final byte[] buffer;
    private boolean finished;

    public DeflaterOutputStream(OutputStream out) {
        this(out, 512);
    }

    public DeflaterOutputStream(OutputStream out, int bufferSize) {
        if (out == null) {
            throw new NullPointerException();
        }
        if (bufferSize <= 0) {
            throw new IllegalArgumentException();
        }
        this.out = out;
        buffer = new byte[bufferSize];
        stream = init();
        if (stream == 0) {
            throw new OutOfMemoryError();
        }
    }

    public void write(int b) throws IOException {
        write(new byte[] {(byte) b}, 0, 1);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        ensureOpen();
        while (len > 0) {
            step(b, off, len, NO_FLUSH);
            off += consumed;
            len -= consumed;
        }
    }

    // Writes out everything deflated so far, ending on a byte boundary.
    public void flush() throws IOException {
        ensureOpen();
        do {
            step(buffer, 0, 0, SYNC_FLUSH);
        } while (produced == buffer.length);
        out.flush();
    }

    // Ends the deflate data; nothing more can be written.
    public void finish() throws IOException {
        ensureOpen();
        while (step(buffer, 0, 0, FINISH) == 0) {
        }
        finished = true;
    }

    public void close() throws IOException {
        if (stream != 0) {
            try {
                if (!finished) {
                    finish();
                }
            } finally {
                end(stream);
            }
        }
        out.close();
    }

    // Frees the native stream of a stream that was never closed.
    public native void finalize();

    private void ensureOpen() throws IOException {
        if (stream == 0 || finished) {
            throw new IOException("closed");
        }
    }

    // One deflate step; what it produced goes to the underlying stream. 1 when the data has ended.
    private int step(byte[] input, int offset, int length, int flush) throws IOException {
        int result = deflate(stream, input, offset, length, buffer, 0, buffer.length, flush);
        if (result < 0) {
            throw new IOException("deflate failed");
        }
        if (produced > 0) {
            out.write(buffer, 0, produced);
        }
        return result;
    }

    private static native int init();

    private native int deflate(int stream, byte[] input, int inputOffset, int inputLength, byte[] output,
            int outputOffset, int outputLength, int flush);

    private native int end(int stream);
}
