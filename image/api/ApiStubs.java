// Writes vorn-api.jar, the JAR MIDlet suites are compiled against, from the class library's class
// files, as SDKs ship their stub JARs: only the public API (the public classes of java.* and
// javax.* and com.vorn.Extensions) with only their public and protected members and no code.
//
// The library's public classes reach into the runtime: some extend or implement internal classes
// and interfaces (a Canvas is a com.vorn.media.VideoCanvas to the media players, an Image a
// com.vorn.kernel.Finalizable to the collector), and javac must see every supertype of a class it
// compiles against. So each stub's superclass is its nearest public API ancestor, its interfaces
// are the API interfaces it implements, directly or through the internal types left out, the
// public and protected members it inherits from an internal superclass are copied into it, and the
// public methods that only implement an internal interface (and no API type declares) are left
// out, as they are the runtime's, not the API's.
//
// The JAR is checked whole before it is written: a stub that names a class the JAR lacks (in its
// supertypes, a field's type, a method's parameters, result or exceptions) fails the build, so the
// library cannot leak an internal type into the API unnoticed.
//
// Usage: java ApiStubs.java <class folder> <output JAR>
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.stream.Stream;

public class ApiStubs {
    static final int ACC_PUBLIC = 0x0001, ACC_PRIVATE = 0x0002, ACC_PROTECTED = 0x0004,
            ACC_SYNCHRONIZED = 0x0020, ACC_BRIDGE = 0x0040, ACC_NATIVE = 0x0100,
            ACC_INTERFACE = 0x0200, ACC_STRICT = 0x0800, ACC_SYNTHETIC = 0x1000;

    // A constant a field is initialised with: Integer, Float, Long, Double or String.
    static final class Member {
        int access;
        String name, descriptor;
        Object constant;                           // ConstantValue of a field
        List<String> exceptions = new ArrayList<>(); // Exceptions of a method

        String key() { return name + descriptor; }
    }

    static final class ClassInfo {
        int major, minor, access;
        String name, superName;
        List<String> interfaces = new ArrayList<>();
        List<Member> fields = new ArrayList<>();
        List<Member> methods = new ArrayList<>();

        boolean isInterface() { return (access & ACC_INTERFACE) != 0; }
    }

