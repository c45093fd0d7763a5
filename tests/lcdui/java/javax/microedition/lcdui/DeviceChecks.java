package javax.microedition.lcdui;

// The key-code and display natives as the LCDUI classes call them.
public class DeviceChecks {
    static boolean illegalGameAction(int keyCode) {
        try {
            DisplayDevice.getGameAction(keyCode);
            return false;
        } catch (IllegalArgumentException e) {
            return true;
        }
    }

    public static int run() {
        if (DisplayDevice.getKeyCode(1) != -1 || DisplayDevice.getKeyCode(9) != '1' || DisplayDevice.getKeyCode(3) != 0) return 1;
        if (DisplayDevice.getGameAction(-5) != 8 || DisplayDevice.getGameAction('#') != 0) return 2;
        if (!illegalGameAction(-9)) return 3;
        if (!"UP".equals(DisplayDevice.getKeyName(-1)) || !"7".equals(DisplayDevice.getKeyName('7'))) return 4;
        try {
            DisplayDevice.getKeyName(-9);
            return 5;
        } catch (IllegalArgumentException e) {
        }
        // Typed characters: the letter itself, SPACE for the space bar; a control character is
        // no key.
        if (!"a".equals(DisplayDevice.getKeyName('a')) || !"SPACE".equals(DisplayDevice.getKeyName(' '))
                || !"\u00e9".equals(DisplayDevice.getKeyName(0xE9)) || DisplayDevice.getGameAction('q') != 0) return 6;
        if (!illegalGameAction(0x1B)) return 7;
        DisplayDevice.nop(0);
        return 0;
    }

    public static String keyName(int keyCode) {
        return DisplayDevice.getKeyName(keyCode);
    }

    public static DisplayDevice display() {
        return DisplayDevice.current();
    }
}
