package vorn.legal;

// The stub that the suite compiles against; the JAR holds the class assembled in its place (see
// SuiteMaker: lookupswitches of every shape, which javac does not make).
public class Switches {
    // What the lookupswitch of that shape answers for k: shape = pairs * 8 + alignment * 2 + last,
    // for 0, 1 or 2 pairs, the alignment of its opcode modulo 4, last when it ends its method.
    public static int pick(int shape, int k) {
        return 0;
    }
}