    static final Map<String, ClassInfo> classes = new TreeMap<>();

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: java ApiStubs.java <class folder> <output JAR>");
            System.exit(2);
        }
        Path root = Paths.get(args[0]);
        List<Path> files;
        try (Stream<Path> walk = Files.walk(root)) {
            files = walk.filter(p -> p.toString().endsWith(".class")).sorted().toList();
        }
        for (Path file : files) {
            ClassInfo info = read(Files.readAllBytes(file), file.toString());
            classes.put(info.name, info);
        }
        Map<String, ClassInfo> stubs = new TreeMap<>();
        for (ClassInfo info : classes.values()) {
            if (isApi(info.name)) stubs.put(info.name, stub(info));
        }
        List<String> problems = check(stubs);
        if (!problems.isEmpty()) {
            for (String problem : problems) System.err.println("vorn-api.jar: " + problem);
            System.exit(1);
        }
        write(stubs, Paths.get(args[1]));
    }

    // The public API: public classes of java.* and javax.*, and com.vorn.Extensions.
    static boolean isApi(String name) {
        ClassInfo info = classes.get(name);
        if (info == null || (info.access & ACC_PUBLIC) == 0) return false;
        // A nested class is never API here; the check below fails the build if a public member
        // names one, so a public nested class added to the library is noticed.
        if (name.indexOf('$') >= 0) return false;
        return name.startsWith("java/") || name.startsWith("javax/") || name.equals("com/vorn/Extensions");
    }

    static boolean isVisible(Member m) {
        return (m.access & (ACC_PUBLIC | ACC_PROTECTED)) != 0 && (m.access & (ACC_SYNTHETIC | ACC_BRIDGE)) == 0
                && !m.name.equals("<clinit>");
    }

    static ClassInfo need(String name, String user) {
        ClassInfo info = classes.get(name);
        if (info == null) throw new IllegalStateException(user + " names " + name + ", which the library lacks");
        return info;
    }

    // The API interfaces a type reaches through internal interfaces (an API interface stands for
    // itself and what it extends).
    static void apiInterfaces(String name, Set<String> out, String user) {
        if (isApi(name)) {
            out.add(name);
            return;
        }
        for (String i : need(name, user).interfaces) apiInterfaces(i, out, user);
    }

    // The methods internal interfaces of a class (reached from it or its superclasses) declare.
    static void internalDeclared(String name, Set<String> out, Set<String> seen, String user) {
        if (name == null || !seen.add(name)) return;
        ClassInfo info = need(name, user);
        if (info.isInterface() && !isApi(name)) {
            for (Member m : info.methods) out.add(m.key());
        }
        internalDeclared(info.superName, out, seen, user);
        for (String i : info.interfaces) internalDeclared(i, out, seen, user);
    }

    static final Map<String, Set<String>> exposedCache = new HashMap<>();

    // The methods (name+descriptor) that a type shows MIDlets: what an API interface declares or
    // extends, and for a class its own public and protected methods and those of its superclasses
    // and interfaces, less the methods that only implement an internal interface (a method an
    // internal interface declares that no API type above declares is the runtime's, wherever in the
    // class chain it is implemented).
    static Set<String> exposed(String name, String user) {
        Set<String> known = exposedCache.get(name);
        if (known != null) return known;
        ClassInfo info = need(name, user);
        Set<String> shown = new TreeSet<>();
        if (info.superName != null) shown.addAll(exposed(info.superName, user));
        for (String i : info.interfaces) shown.addAll(exposed(i, user));
        boolean internalInterface = info.isInterface() && !isApi(name);
        if (!internalInterface) {
            Set<String> internal = new TreeSet<>();
            if (!info.isInterface()) internalDeclared(name, internal, new TreeSet<>(), user);
            for (Member m : info.methods) {
                if (isVisible(m) && (shown.contains(m.key()) || !internal.contains(m.key()))) shown.add(m.key());
            }
        }
        exposedCache.put(name, shown);
        return shown;
    }

    static ClassInfo stub(ClassInfo info) {
        ClassInfo s = new ClassInfo();
        s.major = info.major;
        s.minor = info.minor;
        s.access = info.access & ~ACC_SYNTHETIC;
        s.name = info.name;
        Set<String> interfaces = new LinkedHashSet<>();
        for (String i : info.interfaces) apiInterfaces(i, interfaces, info.name);
        Map<String, Member> fields = new LinkedHashMap<>();
        Map<String, Member> methods = new LinkedHashMap<>();
        for (Member f : info.fields) if (isVisible(f)) fields.put(f.name, f);
        for (Member m : info.methods) if (isVisible(m)) methods.put(m.key(), m);
        // Up the superclass chain to the nearest API class, taking what the internal classes
        // skipped over give: their API interfaces and their public and protected members
        // (constructors stay theirs).
        String superName = info.superName;
        while (superName != null && !isApi(superName)) {
            ClassInfo skipped = need(superName, info.name);
            for (String i : skipped.interfaces) apiInterfaces(i, interfaces, info.name);
            for (Member f : skipped.fields) if (isVisible(f)) fields.putIfAbsent(f.name, f);
            for (Member m : skipped.methods) {
                if (isVisible(m) && !m.name.equals("<init>")) methods.putIfAbsent(m.key(), m);
            }
            superName = skipped.superName;
        }
        s.superName = superName;
        interfaces.remove(info.name);
        s.interfaces.addAll(interfaces);
        Set<String> shown = exposed(info.name, info.name);
        for (Member m : methods.values()) {
            if (!m.name.equals("<init>") && !shown.contains(m.key())) continue;
            Member copy = new Member();
            copy.access = m.access & ~(ACC_NATIVE | ACC_SYNCHRONIZED | ACC_STRICT);
            copy.name = m.name;
            copy.descriptor = m.descriptor;
            copy.exceptions.addAll(m.exceptions);
            s.methods.add(copy);
        }
        s.fields.addAll(fields.values());
        return s;
    }

    // The class names a descriptor holds.
    static void descriptorClasses(String descriptor, List<String> out) {
        for (int i = 0; i < descriptor.length(); i++) {
            if (descriptor.charAt(i) == 'L') {
                int end = descriptor.indexOf(';', i);
                out.add(descriptor.substring(i + 1, end));
                i = end;
            }
        }
    }

    static List<String> check(Map<String, ClassInfo> stubs) {
        List<String> problems = new ArrayList<>();
        for (ClassInfo s : stubs.values()) {
            List<String> named = new ArrayList<>();
            if (s.superName != null) named.add(s.superName);
            named.addAll(s.interfaces);
            for (Member f : s.fields) descriptorClasses(f.descriptor, named);
            for (Member m : s.methods) {
                descriptorClasses(m.descriptor, named);
                named.addAll(m.exceptions);
            }
            for (String n : new TreeSet<>(named)) {
                if (!stubs.containsKey(n)) problems.add(s.name + " names " + n + ", which is not public API");
            }
        }
        if (!stubs.containsKey("java/lang/Object")) problems.add("the library has no java/lang/Object");
        return problems;
    }

    // ---- class files

    static ClassInfo read(byte[] bytes, String where) throws IOException {
        DataInputStream in = new DataInputStream(new java.io.ByteArrayInputStream(bytes));
        if (in.readInt() != 0xCAFEBABE) throw new IOException(where + ": not a class file");
        ClassInfo info = new ClassInfo();
        info.minor = in.readUnsignedShort();
        info.major = in.readUnsignedShort();
        int count = in.readUnsignedShort();
        Object[] pool = new Object[count];
        int[] tags = new int[count];
        int[][] refs = new int[count][];
        for (int i = 1; i < count; i++) {
            int tag = in.readUnsignedByte();
            tags[i] = tag;
            switch (tag) {
                case 1 -> pool[i] = in.readUTF();
                case 3 -> pool[i] = in.readInt();
                case 4 -> pool[i] = in.readFloat();
                case 5 -> { pool[i] = in.readLong(); i++; }
                case 6 -> { pool[i] = in.readDouble(); i++; }
                case 7, 8, 16, 19, 20 -> refs[i] = new int[] {in.readUnsignedShort()};
                case 9, 10, 11, 12, 17, 18 -> refs[i] = new int[] {in.readUnsignedShort(), in.readUnsignedShort()};
                case 15 -> refs[i] = new int[] {in.readUnsignedByte(), in.readUnsignedShort()};
                default -> throw new IOException(where + ": constant pool tag " + tag);
            }
        }
        info.access = in.readUnsignedShort();
        info.name = (String) pool[refs[in.readUnsignedShort()][0]];
        int superIndex = in.readUnsignedShort();
        info.superName = superIndex == 0 ? null : (String) pool[refs[superIndex][0]];
        int interfaces = in.readUnsignedShort();
        for (int i = 0; i < interfaces; i++) info.interfaces.add((String) pool[refs[in.readUnsignedShort()][0]]);
        for (int kind = 0; kind < 2; kind++) {
            int members = in.readUnsignedShort();
            for (int i = 0; i < members; i++) {
                Member m = new Member();
                m.access = in.readUnsignedShort();
                m.name = (String) pool[in.readUnsignedShort()];
                m.descriptor = (String) pool[in.readUnsignedShort()];
                int attributes = in.readUnsignedShort();
                for (int a = 0; a < attributes; a++) {
                    String attribute = (String) pool[in.readUnsignedShort()];
                    int length = in.readInt();
                    if (kind == 0 && attribute.equals("ConstantValue")) {
                        int index = in.readUnsignedShort();
                        m.constant = tags[index] == 8 ? pool[refs[index][0]] : pool[index];
                    } else if (kind == 1 && attribute.equals("Exceptions")) {
                        int n = in.readUnsignedShort();
                        for (int e = 0; e < n; e++) m.exceptions.add((String) pool[refs[in.readUnsignedShort()][0]]);
                    } else {
                        in.skipNBytes(length);
                    }
                }
                (kind == 0 ? info.fields : info.methods).add(m);
            }
        }
        return info;
    }

    // A constant pool built as the stub is written.
    static final class Pool {
        final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        final DataOutputStream out = new DataOutputStream(bytes);
        final Map<String, Integer> indices = new HashMap<>();
        int next = 1;

        int add(String key, int slots, IOWriter writer) throws IOException {
            Integer known = indices.get(key);
            if (known != null) return known;
            int index = next;
            writer.write(out);
            next += slots;
            indices.put(key, index);
            return index;
        }

        int utf8(String s) throws IOException { return add("U" + s, 1, o -> { o.writeByte(1); o.writeUTF(s); }); }

        int classRef(String name) throws IOException {
            int n = utf8(name);
            return add("C" + name, 1, o -> { o.writeByte(7); o.writeShort(n); });
        }

        int constant(Object value) throws IOException {
            if (value instanceof Integer v) return add("I" + v, 1, o -> { o.writeByte(3); o.writeInt(v); });
            if (value instanceof Float v) return add("F" + Float.floatToRawIntBits(v), 1, o -> { o.writeByte(4); o.writeFloat(v); });
            if (value instanceof Long v) return add("J" + v, 2, o -> { o.writeByte(5); o.writeLong(v); });
            if (value instanceof Double v) return add("D" + Double.doubleToRawLongBits(v), 2, o -> { o.writeByte(6); o.writeDouble(v); });
            String s = (String) value;
            int u = utf8(s);
            return add("S" + s, 1, o -> { o.writeByte(8); o.writeShort(u); });
        }
    }

    interface IOWriter {
        void write(DataOutputStream out) throws IOException;
    }

    static byte[] write(ClassInfo s) throws IOException {
        Pool pool = new Pool();
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(body);
        out.writeShort(s.access);
        out.writeShort(pool.classRef(s.name));
        out.writeShort(s.superName == null ? 0 : pool.classRef(s.superName));
        out.writeShort(s.interfaces.size());
        for (String i : s.interfaces) out.writeShort(pool.classRef(i));
        out.writeShort(s.fields.size());
        for (Member f : s.fields) {
            out.writeShort(f.access & ~ACC_SYNTHETIC);
            out.writeShort(pool.utf8(f.name));
            out.writeShort(pool.utf8(f.descriptor));
            if (f.constant != null) {
                out.writeShort(1);
                out.writeShort(pool.utf8("ConstantValue"));
                out.writeInt(2);
                out.writeShort(pool.constant(f.constant));
            } else {
                out.writeShort(0);
            }
        }
        out.writeShort(s.methods.size());
        for (Member m : s.methods) {
            out.writeShort(m.access);
            out.writeShort(pool.utf8(m.name));
            out.writeShort(pool.utf8(m.descriptor));
            if (!m.exceptions.isEmpty()) {
                out.writeShort(1);
                out.writeShort(pool.utf8("Exceptions"));
                out.writeInt(2 + 2 * m.exceptions.size());
                out.writeShort(m.exceptions.size());
                for (String e : m.exceptions) out.writeShort(pool.classRef(e));
            } else {
                out.writeShort(0);
            }
        }
        out.writeShort(0); // no class attributes
        ByteArrayOutputStream file = new ByteArrayOutputStream();
        DataOutputStream head = new DataOutputStream(file);
        head.writeInt(0xCAFEBABE);
        head.writeShort(s.minor);
        head.writeShort(s.major);
        head.writeShort(pool.next);
        pool.bytes.writeTo(file);
        body.writeTo(file);
        return file.toByteArray();
    }

    // The JAR is written beside its place and moved over it whole, so a build stopped halfway
    // leaves the old JAR or none, never a torn one.
    static void write(Map<String, ClassInfo> stubs, Path jar) throws IOException {
        Path temp = jar.resolveSibling(jar.getFileName() + ".tmp");
        Manifest manifest = new Manifest();
        manifest.getMainAttributes().putValue("Manifest-Version", "1.0");
        try (OutputStream file = Files.newOutputStream(temp); JarOutputStream out = new JarOutputStream(file, manifest)) {
            for (ClassInfo s : stubs.values()) {
                JarEntry entry = new JarEntry(s.name + ".class");
                entry.setTime(0); // the same library gives the same JAR
                out.putNextEntry(entry);
                out.write(write(s));
                out.closeEntry();
            }
        }
        Files.move(temp, jar, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }
}
