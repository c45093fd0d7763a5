package javax.microedition.m3g;

import com.vorn.zip.DeflaterOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.Vector;

// Writes scene files for the loader's tests: the identifier, the header section, an optional
// section of external references and the scene sections, uncompressed or zlib-compressed, each
// with its Adler-32 checksum. Objects are numbered as the loader numbers them (the header 1, then
// the external references, then the scene objects in order), and add() returns that number for
// the references of later objects. Fields are written as given, so a test can write any value,
// also one the loader must refuse.
final class SceneFileWriter {
    static final int ANIMATION_CONTROLLER = 1;
    static final int ANIMATION_TRACK = 2;
    static final int APPEARANCE = 3;
    static final int BACKGROUND = 4;
    static final int CAMERA = 5;
    static final int COMPOSITING_MODE = 6;
    static final int FOG = 7;
    static final int POLYGON_MODE = 8;
    static final int GROUP = 9;
    static final int IMAGE_2D = 10;
    static final int TRIANGLE_STRIP_ARRAY = 11;
    static final int LIGHT = 12;
    static final int MATERIAL = 13;
    static final int MESH = 14;
    static final int MORPHING_MESH = 15;
    static final int SKINNED_MESH = 16;
    static final int TEXTURE_2D = 17;
    static final int SPRITE_3D = 18;
    static final int KEYFRAME_SEQUENCE = 19;
    static final int VERTEX_ARRAY = 20;
    static final int VERTEX_BUFFER = 21;
    static final int WORLD = 22;
    static final int EXTERNAL_REFERENCE = 255;

