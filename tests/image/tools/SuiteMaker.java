import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

import javax.imageio.ImageIO;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

// Makes the MIDlet suites of the image tests, run by the JDK at build time.
//
//   SuiteMaker suite BOOT SOURCES RESOURCES MANIFEST JAD_TEMPLATE OUT_DIR
//     compiles SOURCES against the class library BOOT, and writes OUT_DIR/test_suite.jar and
//     OUT_DIR/test_suite.jad: the classes (Work copied as V45 to V52 with those class-file
//     versions, those before 50 and V50 without stack maps; Subroutines, with jsr and ret, made
//     here), BigTable (a static initializer of a table near the bytecode's 64 KB limit), the
//     resources and pictures made here, the manifest as given. OUT_DIR/old_expected.txt holds what
//     the JDK prints for the suite's "old:" lines, and OUT_DIR/bad/ the JARs the builder must
//     refuse.
//   SuiteMaker plain BOOT SOURCES RESOURCES MANIFEST OUT_JAR
//     a suite of the classes and resources as they are.
//   SuiteMaker legal BOOT SOURCES MANIFEST OUT_JAR
//     a suite of the classes, vorn/legal/Switches (lookupswitches of every shape) made here in
//     place of its stub.
//   SuiteMaker big BOOT COUNT OUT_JAR
//     a suite of COUNT generated classes and the MIDlet vorn.big.BigMidlet that uses them all.
//   SuiteMaker large BOOT COUNT OUT_JAR
//     a suite shaped like a large game (the builder's benchmark): COUNT classes of some size in
//     eight packages, with tables, strings, switches, loops and handlers, and about a megabyte of
//     resources (pictures that do not pack, level texts that do).
//   SuiteMaker classes BOOT COUNT OUT_JAR
//     the large suite's COUNT classes alone, without its resources (a suite of classes only), and
//     the MIDlet large.QuickMidlet (MIDlet-2, "Quick"), which ends as it starts.
public final class SuiteMaker {
    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "suite":
                testSuite(args[1], Paths.get(args[2]), Paths.get(args[3]), Paths.get(args[4]), Paths.get(args[5]),
                        Paths.get(args[6]));
                break;
            case "plain":
                plainSuite(args[1], Paths.get(args[2]), Paths.get(args[3]), Paths.get(args[4]), Paths.get(args[5]));
                break;
            case "legal":
                legalSuite(args[1], Paths.get(args[2]), Paths.get(args[3]), Paths.get(args[4]));
                break;
            case "big":
                bigSuite(args[1], Integer.parseInt(args[2]), Paths.get(args[3]));
                break;
            case "large":
                largeSuite(args[1], Integer.parseInt(args[2]), Paths.get(args[3]), true);
                break;
            case "classes":
                largeSuite(args[1], Integer.parseInt(args[2]), Paths.get(args[3]), false);
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    // ---------------------------------------------------------------------------------------------
    // Suites

    private static void testSuite(String boot, Path sources, Path resources, Path manifest, Path jadTemplate, Path out)
            throws Exception {
        Files.createDirectories(out);
        Path work = Files.createTempDirectory("suitemaker");
        Path generated = work.resolve("generated/vorn/suite");
        Files.createDirectories(generated);
        Files.write(generated.resolve("BigTable.java"), bigTable().getBytes(StandardCharsets.UTF_8));
        Map<String, byte[]> classes = compile(boot, work.resolve("classes"), sources, work.resolve("generated"));
        byte[] workClass = classes.get("vorn/suite/Work.class");
        int[][] versions = {{45, 3}, {46, 0}, {47, 0}, {48, 0}, {49, 0}, {50, 0}, {51, 0}, {52, 0}};
        for (int[] v : versions) {
            String name = "vorn/suite/V" + v[0];
            classes.put(name + ".class", ClassFile.rewrite(workClass, "vorn/suite/Work", name, v[0], v[1], v[0] <= 50));
        }
        classes.put("vorn/suite/Subroutines.class", Subroutines.make());  // in place of the stub

        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("META-INF/MANIFEST.MF", Files.readAllBytes(manifest));
        entries.put("vorn/", null);
        entries.put("vorn/suite/", null);
        entries.put("vorn/suite/data/", null);
        entries.putAll(new TreeMap<>(classes));
        entries.putAll(files(resources));
        entries.put("vorn/suite/picture.png", picture("png", 40, 30));
        entries.put("vorn/suite/icon.png", picture("png", 16, 16));
        entries.put("vorn/suite/anim.gif", picture("gif", 20, 10));
        entries.put("vorn/suite/corrupt.png", corruptPng());
        byte[] jar = jar(entries);
        Files.write(out.resolve("test_suite.jar"), jar);
        String jad = new String(Files.readAllBytes(jadTemplate), StandardCharsets.UTF_8)
                .replace("@JAR_SIZE@", Integer.toString(jar.length));
        Files.write(out.resolve("test_suite.jad"), jad.getBytes(StandardCharsets.UTF_8));
        Files.write(out.resolve("old_expected.txt"), jdkLines(out.resolve("test_suite.jar"), "vorn.suite.Old", "report"));

        // The suites the builder refuses: no ZIP archive; a JAR cut short; no MIDlet-1; a MIDlet
        // class the JAR lacks; a MIDlet-1 class that is no MIDlet; a class it cannot build; a copy
        // of one of the runtime's own classes.
        Path bad = out.resolve("bad");
        Files.createDirectories(bad);
        Files.write(bad.resolve("notzip.jar"), "This is text, not an archive.\n".getBytes(StandardCharsets.UTF_8));
        byte[] cut = new byte[jar.length / 2];
        System.arraycopy(jar, 0, cut, 0, cut.length);
        Files.write(bad.resolve("truncated.jar"), cut);
        String main = new String(Files.readAllBytes(manifest), StandardCharsets.UTF_8);
        badManifest(bad.resolve("nomidlet.jar"), entries, main.replaceAll("MIDlet-[12]: [^\r]*\r\n", ""));
        badManifest(bad.resolve("missingclass.jar"), entries, main.replace("vorn.suite.ResourceMidlet", "vorn.suite.Nowhere"));
        badManifest(bad.resolve("notmidlet.jar"), entries, main.replace("vorn.suite.ResourceMidlet", "vorn.suite.Old"));
        // Classes the builder cannot build: one of class-file version 53, one that uses
        // invokedynamic.
        Map<String, byte[]> newer = new LinkedHashMap<>(entries);
        newer.put("vorn/suite/V53.class", ClassFile.rewrite(workClass, "vorn/suite/Work", "vorn/suite/V53", 53, 0, false));
        Files.write(bad.resolve("version53.jar"), jar(newer));
        Map<String, byte[]> dynamic = new LinkedHashMap<>(entries);
        dynamic.put("vorn/suite/Dynamic.class", Subroutines.dynamic());
        Files.write(bad.resolve("dynamic.jar"), jar(dynamic));
        Map<String, byte[]> internal = new LinkedHashMap<>(entries);
        internal.put("com/vorn/ams/Installer.class", Files.readAllBytes(Paths.get(boot, "com/vorn/ams/Installer.class")));
        Files.write(bad.resolve("internal.jar"), jar(internal));
        deleteTree(work);
    }

