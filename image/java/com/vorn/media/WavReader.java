package com.vorn.media;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

// Reads a RIFF WAVE stream's header up to its sample data. PCM content then gives its format and
// its samples; for anything else the bytes read so far are kept, so the whole file can go on to a
// media graph.
final class WavReader {
    private static final int MAX_FORMAT = 1024;

    private final InputStream in;
    private final ByteArrayOutputStream head = new ByteArrayOutputStream();
    private long dataLeft;
    private long riffLeft;  // what the RIFF file holds after the bytes read
    int channels;
    int sampleRate;
    int bitsPerSample;

    WavReader(InputStream in) {
        this.in = in;
    }

    // True when the stream holds PCM samples, now next to be read.
    boolean readHeader() throws IOException {
        byte[] riff = new byte[12];
        if (!readFully(riff, 12) || !tag(riff, 0, "RIFF") || !tag(riff, 8, "WAVE")) {
            return false;
        }
        riffLeft = le32(riff, 4) - 4;
        boolean haveFormat = false;
        byte[] chunk = new byte[8];
        while (readFully(chunk, 8)) {
            long size = le32(chunk, 4);
            riffLeft -= 8;
            if (tag(chunk, 0, "fmt ")) {
                if (size < 16 || size > MAX_FORMAT) {
                    return false;
                }
                byte[] format = new byte[(int) size + (int) (size & 1)];
                if (!readFully(format, format.length) || (int) le16(format, 0) != 1) {
                    return false;
                }
                riffLeft -= format.length;
                channels = (int) le16(format, 2);
                sampleRate = (int) le32(format, 4);
                bitsPerSample = (int) le16(format, 14);
                haveFormat = true;
            } else if (tag(chunk, 0, "data")) {
                dataLeft = size;
                riffLeft -= size + (size & 1);
                return haveFormat;
            } else if (!skip(size + (size & 1))) {
                return false;
            } else {
                riffLeft -= size + (size & 1);
            }
        }
        return false;
    }

    // Fills the buffer with samples (less only at their end): the number read, 0 at the end.
    int readData(byte[] buffer) throws IOException {
        int want = dataLeft < buffer.length ? (int) dataLeft : buffer.length;
        int n = PlayerImpl.fill(in, buffer, want);
        dataLeft -= n;
        return n;
    }

    // Reads what the RIFF file holds after the samples (its other chunks), up to the stream's end:
    // nothing beyond the file, so a stream that stays open after it is not waited for.
    void readRest(byte[] buffer) throws IOException {
        while (riffLeft > 0) {
            int n = PlayerImpl.fill(in, buffer, riffLeft < buffer.length ? (int) riffLeft : buffer.length);
            if (n <= 0) {
                return;
            }
            riffLeft -= n;
        }
    }

    byte[] headerBytes() {
        return head.toByteArray();
    }

    private boolean readFully(byte[] b, int count) throws IOException {
        int n = 0;
        while (n < count) {
            int r = in.read(b, n, count - n);
            if (r < 0) {
                break;
            }
            n += r;
        }
        head.write(b, 0, n);
        return n == count;
    }

    private boolean skip(long count) throws IOException {
        byte[] b = new byte[512];
        while (count > 0) {
            int n = count < b.length ? (int) count : b.length;
            if (!readFully(b, n)) {
                return false;
            }
            count -= n;
        }
        return true;
    }

    private static boolean tag(byte[] b, int at, String name) {
        for (int i = 0; i < 4; i++) {
            if (b[at + i] != (byte) name.charAt(i)) {
                return false;
            }
        }
        return true;
    }

    private static long le16(byte[] b, int at) {
        return (b[at] & 0xFF) | (b[at + 1] & 0xFF) << 8;
    }

    private static long le32(byte[] b, int at) {
        return le16(b, at) | le16(b, at + 2) << 16;
    }
}
