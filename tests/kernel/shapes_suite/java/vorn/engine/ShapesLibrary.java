package vorn.engine;

import java.util.Vector;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.game.Sprite;
import javax.microedition.rms.RecordStore;

// The class library's section of the differential program: sprites placed by their reference
// pixel, transformed, tested for collisions and painted; a record rewritten in a record store; a
// vector grown element by element.
public class ShapesLibrary {
    static void run() {
        Image image = Image.createImage(24, 16);
        Graphics g = image.getGraphics();
        g.setColor(0x3366cc);
        g.fillRect(2, 3, 11, 9);
        Sprite a = new Sprite(image, 12, 8);
        Sprite b = new Sprite(image);
        int[] transforms = {Sprite.TRANS_NONE, Sprite.TRANS_ROT90, Sprite.TRANS_MIRROR_ROT270, Sprite.TRANS_ROT180};
        for (int i = 0; i < transforms.length; i++) {
            a.defineReferencePixel(i * 3 - 2, 5 - i);
            a.setTransform(transforms[i]);
            a.setRefPixelPosition(Shapes.INTS[i + 3] & 63, i * 7);
            a.setFrame(i & 3);
            Shapes.mixI(a.getRefPixelX());
            Shapes.mixI(a.getRefPixelY());
            Shapes.mixI(a.getX() * 31 + a.getY());
            b.setPosition(i * 5, i * 2 - 3);
            Shapes.mixB(a.collidesWith(b, false));
            Shapes.mixB(a.collidesWith(b, true));
        }
        Image screen = Image.createImage(40, 40);
        Graphics sg = screen.getGraphics();
        a.paint(sg);
        b.paint(sg);
        int[] rgb = new int[40 * 40];
        screen.getRGB(rgb, 0, 40, 0, 0, 40, 40);
        int sum = 0;
        for (int i = 0; i < rgb.length; i++) sum = sum * 31 + rgb[i];
        Shapes.mixI(sum);

        try {
            RecordStore store = RecordStore.openRecordStore("shapes", true);
            byte[] data = {1, 2, 3, 4, 5, 6, 7, 8};
            int id = store.addRecord(data, 0, data.length);
            for (int n = 1; n <= data.length; n++) {
                data[n - 1] = (byte) (n * 37);
                store.setRecord(id, data, 0, n);
                byte[] back = store.getRecord(id);
                Shapes.mixI(back.length);
                Shapes.mixI(back[back.length - 1]);
            }
            store.closeRecordStore();
            RecordStore.deleteRecordStore("shapes");
        } catch (Exception e) {
            Shapes.mix(4001);
        }

        Vector v = new Vector(1);
        for (int i = 0; i < 100; i++) v.addElement(new Integer(i * i));
        v.setSize(250);
        Shapes.mixI(v.size());
        Shapes.mixI(((Integer) v.elementAt(99)).intValue());
        Shapes.mixB(v.elementAt(200) == null);
    }
}