    private static void plainSuite(String boot, Path sources, Path resources, Path manifest, Path out) throws Exception {
        Path work = Files.createTempDirectory("suitemaker");
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("META-INF/MANIFEST.MF", Files.readAllBytes(manifest));
        entries.putAll(new TreeMap<>(compile(boot, work.resolve("classes"), sources)));
        entries.putAll(files(resources));
        Files.createDirectories(out.getParent());
        Files.write(out, jar(entries));
        deleteTree(work);
    }

    private static void legalSuite(String boot, Path sources, Path manifest, Path out) throws Exception {
        Path work = Files.createTempDirectory("suitemaker");
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("META-INF/MANIFEST.MF", Files.readAllBytes(manifest));
        Map<String, byte[]> classes = new TreeMap<>(compile(boot, work.resolve("classes"), sources));
        classes.put("vorn/legal/Switches.class", Subroutines.switches());  // in place of the stub
        entries.putAll(classes);
        Files.createDirectories(out.getParent());
        Files.write(out, jar(entries));
        deleteTree(work);
    }

    // COUNT classes in groups of four, each extending the one before it in its group, with a
    // static initializer, a static and a virtual method; the MIDlet adds up their values (a class
    // named in a string constant is found by Class.forName) and prints a stack trace thrown from
    // the last class.
    private static void bigSuite(String boot, int count, Path out) throws Exception {
        Path work = Files.createTempDirectory("suitemaker");
        Path src = work.resolve("src/vorn/big");
        Files.createDirectories(src);
        StringBuilder all = new StringBuilder("package vorn.big;\n\npublic class All {\n    public static int total() {\n"
                + "        int t = 0;\n");
        for (int i = 0; i < count; i++) {
            String name = String.format("C%04d", i);
            String parent = i % 4 == 0 ? "Object" : String.format("C%04d", i - 1);
            Files.write(src.resolve(name + ".java"), ("package vorn.big;\n\npublic class " + name + " extends " + parent
                    + " {\n    static int value;\n\n    static {\n        value = " + (7 * i + 1) + ";\n    }\n\n"
                    + "    public static int value() {\n        return value;\n    }\n\n"
                    + "    public int weight() {\n        return " + i + ";\n    }\n\n"
                    + "    public static void fail() {\n        throw new IllegalStateException(\"from " + name + "\");\n    }\n}\n")
                    .getBytes(StandardCharsets.UTF_8));
            all.append("        t += ").append(name).append(".value();\n");
        }
        all.append("        return t;\n    }\n}\n");
        Files.write(src.resolve("All.java"), all.toString().getBytes(StandardCharsets.UTF_8));
        String last = String.format("C%04d", count - 1);
        Files.write(src.resolve("BigMidlet.java"), ("package vorn.big;\n\n"
                + "public class BigMidlet extends javax.microedition.midlet.MIDlet {\n"
                + "    protected void startApp() {\n"
                + "        System.out.println(\"big: total \" + All.total());\n"
                + "        try {\n"
                + "            Object named = Class.forName(\"vorn.big.C0002\").newInstance();\n"
                + "            System.out.println(\"big: named \" + named.getClass().getName() + \" \" + ((C0002) named).weight());\n"
                + "        } catch (Exception e) {\n"
                + "            System.out.println(\"big: named \" + e);\n"
                + "        }\n"
                + "        try {\n"
                + "            System.out.println(\"big: computed name \" + Class.forName(\"vorn.big.C000\" + String.valueOf(1)).getName());\n"
                + "        } catch (ClassNotFoundException e) {\n"
                + "            System.out.println(\"big: computed name not found \" + e.getMessage());\n"
                + "        }\n"
                + "        System.out.println(\"big: last \" + new " + last + "().getClass().getName());\n"
                + "        System.out.println(\"big: resource \" + getClass().getResourceAsStream(\"/vorn/other/other.txt\"));\n"
                + "        try {\n"
                + "            " + last + ".fail();\n"
                + "        } catch (IllegalStateException e) {\n"
                + "            e.printStackTrace();\n"
                + "        }\n"
                + "        notifyDestroyed();\n"
                + "    }\n\n"
                + "    protected void pauseApp() {\n    }\n\n"
                + "    protected void destroyApp(boolean unconditional) {\n    }\n}\n").getBytes(StandardCharsets.UTF_8));
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("META-INF/MANIFEST.MF", ("Manifest-Version: 1.0\r\nMIDlet-Name: Big Suite\r\nMIDlet-Vendor: Vorn Tests\r\n"
                + "MIDlet-Version: 1.0\r\nMIDlet-1: Big, , vorn.big.BigMidlet\r\n\r\n").getBytes(StandardCharsets.UTF_8));
        entries.putAll(new TreeMap<>(compile(boot, work.resolve("classes"), work.resolve("src"))));
        entries.put("vorn/big/big.txt", "A resource of the big suite.\n".getBytes(StandardCharsets.UTF_8));
        Files.createDirectories(out.getParent());
        Files.write(out, jar(entries));
        deleteTree(work);
    }

