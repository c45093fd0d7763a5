package vorn.legal;

// Lookupswitches of every shape: those assembled in Switches (0, 1 and 2 pairs, at each alignment
// of the opcode, followed by their targets or ending the method after them) and those javac makes
// of a switch of no case (its default right after it, the method's last bytes), one and two.
// Each line gives what the switches answer for -4, 0, 7 and 8. SwitchShapes.main prints them on
// the JDK; the Switches MIDlet prints them on the phone.
public class SwitchShapes {
    private static final int[] KEYS = {-4, 0, 7, 8};

    public static void main(String[] args) {
        run();
    }

    static void run() {
        for (int shape = 0; shape < 24; shape++) {
            StringBuffer line = new StringBuffer("switches: ").append(shape / 8).append(" pairs at ")
                    .append(shape / 2 % 4).append(shape % 2 == 1 ? ", last:" : ":");
            for (int i = 0; i < KEYS.length; i++) {
                line.append(' ').append(Switches.pick(shape, KEYS[i]));
            }
            System.out.println(line.toString());
        }
        StringBuffer line = new StringBuffer("switches: compiled:");
        for (int i = 0; i < KEYS.length; i++) {
            line.append(' ').append(none(KEYS[i])).append('/').append(one(KEYS[i])).append('/').append(two(KEYS[i]));
        }
        System.out.println(line.toString());
    }

    private static String none(int k) {
        switch (k) {
            default:
                return "any";
        }
    }

    private static int one(int k) {
        switch (k) {
            case 7:
                return 70;
            default:
                return 100;
        }
    }

    private static int two(int k) {
        switch (k) {
            case -4:
                return -40;
            case 7000:
                return 7;
            default:
                return 100;
        }
    }
}
