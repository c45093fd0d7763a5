package vorn.legal;

import javax.microedition.media.control.MidiControl;

// The JAR adds two classes to the library's packages: java.lang.Evil and
// javax.microedition.media.control.MidiControl. Each use of them below lies in a class of its own,
// so that one that fails when its class is linked fails alone. The suite runs as a JVM runs it from
// the JAR without the two: what never loads them works, the rest throws NoClassDefFoundError
// naming the class (ClassNotFoundException from Class.forName). Added.main prints it on the JDK;
// the Added MIDlet on the phone.
public class Added {
    public static void main(String[] args) {
        run();
    }

    static void run() {
        System.out.println("added: constant " + MidiControl.NOTE_ON);
        String[] uses = {"field", "parameter", "new", "subclass", "implementor", "catch", "instanceof", "cast",
                         "array", "forName"};
        for (int i = 0; i < uses.length; i++) {
            String result;
            try {
                result = use(i);
            } catch (Throwable t) {
                result = t.toString();
            }
            System.out.println("added: " + uses[i] + " " + result);
        }
    }

    private static String use(int which) throws Exception {
        switch (which) {
            case 0: return UsesField.run();
            case 1: return UsesParameter.run();
            case 2: return UsesNew.run();
            case 3: return new Trouble().getMessage();
            case 4: return new Drums().toString();
            case 5: return UsesCatch.run();
            case 6: return UsesInstanceof.run();
            case 7: return UsesCast.run();
            case 8: return UsesArray.run();
            default: return Class.forName("java.lang.Evil").getName();
        }
    }
}

// A field of the type and a method that takes it: neither loads it.
class UsesField {
    static MidiControl control;

    static String run() {
        return "" + control;
    }
}

class UsesParameter {
    static String run() {
        return take(null);
    }

    static String take(MidiControl c) {
        return "took " + c;
    }
}

class UsesNew {
    static String run() {
        return new Evil("made").getMessage();
    }
}

class Trouble extends Evil {
    Trouble() {
        super("trouble");
    }
}

class Drums implements MidiControl {
    public void shortMidiEvent(int type, int data1, int data2) {
    }
}

class UsesCatch {
    static String run() {
        try {
            return String.valueOf(Integer.parseInt("12"));
        } catch (Evil e) {
            return "caught";
        }
    }
}

class UsesInstanceof {
    static String run() {
        Object o = "text";
        return String.valueOf(o instanceof MidiControl);
    }
}

class UsesCast {
    static String run() {
        Object o = "text";
        return String.valueOf((MidiControl) o);
    }
}

class UsesArray {
    static String run() {
        return String.valueOf(new MidiControl[2].length);
    }
}