    // Classes K000 ... in the packages large.p0 to large.p7 (class i in package i % 8), most
    // extending the one before them in their package; each has a table and names made by its
    // static initializer, state in fields and arrays, and methods of the kinds a game has.
    private static void largeSuite(String boot, int count, Path out, boolean resources) throws Exception {
        Path work = Files.createTempDirectory("suitemaker");
        Path src = work.resolve("src/large");
        java.util.Random random = new java.util.Random(53);
        Files.createDirectories(src);
        Files.write(src.resolve("Part.java"), ("package large;\n\npublic interface Part {\n    int id();\n\n"
                + "    int step(int k);\n}\n").getBytes(StandardCharsets.UTF_8));
        StringBuilder all = new StringBuilder("package large;\n\npublic class LargeMidlet extends javax.microedition.midlet.MIDlet {\n"
                + "    protected void startApp() {\n        int t = 0;\n");
        for (int i = 0; i < count; i++) {
            String pkg = "large.p" + (i % 8);
            String name = String.format("K%03d", i);
            String parent = i < 8 || i % 5 == 0 ? "Object" : pkg + String.format(".K%03d", i - 8);
            String peer = "large.p" + ((i + 1) % 8) + String.format(".K%03d", (i + 1) % count);
            StringBuilder c = new StringBuilder("package " + pkg + ";\n\npublic class " + name + " extends " + parent
                    + " implements large.Part {\n    static final short[] TABLE = {");
            for (int k = 0; k < 96; k++) c.append(k % 12 == 0 ? "\n        " : " ").append(random.nextInt(60000) - 30000).append(',');
            c.append("\n    };\n    static final String[] NAMES = {");
            for (int k = 0; k < 6; k++) c.append("\"").append(name).append(" part ").append(Long.toString(random.nextLong(), 36)).append("\", ");
            c.append("};\n    private int x, y, state;\n    private long score;\n    private Object link;\n"
                    + "    private final int[] cells = new int[16];\n\n"
                    + "    public " + name + "() {\n        x = " + i + ";\n        y = TABLE[" + (i % 96) + "];\n    }\n\n"
                    + "    public int id() {\n        return " + i + ";\n    }\n\n"
                    + "    public int step(int k) {\n        switch (k & 7) {\n");
            for (int k = 0; k < 7; k++) {
                c.append("            case ").append(k).append(": x += ").append(random.nextInt(100)).append("; y ^= k << ")
                        .append(k).append("; return x * ").append(random.nextInt(9) + 1).append(" + cells[k & 15];\n");
            }
            c.append("            default: state++; return lookup(k) - y;\n        }\n    }\n\n"
                    + "    public long mix(long a, int b) {\n        for (int i = 0; i < b; i++) {\n"
                    + "            a = a * 6364136223846793005L + 1442695040888963407L;\n            score += a >>> 33;\n"
                    + "            if ((a & 3) == 0) cells[i & 15] += (int) a;\n        }\n        return a ^ score;\n    }\n\n"
                    + "    public String describe() {\n        StringBuffer b = new StringBuffer(NAMES[state % NAMES.length]);\n"
                    + "        b.append(' ').append(x).append(',').append(y).append(\" score \").append(score);\n"
                    + "        if (link != null) b.append(\" linked\");\n        return b.toString();\n    }\n\n"
                    + "    public int guard(Object o) {\n        try {\n            return ((large.Part) o).step(x) / (y | 1);\n"
                    + "        } catch (ClassCastException e) {\n            return -1;\n        } catch (ArithmeticException e) {\n"
                    + "            return -2;\n        } finally {\n            state++;\n        }\n    }\n\n"
                    + "    public static int lookup(int k) {\n        return TABLE[(k & 0x7fffffff) % TABLE.length];\n    }\n\n"
                    + "    public void link(large.Part other) {\n        link = other;\n        if (other != null) state += other.id();\n    }\n\n"
                    + "    int grid(int w, int h) {\n        int[][] g = new int[h][w];\n        int t = 0;\n"
                    + "        for (int r = 0; r < h; r++) {\n            for (int q = 0; q < w; q++) {\n"
                    + "                g[r][q] = lookup(r * w + q) + (r > 0 ? g[r - 1][q] : 0);\n                t += g[r][q] & 255;\n"
                    + "            }\n        }\n        return t;\n    }\n\n"
                    + "    public static int run(int n) {\n        " + name + " k = new " + name + "();\n"
                    + "        k.link(new " + peer + "());\n        int t = k.grid(4, 3) + k.guard(k) + (int) k.mix(n, 8);\n"
                    + "        for (int i = 0; i < n; i++) t += k.step(i) + " + peer + ".lookup(i);\n"
                    + "        return t + k.describe().length();\n    }\n}\n");
            Path dir = src.resolve("p" + (i % 8));
            Files.createDirectories(dir);
            Files.write(dir.resolve(name + ".java"), c.toString().getBytes(StandardCharsets.UTF_8));
            all.append("        t += ").append(pkg).append('.').append(name).append(".run(").append(i % 13).append(");\n");
        }
        all.append("        System.out.println(\"large: \" + t);\n        notifyDestroyed();\n    }\n\n"
                + "    protected void pauseApp() {\n    }\n\n    protected void destroyApp(boolean unconditional) {\n    }\n}\n");
        Files.write(src.resolve("LargeMidlet.java"), all.toString().getBytes(StandardCharsets.UTF_8));
        if (!resources) {
            Files.write(src.resolve("QuickMidlet.java"), ("package large;\n\n"
                    + "public class QuickMidlet extends javax.microedition.midlet.MIDlet {\n"
                    + "    protected void startApp() {\n        notifyDestroyed();\n    }\n\n"
                    + "    protected void pauseApp() {\n    }\n\n    protected void destroyApp(boolean unconditional) {\n    }\n}\n")
                    .getBytes(StandardCharsets.UTF_8));
        }
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("META-INF/MANIFEST.MF", ("Manifest-Version: 1.0\r\nMIDlet-Name: " + (resources ? "Large" : "Classes")
                + " Suite\r\nMIDlet-Vendor: Vorn Tests\r\nMIDlet-Version: 1.0\r\n"
                + (resources ? "MIDlet-1: Large, /res/icon.png, large.LargeMidlet\r\n"
                             : "MIDlet-1: Large, , large.LargeMidlet\r\nMIDlet-2: Quick, , large.QuickMidlet\r\n")
                + "\r\n").getBytes(StandardCharsets.UTF_8));
        entries.putAll(new TreeMap<>(compile(boot, work.resolve("classes"), work.resolve("src"))));
        if (!resources) {
            Files.createDirectories(out.getParent());
            Files.write(out, jar(entries));
            deleteTree(work);
            return;
        }
        entries.put("res/icon.png", picture("png", 16, 16));
        for (int k = 0; k < 64; k++) {
            byte[] noise = new byte[16 * 1024];
            random.nextBytes(noise);
            entries.put(String.format("res/pic%02d.bin", k), noise);
        }
        for (int k = 0; k < 16; k++) {
            StringBuilder level = new StringBuilder();
            for (int r = 0; r < 200; r++) {
                for (int q = 0; q < 40; q++) level.append("..##~~@@".charAt(random.nextInt(8)));
                level.append('\n');
            }
            entries.put(String.format("res/level%02d.map", k), level.toString().getBytes(StandardCharsets.UTF_8));
        }
        Files.createDirectories(out.getParent());
        Files.write(out, jar(entries));
        deleteTree(work);
    }

