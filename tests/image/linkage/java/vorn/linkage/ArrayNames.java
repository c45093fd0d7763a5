package vorn.linkage;

// Class.forName over array names, each printing a line "names: <name> <what came>": those of the
// form getName gives (any dimension, a primitive, a library class or one of the suite's own) give
// the array's Class, the one getClass() of such an array returns; malformed names and arrays of a
// class that is not there (a vendor's, the runtime's own) are not found; a class that cannot be
// loaded (its superclass is the vendor's), arrays of it and making such an array throw the
// class's error. The Names MIDlet runs it on the phone and the test runs main on the JDK, whose
// answers are the reference.
public class ArrayNames {
    public static void main(String[] args) {
        check();
    }

    static void check() {
        String[] names = {"[I", "[Z", "[[I", "[[[J", "[Ljava.lang.String;", "[[Ljava.lang.String;", "[Lvorn.linkage.Shared;"};
        Object[] arrays = {new int[0], new boolean[0], new int[0][], new long[0][][], new String[0], new String[0][],
                           new Shared[0]};
        for (int i = 0; i < names.length; i++) {
            print(names[i], arrays[i]);
        }
        // No code of the suite makes one of these: the class is made when it is asked for.
        print("[[Lvorn.linkage.Shared;", null);
        print("[[[Ljava.util.Random;", null);
        print("[D", null);
        print("[[D", null);
        StringBuffer deep = new StringBuffer();
        for (int i = 0; i < 256; i++) {
            deep.append('[');
        }
        String[] refused = {"[", "[L;", "[Ljava/lang/String;", "[V", "[[V", "[II", "[Ljava.lang.String", "[Ljava.lang.String;;",
                            "[L[I;", "[Lcom.acme.phone.Lights;", "[Lcom.vorn.file.NativeFile;", deep.append('I').toString()};
        for (int i = 0; i < refused.length; i++) {
            print(refused[i], null);
        }
        String[] unloadable = {"vorn.linkage.VendorCanvasMidlet$Board", "[Lvorn.linkage.VendorCanvasMidlet$Board;",
                               "[[Lvorn.linkage.VendorCanvasMidlet$Board;"};
        for (int i = 0; i < unloadable.length; i++) {
            print(unloadable[i], null);
        }
        try {
            System.out.println("names: new Board[3] " + new VendorCanvasMidlet.Board[3].length);
        } catch (Throwable t) {
            System.out.println("names: new Board[3] " + t);
        }
    }

    private static void print(String name, Object array) {
        String shown = name.length() > 60 ? name.length() + " characters" : name;
        try {
            Class c = Class.forName(name);
            String same = array == null ? (Class.forName(name) == c ? " again" : " another") : (array.getClass() == c ? " same" : " other");
            System.out.println("names: " + shown + " " + c.getName() + (c.isArray() ? " array" : "") + same);
        } catch (ClassNotFoundException e) {
            System.out.println("names: " + shown + " not found");
        } catch (Throwable t) {
            System.out.println("names: " + shown + " " + t);
        }
    }
}
