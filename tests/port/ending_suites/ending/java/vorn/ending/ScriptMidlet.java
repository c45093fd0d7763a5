package vorn.ending;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// Text in scripts the device's own font lacks: a Japanese and a Chinese line in red on white, each
// character different, at the left edge of a full-screen Canvas, one below the other. It prints
// where each line stands and what the Font measures of it (stringWidth, the characters' charWidth,
// charsWidth and substringWidth), then ends once the screen has been painted.
public class ScriptMidlet extends MIDlet {
    static final String[] LINES = {
        "\u65e5\u672c\u8a9e\u306e\u6587\u5b57\u3092\u8868\u793a",  // Japanese: kanji and kana
        "\u4e2d\u6587\u6c49\u5b57\u663e\u793a\u6d4b\u8bd5",        // Chinese (simplified)
    };

    protected void startApp() {
        final Display display = Display.getDisplay(this);
        Canvas canvas = new Canvas() {
            private boolean told;

            protected void paint(Graphics g) {
                g.setColor(0xffffff);
                g.fillRect(0, 0, getWidth(), getHeight());
                Font f = Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_PLAIN, Font.SIZE_LARGE);
                g.setFont(f);
                g.setColor(0xff0000);
                int y = 10;
                for (int i = 0; i < LINES.length; i++) {
                    g.drawString(LINES[i], 0, y, Graphics.TOP | Graphics.LEFT);
                    if (!told) {
                        report(i, f, y);
                    }
                    y += 2 * f.getHeight();
                }
                if (!told) {
                    told = true;
                    display.callSerially(new Runnable() {
                        public void run() {
                            notifyDestroyed();
                        }
                    });
                }
            }
        };
        canvas.setFullScreenMode(true);
        display.setCurrent(canvas);
    }

    static void report(int line, Font f, int y) {
        String s = LINES[line];
        StringBuffer b = new StringBuffer("ending: line ").append(line).append(" y ").append(y)
                .append(" height ").append(f.getHeight()).append(" width ").append(f.stringWidth(s))
                .append(" chars");
        int sum = 0;
        for (int i = 0; i < s.length(); i++) {
            int w = f.charWidth(s.charAt(i));
            sum += w;
            b.append(' ').append(w);
        }
        char[] chars = ("xx" + s).toCharArray();
        b.append(" sum ").append(sum).append(" charsWidth ").append(f.charsWidth(chars, 2, s.length()))
                .append(" substringWidth ").append(f.substringWidth("ab" + s + "cd", 2, s.length()));
        System.out.println(b.toString());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