    // A static initializer of a byte table whose bytecode comes near the class file's 64 KB limit
    // (translated, it goes far beyond).
    private static String bigTable() {
        StringBuilder s = new StringBuilder("package vorn.suite;\n\npublic class BigTable {\n    static final byte[] TABLE = {");
        for (int i = 0; i < 7000; i++) {
            s.append(i % 16 == 0 ? "\n        " : " ").append((i * 37) % 241 - 120).append(',');
        }
        s.append("\n    };\n\n    public static int sum() {\n        int sum = 0;\n"
                + "        for (int i = 0; i < TABLE.length; i++) {\n            sum += TABLE[i];\n        }\n"
                + "        return sum * 10000 + TABLE.length;\n    }\n}\n");
        return s.toString();
    }

    // ---------------------------------------------------------------------------------------------
    // Pieces

    private static Map<String, byte[]> compile(String boot, Path classes, Path... sourceRoots) throws IOException {
        Files.createDirectories(classes);
        List<String> args = new ArrayList<>(List.of("-source", "8", "-target", "8", "-bootclasspath", boot, "-extdirs", "",
                "-Xlint:-options", "-g:none", "-encoding", "UTF-8", "-d", classes.toString()));
        for (Path root : sourceRoots) {
            try (Stream<Path> walk = Files.walk(root)) {
                args.addAll(walk.filter(p -> p.toString().endsWith(".java")).map(Path::toString).sorted()
                        .collect(Collectors.toList()));
            }
        }
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        if (javac.run(null, null, null, args.toArray(new String[0])) != 0) {
            throw new IOException("the suite's sources do not compile");
        }
        return files(classes);
    }