    static final byte[] IDENTIFIER = {(byte) 0xAB, 0x4A, 0x53, 0x52, 0x31, 0x38, 0x34, (byte) 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

    // The fields of one object, little-endian.
    static final class Fields {
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();

        Fields u8(int v) {
            out.write(v);
            return this;
        }

        Fields bool(boolean v) {
            return u8(v ? 1 : 0);
        }

        Fields u16(int v) {
            return u8(v).u8(v >> 8);
        }

        Fields i32(int v) {
            return u16(v).u16(v >> 16);
        }

        // Big-endian, as PNG has it.
        Fields be32(int v) {
            return u8(v >>> 24).u8(v >> 16).u8(v >> 8).u8(v);
        }

        Fields f32(float v) {
            return i32(Float.floatToIntBits(v));
        }

        Fields floats(float[] v) {
            for (int i = 0; i < v.length; i++) {
                f32(v[i]);
            }
            return this;
        }

        Fields rgb(int v) {
            return u8(v >> 16).u8(v >> 8).u8(v);
        }

        // 0xAARRGGBB as the bytes R, G, B, A.
        Fields rgba(int v) {
            return rgb(v).u8(v >>> 24);
        }

        Fields raw(byte[] v) {
            out.write(v, 0, v.length);
            return this;
        }

        // Byte[]: a count, then the bytes.
        Fields bytes(byte[] v) {
            return i32(v.length).raw(v);
        }

        Fields string(String s) {
            try {
                return raw(s.getBytes("UTF-8")).u8(0);
            } catch (java.io.UnsupportedEncodingException e) {
                throw new RuntimeException();
            }
        }

        // ObjectIndex[]: a count, then the indices.
        Fields refs(int[] v) {
            i32(v.length);
            for (int i = 0; i < v.length; i++) {
                i32(v[i]);
            }
            return this;
        }

        // The Object3D part: user ID, animation tracks and user parameters (ID, value pairs).
        Fields object3D(int userID, int[] tracks, int[] parameterIDs, byte[][] parameters) {
            i32(userID).refs(tracks).i32(parameterIDs.length);
            for (int i = 0; i < parameterIDs.length; i++) {
                i32(parameterIDs[i]).bytes(parameters[i]);
            }
            return this;
        }

        Fields object3D() {
            return object3D(0, new int[0], new int[0], new byte[0][]);
        }

        // The Transformable part without transformation.
        Fields noTransform() {
            return bool(false).bool(false);
        }

        Fields components(float[] translation, float[] scale, float angle, float[] axis) {
            return bool(true).floats(translation).floats(scale).f32(angle).floats(axis);
        }

        // The Node part with the defaults: rendering and picking on, opaque, every scope bit.
        Fields defaultNode() {
            return bool(true).bool(true).u8(255).i32(-1).bool(false);
        }

        int size() {
            return out.size();
        }

        byte[] toByteArray() {
            return out.toByteArray();
        }
    }

    private final boolean compressed;
    private final Vector externals = new Vector();  // Fields of each external reference
    private final Vector sections = new Vector();  // each a ByteArrayOutputStream of objects
    private int objects;  // scene objects so far
    private int versionMajor = 1;
    private int versionMinor = 0;
    private String authoring = "vorn tests";

    SceneFileWriter(boolean compressed) {
        this.compressed = compressed;
        sections.addElement(new ByteArrayOutputStream());
    }

    static Fields fields() {
        return new Fields();
    }

    void version(int major, int minor) {
        versionMajor = major;
        versionMinor = minor;
    }

    void authoring(String text) {
        authoring = text;
    }

    // An external reference; all of them come before the scene objects.
    int external(String uri) {
        return externalRaw(fields().string(uri));
    }

    // One whose fields are given as they stand (a string without terminator, bytes that are no
    // UTF-8).
    int externalRaw(Fields f) {
        if (objects > 0) {
            throw new IllegalStateException();
        }
        externals.addElement(f);
        return 1 + externals.size();
    }

    // Starts a new scene section for the objects that follow.
    void section() {
        sections.addElement(new ByteArrayOutputStream());
    }

    int add(int type, Fields f) {
        return addRaw(type, f.size(), f.toByteArray());
    }

    // An object whose length field says `length`, whatever its data holds.
    int addRaw(int type, long length, byte[] data) {
        ByteArrayOutputStream s = (ByteArrayOutputStream) sections.lastElement();
        writeObject(s, type, length, data);
        return 2 + externals.size() + objects++;
    }

    private static void writeObject(ByteArrayOutputStream s, int type, long length, byte[] data) {
        s.write(type);
        byte[] n = fields().i32((int) length).toByteArray();
        s.write(n, 0, 4);
        s.write(data, 0, data.length);
    }

    byte[] file() throws IOException {
        Vector parts = new Vector();
        if (externals.size() > 0) {
            ByteArrayOutputStream s = new ByteArrayOutputStream();
            for (int i = 0; i < externals.size(); i++) {
                byte[] d = ((Fields) externals.elementAt(i)).toByteArray();
                writeObject(s, EXTERNAL_REFERENCE, d.length, d);
            }
            parts.addElement(section(s.toByteArray(), false));
        }
        for (int i = 0; i < sections.size(); i++) {
            byte[] objectBytes = ((ByteArrayOutputStream) sections.elementAt(i)).toByteArray();
            if (objectBytes.length > 0) {
                parts.addElement(section(objectBytes, compressed));
            }
        }
        // The header's own section has a fixed size, so the file's size is known before it is
        // written.
        int size = IDENTIFIER.length + header(0).length;
        for (int i = 0; i < parts.size(); i++) {
            size += ((byte[]) parts.elementAt(i)).length;
        }
        ByteArrayOutputStream file = new ByteArrayOutputStream();
        file.write(IDENTIFIER, 0, IDENTIFIER.length);
        byte[] h = header(size);
        file.write(h, 0, h.length);
        for (int i = 0; i < parts.size(); i++) {
            byte[] p = (byte[]) parts.elementAt(i);
            file.write(p, 0, p.length);
        }
        return file.toByteArray();
    }

    private byte[] header(int fileSize) throws IOException {
        Fields h = fields().u8(versionMajor).u8(versionMinor).bool(externals.size() > 0).i32(fileSize).i32(fileSize)
                .string(authoring);
        return section(objects(0, h), false);
    }

    // An object's bytes in a section: type, length, fields.
    static byte[] objects(int type, Fields f) {
        ByteArrayOutputStream s = new ByteArrayOutputStream();
        byte[] d = f.toByteArray();
        writeObject(s, type, d.length, d);
        return s.toByteArray();
    }

    // A section: scheme, total length, uncompressed length, the objects (deflated for scheme 1),
    // and the checksum of all that.
    static byte[] section(byte[] objectBytes, boolean deflate) throws IOException {
        return section(deflate ? 1 : 0, objectBytes.length, deflate ? zlib(objectBytes) : objectBytes);
    }

    // A section of the stored bytes as given, with whatever scheme and uncompressed length.
    static byte[] section(int scheme, int uncompressedLength, byte[] stored) {
        Fields s = fields().u8(scheme).i32(stored.length + 13).i32(uncompressedLength).raw(stored);
        byte[] body = s.toByteArray();
        return s.i32(adler32(body, 0, body.length)).toByteArray();
    }

    // A file of the identifier, a header section (version 1.0, no external references) holding
    // the header object `headers` times, and the given sections.
    static byte[] file(int headers, byte[][] sections) throws IOException {
        int size = IDENTIFIER.length;
        for (int i = 0; i < sections.length; i++) {
            size += sections[i].length;
        }
        SceneFileWriter w = new SceneFileWriter(false);
        size += w.header(0).length + (headers - 1) * (w.header(0).length - 13);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(IDENTIFIER, 0, IDENTIFIER.length);
        byte[] one = w.header(size);
        byte[] objects = new byte[(one.length - 13) * headers];
        for (int i = 0; i < headers; i++) {
            System.arraycopy(one, 9, objects, i * (one.length - 13), one.length - 13);
        }
        byte[] h = section(objects, false);
        out.write(h, 0, h.length);
        for (int i = 0; i < sections.length; i++) {
            out.write(sections[i], 0, sections[i].length);
        }
        return out.toByteArray();
    }

    // A zlib stream: the deflater's raw data between a header (deflate, a 16 KB window, which is
    // what the deflater uses) and the Adler-32 of the data.
    static byte[] zlib(byte[] data) throws IOException {
        ByteArrayOutputStream raw = new ByteArrayOutputStream();
        DeflaterOutputStream d = new DeflaterOutputStream(raw);
        d.write(data, 0, data.length);
        d.close();
        byte[] r = raw.toByteArray();
        int sum = adler32(data, 0, data.length);
        return fields().u8(0x68).u8(0x05).raw(r).be32(sum).toByteArray();
    }

    // Adler-32 the plain way, a reduction per byte: the loader's own sum (reduced in runs) is
    // checked against this one, and zlib checks this one in every compressed section's trailer.
    static int adler32(byte[] b, int at, int length) {
        int a = 1;
        int s = 0;
        for (int i = 0; i < length; i++) {
            a = (a + (b[at + i] & 0xFF)) % 65521;
            s = (s + a) % 65521;
        }
        return s << 16 | a;
    }

    // A PNG of 8-bit RGB pixels (rows without filter), for external references to images.
    static byte[] png(int width, int height, byte[] rgb) throws IOException {
        ByteArrayOutputStream rows = new ByteArrayOutputStream();
        for (int y = 0; y < height; y++) {
            rows.write(0);
            rows.write(rgb, y * width * 3, width * 3);
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(new byte[] {(byte) 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 0, 8);
        chunk(out, "IHDR", fields().be32(width).be32(height).u8(8).u8(2)
                .u8(0).u8(0).u8(0).toByteArray());
        chunk(out, "IDAT", zlib(rows.toByteArray()));
        chunk(out, "IEND", new byte[0]);
        return out.toByteArray();
    }

    // A PNG chunk: length and CRC-32 big-endian.
    private static void chunk(ByteArrayOutputStream out, String type, byte[] data) {
        byte[] typed = fields().raw(type.getBytes()).raw(data).toByteArray();
        int crc = com.vorn.zip.CRC32.crc32(typed, 0, typed.length);
        byte[] head = fields().be32(data.length).toByteArray();
        out.write(head, 0, 4);
        out.write(typed, 0, typed.length);
        byte[] tail = fields().be32(crc).toByteArray();
        out.write(tail, 0, 4);
    }

    // Where section n (0 the header's) starts in a file.
    static int sectionStart(byte[] file, int n) {
        int at = IDENTIFIER.length;
        for (int i = 0; i < n; i++) {
            at += length(file, at + 1);
        }
        return at;
    }

    static int length(byte[] b, int at) {
        return (b[at] & 0xFF) | (b[at + 1] & 0xFF) << 8 | (b[at + 2] & 0xFF) << 16 | (b[at + 3] & 0xFF) << 24;
    }

    static void putInt(byte[] b, int at, int v) {
        b[at] = (byte) v;
        b[at + 1] = (byte) (v >> 8);
        b[at + 2] = (byte) (v >> 16);
        b[at + 3] = (byte) (v >> 24);
    }

    // Recomputes the checksum of section n after a test changed its bytes.
    static void resum(byte[] file, int n) {
        int at = sectionStart(file, n);
        int total = length(file, at + 1);
        putInt(file, at + total - 4, adler32(file, at, total - 4));
    }
}
