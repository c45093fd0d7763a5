package com.vorn.media;

import com.vorn.file.NativeFile;
import java.io.IOException;
import javax.microedition.media.control.MetaDataControl;

// The tags of media content, read as its bytes go by: the INFO list of a RIFF WAVE file, an ID3v2
// tag at the start of a file (versions 2.2 to 2.4), and an ID3v1 tag in the last 128 bytes of any
// other file. It keeps only the bytes it needs: each structure it walks asks for the bytes at a
// position (next()), and the bytes it is given elsewhere pass by; a file can be read by seeking to
// those positions. Every size read from the content is checked against what holds it, and the
// walk ends at the first structure that does not fit.
final class MediaTags {
    static final String[] KEYS = {
        MetaDataControl.AUTHOR_KEY, MetaDataControl.COPYRIGHT_KEY, MetaDataControl.DATE_KEY, MetaDataControl.TITLE_KEY,
    };
    private static final int AUTHOR = 0;
    private static final int COPYRIGHT = 1;
    private static final int DATE = 2;
    private static final int TITLE = 3;

    // The longest structure kept to be read (a RIFF list, an ID3 frame); longer ones are passed by.
    private static final int MAX_KEPT = 65536;
    // The most chunks or frames walked: a file of tiny ones is not read to its end for its tags.
    private static final int MAX_STEPS = 1024;
    // The longest value kept, in characters.
    private static final int MAX_VALUE = 1024;
    private static final int V1_SIZE = 128;

    // What the wanted bytes are.
    private static final int HEAD = 0;          // the first 12 bytes
    private static final int RIFF_CHUNK = 1;    // a chunk's id and size
    private static final int RIFF_LIST = 2;     // a LIST chunk's body
    private static final int ID3_EXTENDED = 3;  // the size of an ID3v2 extended header
    private static final int ID3_FRAME = 4;     // an ID3v2 frame's header
    private static final int ID3_BODY = 5;      // an ID3v2 frame's body

    private final String[] values = new String[KEYS.length];

    // The bytes wanted next: `want.length` bytes from `wantAt` (-1: none), for `purpose`.
    private long wantAt;  // 0 at first: the head
    private byte[] want = new byte[12];
    private int wanted;
    private int purpose = HEAD;
    private int steps;
    private long lastAsked;  // where the bytes asked for last began (the head at 0): the walk only goes forward

    private boolean riff;
    private long end;         // the end of the RIFF file or of the ID3v2 tag
    private int id3Version;
    private int frameKey;     // the key of the frame whose body is wanted
    private int frameSkip;    // bytes before that body's text (group id, data length)
    private long nextFrame;

    // The last bytes given, for an ID3v1 tag: those before `tailEnd`.
    private final byte[] tail = new byte[V1_SIZE];
    private long tailEnd;
    private int tailCount;

    // The position of the next byte wanted, -1 when nothing but the last 128 bytes is.
    long next() {
        return wantAt < 0 ? -1 : wantAt + wanted;
    }

    // The bytes at `at` of the content; any part of them may be what is wanted.
    void feed(long at, byte[] b, int off, int len) {
        keepTail(at, b, off, len);
        while (wantAt >= 0 && len > 0 && at + len > wantAt + wanted && at <= wantAt + wanted) {
            int from = (int) (wantAt + wanted - at);
            int n = want.length - wanted < len - from ? want.length - wanted : len - from;
            System.arraycopy(b, off + from, want, wanted, n);
            wanted += n;
            if (wanted == want.length) {
                long was = wantAt;
                byte[] got = want;
                wantAt = -1;
                consumed(was, got);
            }
        }
    }

    // The content has ended after `length` bytes: its ID3v1 tag, for what the other tags left out.
    void end(long length) {
        wantAt = -1;
        if (!riff && tailEnd == length && tailCount == V1_SIZE) {
            byte[] t = new byte[V1_SIZE];
            int start = (int) (tailEnd % V1_SIZE);
            for (int i = 0; i < V1_SIZE; i++) {
                t[i] = tail[(start + i) % V1_SIZE];
            }
            if (t[0] == 'T' && t[1] == 'A' && t[2] == 'G') {
                keep(TITLE, latin1(t, 3, 30));
                keep(AUTHOR, latin1(t, 33, 30));
                keep(DATE, latin1(t, 93, 4));
            }
        }
    }