    // Every file under the folder by its '/'-separated name; none when the folder does not exist (a
    // suite without resources).
    private static Map<String, byte[]> files(Path root) throws IOException {
        Map<String, byte[]> out = new TreeMap<>();
        if (!Files.isDirectory(root)) {
            return out;
        }
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path p : walk.filter(Files::isRegularFile).sorted().collect(Collectors.toList())) {
                out.put(root.relativize(p).toString().replace(File.separatorChar, '/'), Files.readAllBytes(p));
            }
        }
        return out;
    }

    // A JAR of the entries in order (null bytes: a folder); text resources are stored, the rest
    // deflated.
    private static byte[] jar(Map<String, byte[]> entries) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ZipOutputStream zip = new ZipOutputStream(bytes)) {
            for (Map.Entry<String, byte[]> e : entries.entrySet()) {
                ZipEntry entry = new ZipEntry(e.getKey());
                byte[] data = e.getValue() == null ? new byte[0] : e.getValue();
                if (e.getValue() == null || e.getKey().endsWith(".txt")) {
                    CRC32 crc = new CRC32();
                    crc.update(data);
                    entry.setMethod(ZipEntry.STORED);
                    entry.setSize(data.length);
                    entry.setCompressedSize(data.length);
                    entry.setCrc(crc.getValue());
                }
                zip.putNextEntry(entry);
                zip.write(data);
                zip.closeEntry();
            }
        }
        return bytes.toByteArray();
    }

    private static void badManifest(Path out, Map<String, byte[]> entries, String manifest) throws IOException {
        Map<String, byte[]> changed = new LinkedHashMap<>(entries);
        changed.put("META-INF/MANIFEST.MF", manifest.getBytes(StandardCharsets.UTF_8));
        Files.write(out, jar(changed));
    }

    // Four quadrants: red, green, blue and yellow, from the top left clockwise.
    private static byte[] picture(String format, int w, int h) throws IOException {
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        Color[] colors = {Color.RED, Color.GREEN, Color.YELLOW, Color.BLUE};
        for (int q = 0; q < 4; q++) {
            g.setColor(colors[q]);
            g.fillRect(q % 2 == 0 ? 0 : w / 2, q < 2 ? 0 : h / 2, w - w / 2, h - h / 2);
        }
        g.dispose();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ImageIO.write(image, format, out);
        return out.toByteArray();
    }

    private static byte[] corruptPng() {
        byte[] data = new byte[64];
        byte[] signature = {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        System.arraycopy(signature, 0, data, 0, signature.length);
        for (int i = signature.length; i < data.length; i++) {
            data[i] = (byte) (i * 13);
        }
        return data;
    }

    // What the JDK prints when it runs the class's static method over the JAR.
    private static byte[] jdkLines(Path jar, String className, String method) throws Exception {
        ByteArrayOutputStream printed = new ByteArrayOutputStream();
        PrintStream previous = System.out;
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar.toUri().toURL()}, null)) {
            System.setOut(new PrintStream(printed, true, "UTF-8"));
            loader.loadClass(className).getMethod(method).invoke(null);
        } finally {
            System.setOut(previous);
        }
        return printed.toByteArray();
    }

    private static void deleteTree(Path root) throws IOException {
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path p : walk.sorted((a, b) -> b.compareTo(a)).collect(Collectors.toList())) {
                Files.delete(p);
            }
        }
    }

    // ---------------------------------------------------------------------------------------------
    // Class files

    static final class ClassFile {
        // The class file renamed (every UTF-8 constant `from` becomes `to`), with the version
        // given and, when strip is set, no StackMapTable attribute in its Code attributes.
        static byte[] rewrite(byte[] bytes, String from, String to, int major, int minor, boolean strip)
                throws IOException {
            DataInputStream in = new DataInputStream(new java.io.ByteArrayInputStream(bytes));
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            out.writeInt(in.readInt());
            in.readUnsignedShort();
            in.readUnsignedShort();
            out.writeShort(minor);
            out.writeShort(major);
            int count = in.readUnsignedShort();
            out.writeShort(count);
            Map<Integer, String> utf8 = new HashMap<>();
            for (int i = 1; i < count; i++) {
                int tag = in.readUnsignedByte();
                out.writeByte(tag);
                switch (tag) {
                    case 1: {
                        String text = in.readUTF();
                        if (text.equals(from)) {
                            text = to;
                        }
                        utf8.put(i, text);
                        out.writeUTF(text);
                        break;
                    }
                    case 3: case 4: out.writeInt(in.readInt()); break;
                    case 5: case 6: out.writeLong(in.readLong()); i++; break;
                    case 7: case 8: case 16: out.writeShort(in.readUnsignedShort()); break;
                    case 9: case 10: case 11: case 12: case 18: out.writeInt(in.readInt()); break;
                    case 15: out.writeByte(in.readUnsignedByte()); out.writeShort(in.readUnsignedShort()); break;
                    default: throw new IOException("constant tag " + tag);
                }
            }
            for (int i = 0; i < 3; i++) {
                out.writeShort(in.readUnsignedShort());  // access, this, super
            }
            int interfaces = in.readUnsignedShort();
            out.writeShort(interfaces);
            for (int i = 0; i < interfaces; i++) {
                out.writeShort(in.readUnsignedShort());
            }
            for (int kind = 0; kind < 2; kind++) {  // fields, then methods
                int members = in.readUnsignedShort();
                out.writeShort(members);
                for (int m = 0; m < members; m++) {
                    for (int i = 0; i < 3; i++) {
                        out.writeShort(in.readUnsignedShort());
                    }
                    copyAttributes(in, out, utf8, strip);
                }
            }
            copyAttributes(in, out, utf8, false);
            return buffer.toByteArray();
        }

        private static void copyAttributes(DataInputStream in, DataOutputStream out, Map<Integer, String> utf8,
                boolean strip) throws IOException {
            int count = in.readUnsignedShort();
            out.writeShort(count);
            for (int a = 0; a < count; a++) {
                int name = in.readUnsignedShort();
                byte[] body = new byte[in.readInt()];
                in.readFully(body);
                if ("Code".equals(utf8.get(name))) {
                    body = code(body, utf8, strip);
                }
                out.writeShort(name);
                out.writeInt(body.length);
                out.write(body);
            }
        }

        private static byte[] code(byte[] body, Map<Integer, String> utf8, boolean strip) throws IOException {
            DataInputStream in = new DataInputStream(new java.io.ByteArrayInputStream(body));
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            out.writeInt(in.readInt());  // max_stack, max_locals
            byte[] code = new byte[in.readInt()];
            in.readFully(code);
            out.writeInt(code.length);
            out.write(code);
            int handlers = in.readUnsignedShort();
            out.writeShort(handlers);
            for (int i = 0; i < handlers * 4; i++) {
                out.writeShort(in.readUnsignedShort());
            }
            List<byte[]> kept = new ArrayList<>();
            int count = in.readUnsignedShort();
            for (int a = 0; a < count; a++) {
                int name = in.readUnsignedShort();
                byte[] attribute = new byte[in.readInt()];
                in.readFully(attribute);
                if (strip && "StackMapTable".equals(utf8.get(name))) {
                    continue;
                }
                ByteArrayOutputStream one = new ByteArrayOutputStream();
                DataOutputStream d = new DataOutputStream(one);
                d.writeShort(name);
                d.writeInt(attribute.length);
                d.write(attribute);
                kept.add(one.toByteArray());
            }
            out.writeShort(kept.size());
            for (byte[] k : kept) {
                out.write(k);
            }
            return buffer.toByteArray();
        }
    }

    // ---------------------------------------------------------------------------------------------
    // The classes assembled here: the class with subroutines and the others below (class-file
    // version 49.0, which the JDK still runs through its old verifier, so it can tell what the
    // methods answer).

    static final class Subroutines {
        private final List<byte[]> pool = new ArrayList<>();
        private final Map<String, Integer> poolIndex = new HashMap<>();

        private int constant(String key, byte[] entry) {
            Integer at = poolIndex.get(key);
            if (at == null) {
                pool.add(entry);
                at = pool.size();
                poolIndex.put(key, at);
            }
            return at;
        }

        private int utf8(String s) throws IOException {
            ByteArrayOutputStream b = new ByteArrayOutputStream();
            DataOutputStream d = new DataOutputStream(b);
            d.writeByte(1);
            d.writeUTF(s);
            return constant("u" + s, b.toByteArray());
        }

        private int two(int tag, int a, int b) {
            return constant(tag + ":" + a + ":" + b, new byte[] {(byte) tag, (byte) (a >> 8), (byte) a, (byte) (b >> 8), (byte) b});
        }

        private int one(int tag, int a) {
            return constant(tag + ":" + a, new byte[] {(byte) tag, (byte) (a >> 8), (byte) a});
        }

        private int cls(String name) throws IOException {
            return one(7, utf8(name));
        }

        private int string(String s) throws IOException {
            return one(8, utf8(s));
        }

        private int member(int tag, String owner, String name, String descriptor) throws IOException {
            return two(tag, cls(owner), two(12, utf8(name), utf8(descriptor)));
        }

        // A method's bytecode with labels: "L:name" places a label, branches name their target.
        private final class Code {
            final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            final Map<String, Integer> labels = new HashMap<>();
            final List<int[]> fixups = new ArrayList<>();  // {at, from, width}
            final List<String> fixupLabels = new ArrayList<>();
            final List<String[]> handlers = new ArrayList<>();

            Code op(int... values) {
                for (int v : values) {
                    bytes.write(v);
                }
                return this;
            }

            Code u2(int opcode, int index) {
                return op(opcode, index >> 8, index & 0xff);
            }

            Code branch(int opcode, String label) {
                fixups.add(new int[] {bytes.size() + 1, bytes.size(), 2});
                fixupLabels.add(label);
                return op(opcode, 0, 0);
            }

            Code s4(int value) {
                return op(value >>> 24, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
            }

            // A lookupswitch (keys ascending) from the instruction at this place, padded to its
            // alignment with zeros.
            Code lookupswitch(String otherwise, int[] keys, String[] targets) {
                int from = bytes.size();
                op(0xab);
                while (bytes.size() % 4 != 0) {
                    op(0);
                }
                fixups.add(new int[] {bytes.size(), from, 4});
                fixupLabels.add(otherwise);
                s4(0).s4(keys.length);
                for (int i = 0; i < keys.length; i++) {
                    s4(keys[i]);
                    fixups.add(new int[] {bytes.size(), from, 4});
                    fixupLabels.add(targets[i]);
                    s4(0);
                }
                return this;
            }

            // Nops until the code's length is `remainder` modulo 4.
            Code nopsUntil(int remainder) {
                while (bytes.size() % 4 != remainder) {
                    op(0);
                }
                return this;
            }

            Code label(String name) {
                labels.put(name, bytes.size());
                return this;
            }

            Code handler(String start, String end, String target) {
                handlers.add(new String[] {start, end, target});
                return this;
            }

            byte[] finish() {
                byte[] b = bytes.toByteArray();
                for (int i = 0; i < fixups.size(); i++) {
                    int[] f = fixups.get(i);
                    int offset = labels.get(fixupLabels.get(i)) - f[1];
                    for (int k = 0; k < f[2]; k++) {
                        b[f[0] + k] = (byte) (offset >> (8 * (f[2] - 1 - k)));
                    }
                }
                return b;
            }
        }

        private final List<byte[]> methods = new ArrayList<>();

        private void method(int access, String name, String descriptor, int maxStack, int maxLocals, Code code)
                throws IOException {
            ByteArrayOutputStream b = new ByteArrayOutputStream();
            DataOutputStream d = new DataOutputStream(b);
            byte[] bytecode = code.finish();
            d.writeShort(access);
            d.writeShort(utf8(name));
            d.writeShort(utf8(descriptor));
            d.writeShort(1);
            d.writeShort(utf8("Code"));
            d.writeInt(2 + 2 + 4 + bytecode.length + 2 + 8 * code.handlers.size() + 2);
            d.writeShort(maxStack);
            d.writeShort(maxLocals);
            d.writeInt(bytecode.length);
            d.write(bytecode);
            d.writeShort(code.handlers.size());
            for (String[] h : code.handlers) {
                d.writeShort(code.labels.get(h[0]));
                d.writeShort(code.labels.get(h[1]));
                d.writeShort(code.labels.get(h[2]));
                d.writeShort(0);
            }
            d.writeShort(0);
            methods.add(b.toByteArray());
        }

        static byte[] make() throws IOException {
            return new Subroutines().assemble();
        }

        // vorn/suite/Dynamic, whose static run() calls through invokedynamic (a lambda's or a
        // Java 9 string concatenation's call): what the engine cannot run.
        static byte[] dynamic() throws IOException {
            Subroutines a = new Subroutines();
            int thisClass = a.cls("vorn/suite/Dynamic");
            int superClass = a.cls("java/lang/Object");
            int site = a.two(18, 0, a.two(12, a.utf8("make"), a.utf8("()Ljava/lang/Runnable;")));
            a.method(0x0009, "run", "()V", 1, 0, a.new Code().u2(0xba, site).op(0, 0, 0x57, 0xb1));
            return a.classFile(thisClass, superClass, false);
        }

        // vorn/legal/Switches: static int pick(int shape, int k) answers what the lookupswitch of
        // that shape (shape = pairs * 8 + alignment * 2 + last) does with k: of 0, 1 or 2 pairs
        // (keys 7, and -4 and 7, answering 70 and -40; the default 100), at each alignment of its
        // opcode modulo 4, followed by the code of its targets or ending the method after them.
        static byte[] switches() throws IOException {
            Subroutines a = new Subroutines();
            final String self = "vorn/legal/Switches";
            int thisClass = a.cls(self);
            int superClass = a.cls("java/lang/Object");
            Code pick = a.new Code().op(0x1a);
            int[] shapes = new int[24];
            String[] labels = new String[24];
            for (int shape = 0; shape < 24; shape++) {
                shapes[shape] = shape;
                labels[shape] = "s" + shape;
            }
            pick.lookupswitch("none", shapes, labels).label("none").op(0x02, 0xac);
            for (int shape = 0; shape < 24; shape++) {
                int pairs = shape / 8;
                int alignment = shape / 2 % 4;
                boolean last = shape % 2 == 1;
                int[] keys = pairs == 0 ? new int[0] : pairs == 1 ? new int[] {7} : new int[] {-4, 7};
                String[] targets = pairs == 0 ? new String[0] : pairs == 1 ? new String[] {"k7"} : new String[] {"k-4", "k7"};
                Code c = a.new Code();
                if (last) {
                    c.branch(0xa7, "before");
                    a.switchTargets(c, keys);
                    c.label("before").nopsUntil((alignment + 3) % 4).op(0x1a).lookupswitch("default", keys, targets);
                } else {
                    c.nopsUntil((alignment + 3) % 4).op(0x1a).lookupswitch("default", keys, targets);
                    a.switchTargets(c, keys);
                }
                a.method(0x0008, "shape" + shape, "(I)I", 1, 1, c);
                pick.label("s" + shape).op(0x1b).u2(0xb8, a.member(10, self, "shape" + shape, "(I)I")).op(0xac);
            }
            a.method(0x0009, "pick", "(II)I", 2, 2, pick);
            return a.classFile(thisClass, superClass, false);
        }

        // The code a switch of these keys goes to: each key's answer (10 times the key), then the
        // default's (100), each returned.
        private void switchTargets(Code c, int[] keys) {
            for (int k : keys) {
                c.label("k" + k).op(0x10, (k * 10) & 0xff, 0xac);
            }
            c.label("default").op(0x10, 100, 0xac);
        }

        private byte[] assemble() throws IOException {
            final String self = "vorn/suite/Subroutines";
            final String buffer = "java/lang/StringBuffer";
            final String appendString = "(Ljava/lang/String;)Ljava/lang/StringBuffer;";
            int thisClass = cls(self);
            int superClass = cls("java/lang/Object");
            int countField = member(9, self, "count", "I");
            method(0x0001, "<init>", "()V", 1, 1, new Code().op(0x2a)
                    .u2(0xb7, member(10, "java/lang/Object", "<init>", "()V")).op(0xb1));
            // x + 10, then the finally block adds 100.
            method(0x0009, "finallyAdd", "(I)I", 2, 3, new Code().op(0x1a, 0x3c, 0x84, 1, 10).branch(0xa8, "sub")
                    .op(0x1b, 0xac).label("sub").op(0x4d, 0x84, 1, 100, 0xa9, 2));
            // "A" + o + "a": subroutine A calls B, which collects while the buffer lives only in a
            // local.
            method(0x0009, "nested", "(Ljava/lang/Object;)Ljava/lang/String;", 3, 4, new Code()
                    .u2(0xbb, cls(buffer)).op(0x59).u2(0xb7, member(10, buffer, "<init>", "()V")).op(0x4c)
                    .branch(0xa8, "A").op(0x2b).u2(0xb6, member(10, buffer, "toString", "()Ljava/lang/String;")).op(0xb0)
                    .label("A").op(0x4d, 0x2b).u2(0x13, string("A")).u2(0xb6, member(10, buffer, "append", appendString))
                    .op(0x57).branch(0xa8, "B").op(0x2b).u2(0x13, string("a"))
                    .u2(0xb6, member(10, buffer, "append", appendString)).op(0x57, 0xa9, 2)
                    .label("B").op(0x4e).u2(0xb8, member(10, "java/lang/System", "gc", "()V")).op(0x2b, 0x2a)
                    .u2(0xb6, member(10, buffer, "append", "(Ljava/lang/Object;)Ljava/lang/StringBuffer;")).op(0x57, 0xa9, 3));
            // x + 1000 in local 280, the return address in local 290.
            method(0x0009, "wide", "(I)I", 2, 300, new Code().op(0x1a, 0xc4, 0x36, 1, 24).branch(0xa8, "sub")
                    .op(0xc4, 0x15, 1, 24, 0xac).label("sub").op(0xc4, 0x3a, 1, 34, 0xc4, 0x84, 1, 24, 0x03, 0xe8,
                            0xc4, 0xa9, 1, 34));
            // 2 x, or IllegalArgumentException for a negative x; the finally block counts either way.
            int exception = cls("java/lang/IllegalArgumentException");
            method(0x0009, "check", "(I)I", 2, 1, new Code().op(0x1a).branch(0x9c, "ok").u2(0xbb, exception).op(0x59)
                    .u2(0xb7, member(10, "java/lang/IllegalArgumentException", "<init>", "()V")).op(0xbf)
                    .label("ok").op(0x1a, 0x05, 0x68, 0xac));
            method(0x0009, "guarded", "(I)I", 2, 4, new Code().label("start").op(0x1a)
                    .u2(0xb8, member(10, self, "check", "(I)I")).op(0x3c).label("end").branch(0xa8, "fin").op(0x1b, 0xac)
                    .label("handler").op(0x4d).branch(0xa8, "fin").op(0x2c, 0xbf)
                    .label("fin").op(0x4e).u2(0xb2, countField).op(0x04, 0x60).u2(0xb3, countField).op(0xa9, 3)
                    .handler("start", "end", "handler"));
            method(0x0009, "count", "()I", 1, 0, new Code().u2(0xb2, countField).op(0xac));
            // x + 1 in A, + 10 in B, whose ret goes back past A's jsr at once.
            method(0x0009, "leaveBoth", "(I)I", 2, 4, new Code().op(0x1a, 0x3c).branch(0xa8, "A").op(0x1b, 0xac)
                    .label("A").op(0x4d, 0x84, 1, 1).branch(0xa8, "B").op(0x84, 1, 100, 0xa9, 2)
                    .label("B").op(0x4e, 0x84, 1, 10, 0xa9, 2));
            // The subroutine returns 2 x from the method itself.
            method(0x0009, "noReturn", "(I)I", 2, 2, new Code().branch(0xa8, "sub").op(0x03, 0xac)
                    .label("sub").op(0x4c, 0x1a, 0x05, 0x68, 0xac));

            return classFile(thisClass, superClass, true);
        }

        // The class file of the methods made so far (with the static int count when asked).
        private byte[] classFile(int thisClass, int superClass, boolean count) throws IOException {
            int countName = utf8("count");
            int intType = utf8("I");
            ByteArrayOutputStream b = new ByteArrayOutputStream();
            DataOutputStream d = new DataOutputStream(b);
            d.writeInt(0xCAFEBABE);
            d.writeShort(0);
            d.writeShort(49);
            d.writeShort(pool.size() + 1);
            for (byte[] entry : pool) {
                d.write(entry);
            }
            d.writeShort(0x0021);
            d.writeShort(thisClass);
            d.writeShort(superClass);
            d.writeShort(0);
            d.writeShort(count ? 1 : 0);
            if (count) {
                d.writeShort(0x0009);
                d.writeShort(countName);
                d.writeShort(intType);
                d.writeShort(0);
            }
            d.writeShort(methods.size());
            for (byte[] m : methods) {
                d.write(m);
            }
            d.writeShort(0);
            return b.toByteArray();
        }
    }
}
