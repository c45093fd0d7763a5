package com.vorn.io.j2me.file;

import com.vorn.file.NativeFile;
import com.vorn.io.Slices;

import java.io.IOException;
import java.io.InputStream;

// The input stream of a file connection: reads the file from its start.
final class FileInput extends InputStream {
    private final Protocol owner;
    private final NativeFile file;
    private final byte[] one = new byte[1];
    private long position;
    private boolean closed;

    FileInput(Protocol owner, NativeFile file) {
        this.owner = owner;
        this.file = file;
    }

    public synchronized int read() throws IOException {
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public synchronized int read(byte[] b, int off, int len) throws IOException {
        Slices.check(b, off, len);
        checkOpen();
        int n = file.read(b, off, len);
        if (n > 0) {
            position += n;
        }
        return n;
    }

    public synchronized long skip(long n) throws IOException {
        checkOpen();
        long skipped = Math.max(0, Math.min(n, NativeFile.size(file.getPath()) - position));
        if (skipped > 0) {
            file.seek((int) (position + skipped));
            position += skipped;
        }
        return skipped;
    }

    public synchronized int available() throws IOException {
        checkOpen();
        return (int) Math.max(0, Math.min(Integer.MAX_VALUE, NativeFile.size(file.getPath()) - position));
    }

    public synchronized void close() throws IOException {
        if (!closed) {
            closed = true;
            owner.streamClosed(this);
            file.close();
        }
    }

    private void checkOpen() throws IOException {
        if (closed) {
            throw new IOException("The stream is closed");
        }
    }
}