    // Reads the tags of a file of the device: only the parts the walk asks for, and its last bytes.
    void readFile(String devicePath) {
        NativeFile file = new NativeFile(devicePath);
        try {
            int size = NativeFile.size(devicePath);
            if (size <= 0) {
                return;
            }
            file.open(NativeFile.READ);
            byte[] buffer = new byte[4096];
            for (long at; (at = next()) >= 0 && at < size;) {
                file.seek((int) at);
                int n = file.read(buffer, 0, buffer.length);
                if (n <= 0) {
                    break;
                }
                feed(at, buffer, 0, n);
            }
            if (size >= V1_SIZE) {
                file.seek(size - V1_SIZE);
                int n = 0;
                for (int r; n < V1_SIZE && (r = file.read(buffer, n, V1_SIZE - n)) > 0;) {
                    n += r;
                }
                feed(size - V1_SIZE, buffer, 0, n);
            }
            end(size);
        } catch (IOException e) {
            // a file that cannot be read has no tags to give
        } finally {
            try {
                file.close();
            } catch (IOException e) {
                // nothing was written
            }
        }
    }

    // The values by key (KEYS), null where the tags give none.
    String[] values() {
        String[] copy = new String[values.length];
        System.arraycopy(values, 0, copy, 0, values.length);
        return copy;
    }

    // ---- The walk ----

    private void ask(long at, int count, int what) {
        if (++steps > MAX_STEPS || at <= lastAsked || count <= 0 || count > MAX_KEPT || (end > 0 && at + count > end)) {
            return;
        }
        lastAsked = at;
        wantAt = at;
        want = new byte[count];
        wanted = 0;
        purpose = what;
    }

    private void consumed(long at, byte[] b) {
        switch (purpose) {
            case HEAD:
                head(b);
                break;
            case RIFF_CHUNK:
                riffChunk(at, b);
                break;
            case RIFF_LIST:
                riffList(b);
                askRiffChunk(at + b.length + (b.length & 1));
                break;
            case ID3_EXTENDED: {
                // Version 3 counts the size without its own four bytes, version 4 with them.
                long size = id3Version == 3 ? be32(b, 0) + 4 : syncsafe(b, 0);
                askId3Frame(at + size);
                break;
            }
            case ID3_FRAME:
                id3Frame(at, b);
                break;
            default:
                id3Body(b);
                askId3Frame(nextFrame);
                break;
        }
    }

    private void head(byte[] b) {
        if (tag(b, 0, "RIFF") && tag(b, 8, "WAVE")) {
            riff = true;
            end = 8 + le32(b, 4);
            askRiffChunk(12);
        } else if (tag(b, 0, "ID3") && b[3] >= 2 && b[3] <= 4 && syncsafe(b, 6) >= 0) {
            id3Version = b[3];
            int flags = b[5] & 0xFF;
            end = 10 + syncsafe(b, 6);
            // A tag unsynchronised as a whole (versions 2 and 3) is not read; version 2 knows no
            // extended header and calls that flag compression.
            if ((id3Version < 4 && (flags & 0x80) != 0) || (id3Version == 2 && (flags & 0x40) != 0)) {
                return;
            }
            if ((flags & 0x40) != 0) {
                ask(10, 4, ID3_EXTENDED);
            } else {
                askId3Frame(10);
            }
        }
    }

    private void askRiffChunk(long at) {
        ask(at, 8, RIFF_CHUNK);
    }

    private void riffChunk(long at, byte[] b) {
        long size = le32(b, 4);
        if (tag(b, 0, "LIST") && size >= 4 && size <= MAX_KEPT) {
            ask(at + 8, (int) size, RIFF_LIST);
            if (wantAt >= 0) {
                return;
            }
        }
        askRiffChunk(at + 8 + size + (size & 1));
    }

