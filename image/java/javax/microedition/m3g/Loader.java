package javax.microedition.m3g;

import com.vorn.ams.Suite;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.io.Connection;
import javax.microedition.io.Connector;
import javax.microedition.io.InputConnection;

// Loads scene files and images: an M3G file gives its root-level objects, a PNG or JPEG image an
// immutable Image2D. Named content comes from the suite's resources ("/scene.m3g") or, for a
// name with a scheme, through Connector; external references inside a file are loaded the same
// way, relative ones against the name of the file that holds them. One load is one Loader: it
// keeps the files being read, so that files referring to each other in a loop are refused
// instead of read for ever.
public class Loader {
    // How deep external references may nest: deeper chains are refused like loops.
    private static final int MAX_NESTING = 16;
    private static final byte[] PNG_SIGNATURE = {(byte) 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    private static final int READ_CHUNK = 4096;

    private final String[] open = new String[MAX_NESTING];
    private int depth;

    private Loader() {
    }

    public static Object3D[] load(String name) throws IOException {
        if (name == null) {
            throw new NullPointerException();
        }
        return new Loader().loadNamed(name);
    }

    public static Object3D[] load(byte[] data, int offset) throws IOException {
        if (data == null) {
            throw new NullPointerException();
        }
        if (offset < 0 || offset >= data.length) {
            throw new IndexOutOfBoundsException();
        }
        return new Loader().loadData(data, offset, data.length - offset, null);
    }

    // The object an external reference of the file `base` (null for data without a name) stands
    // for: the first root-level object of the file it names.
    Object3D loadExternal(String reference, String base) throws IOException {
        Object3D[] roots = loadNamed(resolve(reference, base));
        if (roots.length == 0) {
            throw new IOException("External reference to a file without objects: ".concat(reference));
        }
        return roots[0];
    }

    private Object3D[] loadNamed(String name) throws IOException {
        for (int i = 0; i < depth; i++) {
            if (open[i].equals(name)) {
                throw new IOException("External references loop through ".concat(name));
            }
        }
        if (depth == MAX_NESTING) {
            throw new IOException("External references nested too deep");
        }
        open[depth++] = name;
        try {
            byte[] data = readAll(name);
            return loadData(data, 0, data.length, name);
        } finally {
            open[--depth] = null;
        }
    }

    private Object3D[] loadData(byte[] data, int offset, int length, String name) throws IOException {
        if (SceneReader.isSceneFile(data, offset, length)) {
            return SceneReader.read(this, name, data, offset, length);
        }
        Image2D image = Image2D.createEmpty();
        if (startsWith(data, offset, length, PNG_SIGNATURE)) {
            image.decodePNG(data, offset, length);
        } else if (length >= 3 && (data[offset] & 0xFF) == 0xFF && (data[offset + 1] & 0xFF) == 0xD8
                && (data[offset + 2] & 0xFF) == 0xFF) {
            image.decodeJPEG(data, offset, length);
        } else {
            throw new IOException("Neither a scene file nor an image");
        }
        return new Object3D[] {image};
    }

    static boolean startsWith(byte[] data, int offset, int length, byte[] prefix) {
        if (length < prefix.length) {
            return false;
        }
        for (int i = 0; i < prefix.length; i++) {
            if (data[offset + i] != prefix[i]) {
                return false;
            }
        }
        return true;
    }

    // ---- Names ---------------------------------------------------------------------------------

    // The length of the name's scheme ("http" of "http://host/a"), or -1 when it has none.
    private static int schemeLength(String name) {
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if (c == ':') {
                return i > 0 ? i : -1;
            }
            boolean letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
                return -1;
            }
        }
        return -1;
    }

    // A reference made absolute against the name of the file holding it. Data loaded from a byte
    // array has no name, so only absolute references (with a scheme, or a resource path from
    // "/") can be followed from it.
    static String resolve(String reference, String base) throws IOException {
        if (schemeLength(reference) > 0) {
            return reference;
        }
        if (base == null) {
            if (reference.startsWith("/")) {
                return reference;
            }
            throw new IOException("Relative reference in data without a name: ".concat(reference));
        }
        // The base splits into what the path is relative to ("http://host", "file:", or nothing
        // for a resource) and the path itself.
        String prefix = "";
        String path = base;
        int scheme = schemeLength(base);
        if (scheme > 0) {
            int at = scheme + 1;
            if (base.startsWith("//", at)) {
                int slash = base.indexOf('/', at + 2);
                at = slash < 0 ? base.length() : slash;
            }
            prefix = base.substring(0, at);
            path = at == base.length() && at > scheme + 1 ? "/" : base.substring(at);
        }
        if (!reference.startsWith("/")) {
            reference = path.substring(0, path.lastIndexOf('/') + 1).concat(reference);
        }
        return prefix.concat(removeDotSegments(reference));
    }

    // "/a/./b/../c" becomes "/a/c"; ".." never climbs above the root.
    private static String removeDotSegments(String path) {
        String[] kept = new String[path.length() + 1];
        int n = 0;
        int start = 0;
        boolean last = false;
        while (!last) {
            int slash = path.indexOf('/', start);
            last = slash < 0;
            String segment = last ? path.substring(start) : path.substring(start, slash);
            start = slash + 1;
            if (segment.equals(".")) {
                if (last) {
                    kept[n++] = "";
                }
            } else if (segment.equals("..")) {
                if (n > 1 || (n == 1 && kept[0].length() > 0)) {
                    n--;
                }
                if (last) {
                    kept[n++] = "";
                }
            } else {
                kept[n++] = segment;
            }
        }
        StringBuffer s = new StringBuffer(path.length());
        for (int i = 0; i < n; i++) {
            if (i > 0) {
                s.append('/');
            }
            s.append(kept[i]);
        }
        return s.toString();
    }

    // ---- Reading named content -----------------------------------------------------------------

    private static byte[] readAll(String name) throws IOException {
        if (schemeLength(name) < 0) {
            InputStream in = openResource(name);
            try {
                return readAll(in);
            } finally {
                in.close();
            }
        }
        Connection c;
        try {
            c = Connector.open(name, Connector.READ);
        } catch (IllegalArgumentException e) {
            throw new IOException("Cannot open ".concat(name));
        }
        try {
            if (!(c instanceof InputConnection)) {
                throw new IOException("Not readable: ".concat(name));
            }
            InputStream in = ((InputConnection) c).openInputStream();
            try {
                return readAll(in);
            } finally {
                in.close();
            }
        } finally {
            c.close();
        }
    }

    // A resource of the suite whose MIDlet runs: the loader belongs to the class library, whose
    // own classes have no resources, so it reads the suite's as the MIDlet's classes would.
    private static InputStream openResource(String name) throws IOException {
        Suite suite = Suite.current();
        InputStream in = suite == null ? null : suite.getResourceAsStream(name);
        if (in == null) {
            throw new IOException("No resource ".concat(name));
        }
        return in;
    }

    // Everything the stream holds; for a scene file no more than the size its header declares
    // (a connection may go on after the file).
    private static byte[] readAll(InputStream in) throws IOException {
        byte[] buffer = new byte[READ_CHUNK];
        int length = 0;
        long limit = -1;
        while (true) {
            if (length == buffer.length) {
                byte[] grown = new byte[buffer.length * 2];
                System.arraycopy(buffer, 0, grown, 0, length);
                buffer = grown;
            }
            int room = buffer.length - length;
            if (limit >= 0 && limit - length < room) {
                room = (int) (limit - length);
            }
            int n = room == 0 ? -1 : in.read(buffer, length, room);
            if (n < 0) {
                break;
            }
            length += n;
            if (limit < 0) {
                limit = SceneReader.declaredSize(buffer, length);
                if (limit >= 0 && limit <= length) {
                    break;
                }
            }
        }
        byte[] data = new byte[length];
        System.arraycopy(buffer, 0, data, 0, length);
        return data;
    }

    // ---- The engine's inflater (a zlib stream per compressed section) ---------------------------

    static native int inflateCreate(int bufferSize);

    static native int inflateSetInput(int stream, byte[] data, int length);

    static native int inflateReadByte(int stream);

    static native int inflateRead(int stream, byte[] out, int offset, int length);

    static native int inflateStatus(int stream);

    static native void inflateClose(int stream);

    // ---- The loader's work on a file's bytes, in place ----------------------------------------

    // The Adler-32 checksum of data[offset .. offset + length).
    static native int adler32(byte[] data, int offset, int length);

    // count little-endian values from data[offset ..] into out[0 .. count): floats of 4 bytes,
    // shorts of 2, and unsigned values of `size` bytes (1, 2 or 4); decodeUnsigned returns -1 when
    // a 4-byte value is above Integer.MAX_VALUE (nothing the API takes as an int), else 0.
    static native void decodeFloats(byte[] data, int offset, float[] out, int count);

    static native void decodeShorts(byte[] data, int offset, short[] out, int count);

    static native int decodeUnsigned(byte[] data, int offset, int[] out, int count, int size);

    // count keyframes from data[offset ..], each an unsigned 4-byte time and `components` floats,
    // into times[0 .. count) and values[0 .. count x components); -1 when a time is above
    // Integer.MAX_VALUE, else 0.
    static native int decodeKeyframes(byte[] data, int offset, int count, int components, int[] times, float[] values);
}
