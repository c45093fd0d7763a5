package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// A Layer drawn as one of the equally sized frames of an Image, chosen through a frame sequence,
// under one of eight transforms. Its position is the top-left corner of the transformed frame; a
// reference pixel, defined in the untransformed frame, stays where it is on the screen when the
// transform or the frames change. Collisions are tested on a collision rectangle of the frame,
// by rectangle or pixel by pixel (opaque pixels collide, transparent ones do not).
public class Sprite extends Layer {
    public static final int TRANS_NONE = 0;
    public static final int TRANS_ROT90 = 5;
    public static final int TRANS_ROT180 = 3;
    public static final int TRANS_ROT270 = 6;
    public static final int TRANS_MIRROR = 2;
    public static final int TRANS_MIRROR_ROT90 = 7;
    public static final int TRANS_MIRROR_ROT180 = 1;
    public static final int TRANS_MIRROR_ROT270 = 4;

    private Image image;
    private int frameWidth;
    private int frameHeight;
    private int rawFrameCount;
    // The frame sequence, or null for the default one (every raw frame in order).
    private int[] sequence;
    private int sequenceIndex;
    private int refX;
    private int refY;
    private int collisionX;
    private int collisionY;
    private int collisionWidth;
    private int collisionHeight;
    private int transform;

    public Sprite(Image image) {
        this(image, widthOf(image), image.getHeight());
    }

    public Sprite(Image image, int frameWidth, int frameHeight) {
        super(0, 0);
        useFrames(image, frameWidth, frameHeight);
        defineCollisionRectangle(0, 0, frameWidth, frameHeight);
        setSize(frameWidth, frameHeight);
    }

    public Sprite(Sprite s) {
        super(0, 0);
        if (s == null) {
            throw new NullPointerException();
        }
        image = s.image;
        frameWidth = s.frameWidth;
        frameHeight = s.frameHeight;
        rawFrameCount = s.rawFrameCount;
        sequence = s.sequence == null ? null : copy(s.sequence);
        sequenceIndex = s.sequenceIndex;
        refX = s.refX;
        refY = s.refY;
        collisionX = s.collisionX;
        collisionY = s.collisionY;
        collisionWidth = s.collisionWidth;
        collisionHeight = s.collisionHeight;
        transform = s.transform;
        x = s.x;
        y = s.y;
        width = s.width;
        height = s.height;
        visible = s.visible;
    }

    private static int widthOf(Image image) {
        if (image == null) {
            throw new NullPointerException();
        }
        return image.getWidth();
    }

    private static int[] copy(int[] a) {
        int[] c = new int[a.length];
        System.arraycopy(a, 0, c, 0, a.length);
        return c;
    }

    // Checks the frame size against the image and takes the frames.
    private void useFrames(Image img, int fw, int fh) {
        rawFrameCount = cellsOf(img, fw, fh);
        image = img;
        frameWidth = fw;
        frameHeight = fh;
    }

    public void defineReferencePixel(int x, int y) {
        refX = x;
        refY = y;
    }

    public void setRefPixelPosition(int x, int y) {
        this.x = x - Transform.pixelX(transform, refX, refY, frameWidth, frameHeight);
        this.y = y - Transform.pixelY(transform, refX, refY, frameWidth, frameHeight);
    }

    public int getRefPixelX() {
        return x + Transform.pixelX(transform, refX, refY, frameWidth, frameHeight);
    }

    public int getRefPixelY() {
        return y + Transform.pixelY(transform, refX, refY, frameWidth, frameHeight);
    }

    public void setFrame(int sequenceIndex) {
        if (sequenceIndex < 0 || sequenceIndex >= getFrameSequenceLength()) {
            throw new IndexOutOfBoundsException();
        }
        this.sequenceIndex = sequenceIndex;
    }

    public final int getFrame() {
        return sequenceIndex;
    }

    public int getRawFrameCount() {
        return rawFrameCount;
    }

    public int getFrameSequenceLength() {
        return sequence == null ? rawFrameCount : sequence.length;
    }

    public void nextFrame() {
        sequenceIndex = (sequenceIndex + 1) % getFrameSequenceLength();
    }

    public void prevFrame() {
        int n = getFrameSequenceLength();
        sequenceIndex = (sequenceIndex + n - 1) % n;
    }

    public void setFrameSequence(int[] sequence) {
        if (sequence == null) {
            this.sequence = null;
            sequenceIndex = 0;
            return;
        }
        if (sequence.length < 1) {
            throw new IllegalArgumentException();
        }
        for (int i = 0; i < sequence.length; i++) {
            if (sequence[i] < 0 || sequence[i] >= rawFrameCount) {
                throw new ArrayIndexOutOfBoundsException();
            }
        }
        this.sequence = copy(sequence);
        sequenceIndex = 0;
    }