    // A LIST of type INFO: its sub-chunks, each an id, a size and text (padded to an even size).
    private void riffList(byte[] b) {
        if (!tag(b, 0, "INFO")) {
            return;
        }
        for (int at = 4; at + 8 <= b.length;) {
            long size = le32(b, at + 4);
            if (size > b.length - at - 8) {
                return;
            }
            int key = tag(b, at, "IART") ? AUTHOR : tag(b, at, "ICOP") ? COPYRIGHT : tag(b, at, "ICRD") ? DATE
                    : tag(b, at, "INAM") ? TITLE : -1;
            if (key >= 0) {
                keep(key, utf8OrLatin1(b, at + 8, (int) size));
            }
            at += 8 + (int) size + (int) (size & 1);
        }
    }

    private void askId3Frame(long at) {
        ask(at, id3Version == 2 ? 6 : 10, ID3_FRAME);
    }

    private void id3Frame(long at, byte[] b) {
        if (b[0] == 0) {
            return;  // the padding after the last frame
        }
        long size;
        int header;
        int key;
        int skip = 0;
        if (id3Version == 2) {
            header = 6;
            size = (b[3] & 0xFF) << 16 | (b[4] & 0xFF) << 8 | (b[5] & 0xFF);
            key = tag(b, 0, "TP1") ? AUTHOR : tag(b, 0, "TCR") ? COPYRIGHT : tag(b, 0, "TYE") ? DATE
                    : tag(b, 0, "TT2") ? TITLE : -1;
        } else {
            header = 10;
            size = id3Version == 4 ? syncsafe(b, 4) : be32(b, 4);
            key = tag(b, 0, "TPE1") ? AUTHOR : tag(b, 0, "TCOP") ? COPYRIGHT
                    : tag(b, 0, id3Version == 4 ? "TDRC" : "TYER") ? DATE : tag(b, 0, "TIT2") ? TITLE : -1;
            int flags = b[9] & 0xFF;
            // Compressed, encrypted or unsynchronised frames are passed by; a group id and a data
            // length stand before the text.
            if (id3Version == 3) {
                if ((flags & 0xC0) != 0) {
                    key = -1;
                }
                skip = (flags & 0x20) != 0 ? 1 : 0;
            } else {
                if ((flags & 0x0E) != 0) {
                    key = -1;
                }
                skip = ((flags & 0x40) != 0 ? 1 : 0) + ((flags & 0x01) != 0 ? 4 : 0);
            }
        }
        nextFrame = at + header + size;
        if (key >= 0 && size > skip && size <= MAX_KEPT) {
            frameKey = key;
            frameSkip = skip;
            ask(at + header, (int) size, ID3_BODY);
            if (wantAt >= 0) {
                return;
            }
        }
        askId3Frame(nextFrame);
    }

    // A text frame: an encoding byte and the text, the first of its strings.
    private void id3Body(byte[] b) {
        int at = frameSkip;
        int encoding = b[at++];
        int n = b.length - at;
        String text;
        switch (encoding) {
            case 0:
                text = latin1(b, at, n);
                break;
            case 1:
            case 2:
                text = utf16(b, at, n, encoding == 2);
                break;
            case 3:
                text = utf8(b, at, n);
                break;
            default:
                return;
        }
        keep(frameKey, text);
    }

    // ---- Values ----

    // A value goes in where none is yet; an empty one is none.
    private void keep(int key, String text) {
        if (text == null || values[key] != null) {
            return;
        }
        int n = text.length();
        while (n > 0 && text.charAt(n - 1) <= ' ') {
            n--;
        }
        int start = 0;
        while (start < n && text.charAt(start) <= ' ') {
            start++;
        }
        if (start < n) {
            values[key] = text.substring(start, n - start > MAX_VALUE ? start + MAX_VALUE : n);
        }
    }

    // The text up to its first NUL.
    private static String latin1(byte[] b, int at, int n) {
        StringBuffer s = new StringBuffer(n);
        for (int i = at; i < at + n && b[i] != 0; i++) {
            s.append((char) (b[i] & 0xFF));
        }
        return s.toString();
    }

