package javax.microedition.lcdui;

// The image budget: with room for three 100 x 100 images (20,000 bytes each) a fourth runs out of
// memory while the three are alive, and fits once they are garbage: the collection the budget
// asks for finalizes them, which gives their bytes back. Run with a limit of 64K.
public class BudgetChecks {
    static Image[] kept;

    static boolean outOfMemory() {
        try {
            Image.createImage(100, 100);
            return false;
        } catch (OutOfMemoryError e) {
            return true;
        }
    }

    public static int run() {
        kept = new Image[3];
        for (int i = 0; i < 3; i++) kept[i] = Image.createImage(100, 100);
        if (!outOfMemory()) return 1;
        kept = null;
        if (outOfMemory()) return 2;
        return 0;
    }
}
