package com.vorn.io.j2me.file;

import com.vorn.file.NativeFile;
import com.vorn.io.Slices;

import java.io.IOException;
import java.io.OutputStream;

// The output stream of a file connection: writes over the file from where it was opened, through a
// small buffer that flush and close write out. Flush and close also put the bytes on the disk, so
// that what a MIDlet wrote survives a power cut once either returns (IOException when that fails);
// a stream that wrote nothing since its last flush flushes nothing, so that closing a stream the
// MIDlet only opened costs nothing. A flush or close that cannot put the bytes on the disk takes
// back what it wrote out of the buffer (the bytes it wrote over and the file's length are as
// before it, the buffer as it was), so that the call that failed changed nothing; bytes that went
// to the file before it (a write past the buffer) were the file's already.
final class FileOutput extends OutputStream {
    private static final int BUFFER = 512;

    private final Protocol owner;
    private final NativeFile file;
    private final byte[] buffer = new byte[BUFFER];
    private int count;
    private int position;       // where the next byte goes in the file
    private boolean unflushed;  // bytes went to the file since it was last flushed
    private boolean closed;

    FileOutput(Protocol owner, NativeFile file, int position) {
        this.owner = owner;
        this.file = file;
        this.position = position;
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
            position += len;
        } else {
            System.arraycopy(b, off, buffer, count, len);
            count += len;
        }
    }

    public synchronized void flush() throws IOException {
        checkOpen();
        putOnDisk();
    }

    public synchronized void close() throws IOException {
        if (closed) {
            return;
        }
        try {
            putOnDisk();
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
            position += n;
        }
    }

    // Writes out the buffer and puts what was written on the disk; when the flush fails, what the
    // buffer wrote is taken back (see above) and the buffer holds it again.
    private void putOnDisk() throws IOException {
        if (count == 0 && !unflushed) {
            return;
        }
        int at = position;
        int n = count;
        int size = NativeFile.size(file.getPath());
        byte[] over = null;
        if (n > 0 && size > at) {
            over = new byte[Math.min(n, size - at)];
            file.seek(at);
            int got = 0;
            for (int r; got < over.length && (r = file.read(over, got, over.length - got)) > 0;) {
                got += r;
            }
            file.seek(at);
        }
        drain();
        try {
            file.flush();
            unflushed = false;
        } catch (IOException e) {
            if (n > 0 && size >= 0) {
                try {
                    file.seek(at);
                    if (over != null) {
                        file.write(over, 0, over.length);
                    }
                    file.truncate(size);
                    file.seek(at);
                    position = at;
                    count = n;
                } catch (IOException notBack) {
                    // the buffer's bytes stay in the file
                }
            }
            throw e;
        }
    }

    private void checkOpen() throws IOException {
        if (closed) {
            throw new IOException("The stream is closed");
        }
    }
}