    private static String utf8(byte[] b, int at, int n) {
        int length = 0;
        while (length < n && b[at + length] != 0) {
            length++;
        }
        try {
            return new String(b, at, length, "UTF-8");
        } catch (java.io.UnsupportedEncodingException e) {
            return latin1(b, at, length);
        }
    }

    // RIFF texts have no stated encoding: UTF-8 when they are that, else ISO 8859-1.
    private static String utf8OrLatin1(byte[] b, int at, int n) {
        int length = 0;
        while (length < n && b[at + length] != 0) {
            length++;
        }
        return validUtf8(b, at, length) ? utf8(b, at, length) : latin1(b, at, length);
    }

    private static boolean validUtf8(byte[] b, int at, int n) {
        for (int i = at; i < at + n;) {
            int c = b[i] & 0xFF;
            int more = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2
                    : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
            if (more < 0 || i + more >= at + n) {
                return false;
            }
            for (int k = 1; k <= more; k++) {
                if ((b[i + k] & 0xC0) != 0x80) {
                    return false;
                }
            }
            i += 1 + more;
        }
        return true;
    }

    // UTF-16 text up to its first NUL: big-endian, or after a byte-order mark.
    private static String utf16(byte[] b, int at, int n, boolean bigEndian) {
        int i = at;
        int limit = at + (n & ~1);
        if (!bigEndian) {
            if (i + 2 > limit) {
                return null;
            }
            bigEndian = (b[i] & 0xFF) == 0xFE && (b[i + 1] & 0xFF) == 0xFF;
            if (!bigEndian && !((b[i] & 0xFF) == 0xFF && (b[i + 1] & 0xFF) == 0xFE)) {
                return null;
            }
            i += 2;
        }
        StringBuffer s = new StringBuffer((limit - i) / 2);
        for (; i + 1 < limit; i += 2) {
            char c = bigEndian ? (char) ((b[i] & 0xFF) << 8 | (b[i + 1] & 0xFF))
                               : (char) ((b[i + 1] & 0xFF) << 8 | (b[i] & 0xFF));
            if (c == 0) {
                break;
            }
            s.append(c);
        }
        return s.toString();
    }

    // ---- Bytes ----

    private void keepTail(long at, byte[] b, int off, int len) {
        if (at != tailEnd) {
            tailCount = 0;
        }
        int from = len > V1_SIZE ? len - V1_SIZE : 0;
        for (int i = from; i < len; i++) {
            tail[(int) ((at + i) % V1_SIZE)] = b[off + i];
        }
        tailEnd = at + len;
        tailCount = tailCount + (len - from) > V1_SIZE ? V1_SIZE : tailCount + (len - from);
    }

    private static boolean tag(byte[] b, int at, String text) {
        if (at + text.length() > b.length) {
            return false;
        }
        for (int i = 0; i < text.length(); i++) {
            if (b[at + i] != (byte) text.charAt(i)) {
                return false;
            }
        }
        return true;
    }

    private static long le32(byte[] b, int at) {
        return (b[at] & 0xFFL) | (b[at + 1] & 0xFFL) << 8 | (b[at + 2] & 0xFFL) << 16 | (b[at + 3] & 0xFFL) << 24;
    }

    private static long be32(byte[] b, int at) {
        return (b[at] & 0xFFL) << 24 | (b[at + 1] & 0xFFL) << 16 | (b[at + 2] & 0xFFL) << 8 | (b[at + 3] & 0xFFL);
    }

    // Seven bits a byte, the high bit clear; -1 when a byte has it set.
    private static long syncsafe(byte[] b, int at) {
        if ((b[at] | b[at + 1] | b[at + 2] | b[at + 3]) < 0) {
            return -1;
        }
        return (b[at] & 0x7FL) << 21 | (b[at + 1] & 0x7FL) << 14 | (b[at + 2] & 0x7FL) << 7 | (b[at + 3] & 0x7FL);
    }
}
