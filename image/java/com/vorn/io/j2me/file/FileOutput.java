package com.vorn.io.j2me.file;

import com.vorn.file.NativeFile;
import com.vorn.io.Slices;

import java.io.IOException;
import java.io.OutputStream;

// The output stream of a file connection: writes over the file from where it was opened, through a
// small buffer that flush and close write out. Flush and close also put the bytes on the disk, so
// that what a MIDlet wrote survives a power cut once either returns (IOException when that fails);
// a stream that wrote nothing since its last flush flushes nothing, so that closing a stream the
// MIDlet only opened costs nothing.
final class FileOutput extends OutputStream {
    private static final int BUFFER = 512;

    private final Protocol owner;
    private final NativeFile file;
    private final byte[] buffer = new byte[BUFFER];
    private int count;
    private boolean unflushed;  // bytes went to the file since it was last flushed
    private boolean closed;

    FileOutput(Protocol owner, NativeFile file) {
        this.owner = owner;
        this.file = file;
    }

    public synchronized void write(int b) throws IOException {
        checkOpen();
        if (count == BUFFER) {
            drain();
        }
        buffer[count++] = (byte) b;
    }

    public synchronized void write(byte[] b, int off, int len) throws IOException {
        Slices.check(b, off, len);
        checkOpen();
        if (len > BUFFER - count) {
            drain();
        }
        if (len >= BUFFER) {
            unflushed = true;
            file.write(b, off, len);
        } else {
            System.arraycopy(b, off, buffer, count, len);
            count += len;
        }
    }

    public synchronized void flush() throws IOException {
        checkOpen();
        drain();
        sync();
    }

    public synchronized void close() throws IOException {
        if (closed) {
            return;
        }
        try {
            drain();
            sync();
        } finally {
            closed = true;
            owner.streamClosed(this);
            file.close();
        }
    }

    // Writes out what the buffer holds; a refused write (the storage quota) loses it.
    private void drain() throws IOException {
        int n = count;
        count = 0;
        if (n > 0) {
            unflushed = true;
            file.write(buffer, 0, n);
        }
    }

    // Puts what was written on the disk.
    private void sync() throws IOException {
        if (unflushed) {
            file.flush();
            unflushed = false;
        }
    }

    private void checkOpen() throws IOException {
        if (closed) {
            throw new IOException("The stream is closed");
        }
    }
}