    // A new frame set: as many frames or more keep the current frame and a custom sequence (the
    // default one covers the new frames); fewer start again at frame 0 of the default sequence.
    // A new frame size resets the collision rectangle. The reference pixel stays where it is on
    // the screen.
    public void setImage(Image img, int frameWidth, int frameHeight) {
        int refOnScreenX = getRefPixelX();
        int refOnScreenY = getRefPixelY();
        int previousCount = rawFrameCount;
        boolean resized = frameWidth != this.frameWidth || frameHeight != this.frameHeight;
        useFrames(img, frameWidth, frameHeight);
        if (rawFrameCount < previousCount) {
            sequence = null;
            sequenceIndex = 0;
        }
        if (resized) {
            defineCollisionRectangle(0, 0, frameWidth, frameHeight);
        }
        boolean swap = Transform.swapsAxes(transform);
        setSize(swap ? frameHeight : frameWidth, swap ? frameWidth : frameHeight);
        setRefPixelPosition(refOnScreenX, refOnScreenY);
    }

    public void defineCollisionRectangle(int x, int y, int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException();
        }
        collisionX = x;
        collisionY = y;
        collisionWidth = width;
        collisionHeight = height;
    }

    // The frame turns about the reference pixel, which stays where it is on the screen.
    public void setTransform(int transform) {
        if ((transform & ~7) != 0) {
            throw new IllegalArgumentException();
        }
        int refOnScreenX = getRefPixelX();
        int refOnScreenY = getRefPixelY();
        this.transform = transform;
        boolean swap = Transform.swapsAxes(transform);
        setSize(swap ? frameHeight : frameWidth, swap ? frameWidth : frameHeight);
        setRefPixelPosition(refOnScreenX, refOnScreenY);
    }

    public final void paint(Graphics g) {
        if (g == null) {
            throw new NullPointerException();
        }
        if (!visible) {
            return;
        }
        int frame = currentRawFrame();
        int columns = image.getWidth() / frameWidth;
        g.drawRegion(image, (frame % columns) * frameWidth, (frame / columns) * frameHeight, frameWidth, frameHeight,
                transform, x, y, Graphics.TOP | Graphics.LEFT);
    }

    private int currentRawFrame() {
        return sequence == null ? sequenceIndex : sequence[sequenceIndex];
    }

    // ---- Collisions ----

    public final boolean collidesWith(Sprite s, boolean pixelLevel) {
        if (s == null) {
            throw new NullPointerException();
        }
        if (!visible || !s.visible) {
            return false;
        }
        int[] area = Collision.intersect(collisionBounds(), s.collisionBounds());
        if (area == null) {
            return false;
        }
        return !pixelLevel || Collision.overlap(area, mask(), s.mask());
    }

    public final boolean collidesWith(TiledLayer t, boolean pixelLevel) {
        if (t == null) {
            throw new NullPointerException();
        }
        if (!visible || !t.visible) {
            return false;
        }
        int[] area = Collision.intersect(collisionBounds(), new int[] {t.x, t.y, t.width, t.height});
        return area != null && t.collides(area, pixelLevel ? mask() : null);
    }

    public final boolean collidesWith(Image image, int x, int y, boolean pixelLevel) {
        if (image == null) {
            throw new NullPointerException();
        }
        if (!visible) {
            return false;
        }
        int[] area = Collision.intersect(collisionBounds(), new int[] {x, y, image.getWidth(), image.getHeight()});
        if (area == null) {
            return false;
        }
        return !pixelLevel || Collision.overlap(area, mask(), new Collision.ImageMask(image, x, y, area));
    }

    // The collision rectangle, transformed, in the painter's coordinates: {x, y, width, height}.
    private int[] collisionBounds() {
        int[] r = Transform.rect(transform, collisionX, collisionY, collisionWidth, collisionHeight, frameWidth,
                frameHeight);
        r[0] += x;
        r[1] += y;
        return r;
    }

    // The opaque pixels of the current frame as it is shown; pixels outside the frame (a collision
    // rectangle may reach beyond it) are transparent.
    private Collision.Mask mask() {
        final int frame = currentRawFrame();
        final int columns = image.getWidth() / frameWidth;
        final int[] argb = new int[frameWidth * frameHeight];
        image.getRGB(argb, 0, frameWidth, (frame % columns) * frameWidth, (frame / columns) * frameHeight,
                frameWidth, frameHeight);
        final int left = x;
        final int top = y;
        final int t = transform;
        final int fw = frameWidth;
        final int fh = frameHeight;
        return new Collision.Mask() {
            public boolean opaqueAt(int px, int py) {
                int tx = px - left;
                int ty = py - top;
                int sx = Transform.sourceX(t, tx, ty, fw, fh);
                int sy = Transform.sourceY(t, tx, ty, fw, fh);
                return sx >= 0 && sy >= 0 && sx < fw && sy < fh && (argb[sy * fw + sx] >>> 24) != 0;
            }
        };
    }
}
